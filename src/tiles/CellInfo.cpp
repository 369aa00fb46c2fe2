/*
 * Turns a cell's type and catalogue row into player-facing Russian text. Much of the state is read
 * from the spelling of the TileType constants (Seed, Watered, Dead, _empty, _full), so renaming a
 * constant can change what is shown. WhyToolRefused asks the cell's own capability test and then
 * looks for the reason behind a refusal, from general causes to ones tied to the tool.
 * DescribeCell resolves a building part to its centre, answers ground types with fixed texts, and
 * for crops walks the catalogue's day switches to count the days left.
 */
#include "tiles/CellInfo.h"

#include <string_view>

#include "catalogue/CatalogueTables.h"
#include "catalogue/TilesTable.h"
#include "field/SmartTilemap.h"
#include "tiles/SmartTile.h"

namespace sotka {

namespace {

// A value without a name gives an empty view, so the name tests below answer false for it.
std::string_view TypeName(TileType type) { return EnumName(type).value_or(""); }

bool NameHas(TileType type, std::string_view part) { return TypeName(type).find(part) != std::string_view::npos; }

// Both spellings are needed because the search is case-sensitive: TomatoSeed has a capital,
// Pumpkinseed_1 does not.
bool IsSeedStage(TileType type) { return NameHas(type, "Seed") || NameHas(type, "seed"); }

bool IsBuildingPart(const TileData& row) { return row.TIndex >= 1 || row.BuildingType != BuildingType::None; }

std::string CropHeader(CropsType crop) {
    // Without a loaded table or a matching entry the enum's own name is shown, and a generic word
    // when that is lacking too.
    if (CropsTable::instance)
        for (const CropSO& c : CropsTable::instance->Crops)
            if (c.type == crop) return c.header;
    return std::string(EnumName(crop).value_or("растение"));
}

std::string BuildingHeader(BuildingType type) {
    if (BuildingsTable::instance)
        for (const BuildingSO& b : BuildingsTable::instance->Buildings)
            if (b.type == type) return b.header;
    return std::string(EnumName(type).value_or("постройка"));
}

// Days of growth until the cell can be harvested, following the catalogue's
// day switches (a dry seed first takes its water switch); -1 when the chain
// does not reach a harvest, for crops whose growth follows rules of their
// own.
int DaysToHarvest(TileType type, bool& needsWater) {
    needsWater = false;
    // Simulates the chain without touching the cell. A dry seed whose watered form ripens
    // overnight gives 1: pass 0 takes the water switch and is repeated, pass 0 then takes the day
    // switch, and pass 1 finds a collectable row. The bound of 16 days also ends a chain that
    // loops.
    for (int days = 0; days <= 16; ++days) {
        const TileData* row = TilesTable::FindTile(type);
        if (!row) return -1;
        if (row->CanBeCollected) return days;
        if (!row->CanBeNewDayed || row->NewDaySwitch == TileType::None) {
            // Water is taken once at most; a second dry stage in the chain ends the count with -1,
            // while needsWater stays true.
            if (row->CanBeWatered && row->WaterSwitch != TileType::None && !needsWater) {
                needsWater = true;
                type = row->WaterSwitch;
                --days;  // watering takes no day
                continue;
            }
            return -1;
        }
        type = row->NewDaySwitch;
    }
    return -1;
}

std::string DaysText(int days) {
    // Russian plural by the last two digits: 1 gives "день", 3 "дня", 5 "дней". The tens test
    // comes first because 11 to 14 take "дней" although 21 takes "день"; 111 has tens 1 as well.
    const int tens = days % 100 / 10, ones = days % 10;
    const char* word = tens == 1 ? "дней" : ones == 1 ? "день" : ones >= 2 && ones <= 4 ? "дня" : "дней";
    return std::to_string(days) + " " + word;
}

std::string BuildingState(TileType type) {
    if (NameHas(type, "_Construction")) return "строится";
    if (NameHas(type, "_empty")) return "пусто";
    if (NameHas(type, "_full")) return "заполнено";
    if (type == TileType::Sprinkler_target) return "поливает клетку каждый день";
    const std::string_view name = TypeName(type);
    const auto underscore = name.rfind('_');
    // A digit from 1 to 9 after the last underscore is read as the fill level, so a name ending in
    // _3 gives "наполняется: 3". The length test keeps the index inside the name when it ends in
    // an underscore.
    if (underscore != std::string_view::npos && underscore + 1 < name.size() && name[underscore + 1] >= '1' &&
        name[underscore + 1] <= '9')
        return "наполняется: " + std::string(name.substr(underscore + 1));
    return {};
}

}  // namespace

CropsType CropOf(const SmartTile& cell) {
    const TileData& row = cell.Row();
    if (IsBuildingPart(row) || cell.type == TileType::Weed) return CropsType::None;
    // Ground rows carry the authoring default; only crop groups name a crop.
    switch (cell.type) {
        case TileType::None:
        case TileType::Sand:
        case TileType::Soil:
        case TileType::WateredSoil:
        case TileType::Rocks:
            return CropsType::None;
        default:
            return row.CropType;
    }
}

bool IsWatered(TileType type) { return NameHas(type, "Watered"); }

std::string WhyToolRefused(PlayerTool tool, SmartTile* cell, bool energyLeft, int seeds) {
    using namespace refusal;
    if (!cell) return {};
    // Asked before the early returns, but lack of energy or seeds is still reported first, even on
    // a cell the tool could not use anyway. The last branch serves Collect, which needs no energy.
    const bool allowed = tool == PlayerTool::Hoe        ? cell->CanBeHoed()
                         : tool == PlayerTool::Watercan ? cell->CanBeWatered()
                         : tool == PlayerTool::SeedBag  ? cell->CanBeSeeded()
                                                        : cell->CanBeCollected();
    if (tool != PlayerTool::Collect && !energyLeft) return kNoEnergy;
    if (tool == PlayerTool::SeedBag && seeds < 1) return kNoSeeds;
    if (allowed) return {};
    // An inactive cell fails its tests whatever its type, so this must precede the reasons drawn
    // from the type.
    if (!cell->isActive) return kChanging;
    const TileData& row = cell->Row();
    const TileType type = cell->type;
    if (type == TileType::Rocks) return kRock;
    if (IsBuildingPart(row)) return kBuilding;
    if (type == TileType::Weed) return kWeed;
    const bool crop = CropOf(*cell) != CropsType::None;
    switch (tool) {
        case PlayerTool::Hoe:
            if (type == TileType::Soil || type == TileType::WateredSoil) return kAlreadyHoed;
            if (crop) return kAlreadySown;
            return kCannot;
        case PlayerTool::Watercan:
            if (type == TileType::Sand) return kHoeFirst;
            // Ripeness comes before the watered test, so a ripe cell whose type name contains
            // "Watered" gets the harvest hint.
            if (row.CanBeCollected) return kRipe;
            if (type == TileType::WateredSoil || IsWatered(type)) return kAlreadyWatered;
            if (crop) return kNoWaterNeeded;
            return kCannot;
        case PlayerTool::SeedBag:
            if (type == TileType::Sand) return kHoeFirst;
            if (type == TileType::WateredSoil) return kSowBeforeWater;
            if (crop) return kAlreadySown;
            return kCannot;
        case PlayerTool::Collect:
            if (type == TileType::Sand) return kHoeFirst;
            if (type == TileType::Soil || type == TileType::WateredSoil) return kSowFirst;
            if (crop) return kNotRipe;
            return kNothingToCollect;
    }
    return kCannot;
}

std::string DescribeCell(SmartTile& cell) {
    const TileType type = cell.type;
    const TileData& row = cell.Row();
    if (IsBuildingPart(row)) {
        // State such as empty or full is read from the centre's type, so hovering over an outer
        // part describes the whole building. If no centre is found, the part describes itself.
        SmartTile* centre = row.TIndex >= 1 && SmartTilemap::instance
                                ? SmartTilemap::instance->GetBuildingByPart(cell.GetPosition())
                                : &cell;
        if (!centre) centre = &cell;
        const BuildingType building =
            centre->Row().BuildingType != BuildingType::None ? centre->Row().BuildingType : row.BuildingType;
        std::string text = BuildingHeader(building);
        const std::string state = BuildingState(centre->type);
        if (!state.empty()) text += "\n" + state;
        return text;
    }
    switch (type) {
        case TileType::Sand:
            return "Песок\nВскопайте его мотыгой";
        case TileType::Soil:
            return "Вскопанная земля\nПосейте семена, потом полейте";
        case TileType::WateredSoil:
            return "Политая земля\nСеять нужно до полива";
        case TileType::Rocks:
            return "Камень\nЗдесь ничего не растёт";
        case TileType::Weed:
            return "Сорняк\nУберите его косой";
        case TileType::None:
            return {};
        default:
            break;
    }
    std::string text = CropHeader(CropOf(cell));
    // Dead plants are answered before the growth lines, which would otherwise call them growing.
    if (NameHas(type, "Dead")) return text + "\nпогибло";
    if (row.CanBeCollected) return text + "\nсозрело: соберите косой";
    text += IsSeedStage(type) ? "\nсемя" : "\nрастёт";
    bool needsWater = false;
    const int days = DaysToHarvest(type, needsWater);
    // A count of -1 leaves the line out instead of guessing; 0 cannot come up here because
    // collectable rows have already returned.
    if (days >= 0) text += "\nдо урожая: " + DaysText(days);
    if (IsWatered(type))
        text += "\nполито";
    else if (needsWater || row.CanBeWatered)
        text += "\nне полито: полейте";
    return text;
}

}  // namespace sotka
