#pragma once
// Catalogue records: what the designers write about each crop, buff tool,
// building and day event. Loaded with the scene and never changed by play;
// users hold plain pointers to records owned by the scene's tables.

#include <cstdint>
#include <string>

#include "catalogue/Enums.h"
#include "platform/HexTileLayer.h"

namespace sotka {

// An encyclopedia page.
struct SOWithCroponomPage {
    std::string header;
    std::string firstText;
    Sprite firstSprite;
    std::string secondText;
    Sprite secondSprite;

    virtual ~SOWithCroponomPage() = default;

protected:
    SOWithCroponomPage() = default;
    SOWithCroponomPage(const SOWithCroponomPage&) = default;
    SOWithCroponomPage& operator=(const SOWithCroponomPage&) = default;
};

struct CropSO final : SOWithCroponomPage {
    std::string name;
    CropsType type = CropsType::None;
    Sprite VegSprite;
    bool CanBeBought = true;
    Sprite SeedSprite;
    std::int32_t cost = 0;
    std::string explainText;
    std::int32_t buyAmount = 0;
    std::int32_t Rarity = 0;  // 1 rare, 2 legendary, anything else ordinary
};

struct ToolSO final : SOWithCroponomPage {
    std::string name;
    ToolType type = ToolType::Doublehoe;
    std::int32_t cost = 0;
    std::string explainText;
    std::int32_t buyAmount = 0;
    ToolUIType toolUIType = ToolUIType::Hoe;
    Sprite buffedIcon;
    bool isAlwaysAvailable = false;
    Sprite FoodMarketSprite;
};

struct WeatherSO final : SOWithCroponomPage {
    HappeningType type = HappeningType::None;
    Sprite icon;
    Sprite DaySprite;
};

struct BuildingSO {
    std::string name;
    bool IsFakeBuilding = false;
    BuildingType type = BuildingType::None;
    Sprite BuildingPanelTile;
    Sprite offerSprite;
    std::string offerHeader;
    std::string offerText;
    std::string header;
    std::string firstText;
    Sprite firstSprite;
    std::string secondText;
    Sprite secondSprite;
};

// Plain records with catalogue-like data that no rule reads; kept so that
// authored data using them loads.
struct Crop {
    std::string name;
    CropsType type = CropsType::None;
    Sprite VegSprite;
    bool CanBeBought = true;
    Sprite SeedSprite;
    std::int32_t cost = 0;
    std::string explainText;
    std::int32_t buyAmount = 0;
    std::int32_t Rarity = 0;
    std::string header;
    std::string firstText;
    Sprite firstSprite;
    std::string secondText;
    Sprite secondSprite;
};

struct Building {
    std::string name;
    bool IsFakeBuilding = false;
    BuildingType type = BuildingType::None;
    Sprite BuildingPanelTile;
    Sprite offerSprite;
    std::string offerHeader;
    std::string offerText;
    std::string header;
    std::string firstText;
    Sprite firstSprite;
    std::string secondText;
    Sprite secondSprite;
};

struct CroponomEntry {
    Sprite firstSprite;
    std::string firstText;
    std::string header;
    Sprite secondSprite;
    std::string secondText;
};

struct MonthMarketOffer {
    std::string Mname;
    CropsType Ctype = CropsType::None;
    ToolType Ttype = ToolType::Doublehoe;
    BuildingType Btype = BuildingType::None;
};

}  // namespace sotka
