#pragma once
// What the player is told about a cell: the hover card's description and
// the reason a hand tool refuses it. Both read the cell and the catalogue
// only, so they answer the same headless as on screen, and change nothing.

#include <string>

#include "catalogue/Enums.h"

namespace sotka {

class SmartTile;

namespace refusal {
// The texts a refused action shows in the HUD's toast line.
inline constexpr const char* kBusy = "Подождите: действие ещё идёт";
inline constexpr const char* kNoEnergy = "Нет энергии";
inline constexpr const char* kNoCoins = "Не хватает монет";
inline constexpr const char* kNoSeeds = "Нет семян: купите их в лавке семян";
inline constexpr const char* kHoeFirst = "Сначала вскопайте землю";
inline constexpr const char* kSowFirst = "Сначала посейте семена";
inline constexpr const char* kSowBeforeWater = "Политую землю не засеять: сначала посейте, потом полейте";
inline constexpr const char* kRock = "Здесь камень";
inline constexpr const char* kBuilding = "Здесь постройка";
inline constexpr const char* kWeed = "Здесь сорняк: уберите его косой";
inline constexpr const char* kAlreadyHoed = "Земля уже вскопана";
inline constexpr const char* kAlreadySown = "Здесь уже посеяно";
inline constexpr const char* kAlreadyWatered = "Уже полито";
inline constexpr const char* kNoWaterNeeded = "Растению не нужен полив";
inline constexpr const char* kRipe = "Урожай созрел: соберите его косой";
inline constexpr const char* kNotRipe = "Ещё не созрело";
inline constexpr const char* kNothingToCollect = "Здесь нечего собирать";
inline constexpr const char* kChanging = "Подождите: клетка ещё меняется";
inline constexpr const char* kCannot = "Здесь так нельзя";
inline constexpr const char* kSeedShopClosed = "В базарный день лавка семян закрыта";
inline constexpr const char* kToolShopClosed = "Инструменты продают только в базарный день";
inline constexpr const char* kNoRerollLeft = "Сегодня товары уже меняли";
}  // namespace refusal

// The crop a cell holds (None for ground and buildings).
CropsType CropOf(const SmartTile& cell);
bool IsWatered(TileType type);

// Why `tool` cannot act on `cell`, or empty when it can. `energyLeft` and
// `seeds` are what the player has for it (a working buff tool that makes the
// action free counts as energy).
std::string WhyToolRefused(PlayerTool tool, SmartTile* cell, bool energyLeft, int seeds);

// Several lines of Russian for the hover card: what stands on the cell, its
// stage, the days left to the harvest and whether it is watered.
std::string DescribeCell(SmartTile& cell);

}  // namespace sotka
