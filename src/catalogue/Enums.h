#pragma once
// The game's enumerations. Their numbers are stored in saves and in the
// field string, so they never change; names are stored in saves too, so
// each has a name table for conversion both ways.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sotka {

// Every state a field cell can be in.
enum class TileType : std::int32_t {
    None = 0,
    Sand = 1,
    Soil = 2,
    Weed = 3,
    WateredSoil = 4,
    Rocks = 5,
    TomatoSeed = 6,
    WateredTomatoSeed = 7,
    Tomato_1 = 8,
    Tomato_2 = 9,
    Tomato_3 = 10,
    EggplantSeed = 11,
    WateredEggplantSeed = 12,
    Eggplant_1 = 13,
    Eggplant_2 = 14,
    Eggplant_3 = 15,
    CornSeed = 16,
    WateredCornSeed = 17,
    Corn_1 = 18,
    DandellionSeed = 19,
    WateredDandelliomSeed = 20,
    Dandellion_1 = 21,
    StrawberrySeed = 22,
    WateredStrawberrySeed = 23,
    Strawberry_1 = 24,
    CactusSeed = 25,
    Cactus_1 = 26,
    FernSeed = 27,
    WateredFernSeed = 28,
    Fern_1 = 29,
    WateredFern_1 = 30,
    FernDead = 31,
    Beautyflowerseed_1 = 32,
    Beautyflowerseed_2 = 33,
    Beautyflowerseed_3 = 34,
    Beautyflowerseed_4 = 35,
    Beautyflowerseed_5 = 36,
    Beautyflowerseed_6 = 37,
    Beautyflowerseed_7 = 38,
    WateredBeautyflowerseed_1 = 39,
    WateredBeautyflowerseed_2 = 40,
    WateredBeautyflowerseed_3 = 41,
    WateredBeautyflowerseed_4 = 42,
    WateredBeautyflowerseed_5 = 43,
    WateredBeautyflowerseed_6 = 44,
    WateredBeautyflowerseed_7 = 45,
    Beautyflower_1 = 46,
    BeautyflowerDead = 47,
    BeautyflowerSibling = 48,
    FlycatherSeed_1 = 49,
    FlycatherSeed_2 = 50,
    FlycatherSeed_3 = 51,
    Flycather_1 = 52,
    OnionSeed = 53,
    OnionWatered = 54,
    Onion_1 = 55,
    Biogen_empty = 56,
    Biogen_full = 57,
    Biogen_T1 = 58,
    Biogen_T2 = 59,
    Biogen_T3 = 60,
    Biogen_Construction = 61,
    Freshener_empty = 62,
    Freshener_1 = 63,
    Freshener_2 = 64,
    Freshener_3 = 65,
    Freshener_4 = 66,
    Freshener_5 = 67,
    Freshener_6 = 68,
    Freshener_full = 69,
    Freshener_Construction = 70,
    Freshener_T1 = 71,
    Freshener_T2 = 72,
    Freshener_T3 = 73,
    Sprinkler_empty = 74,
    Sprinkler_1 = 75,
    Sprinkler_2 = 76,
    Sprinkler_3 = 77,
    Sprinkler_4 = 78,
    Sprinkler_5 = 79,
    Sprinkler_full = 80,
    Sprinkler_target = 81,
    Sprinkler_Construction = 82,
    Sprinkler_T1 = 83,
    Sprinkler_T2 = 84,
    Sprinkler_T3 = 85,
    SeedDoubler_empty = 86,
    SeedDoubler_full = 87,
    SeedDoubler_Construction = 88,
    SeedDoubler_T1 = 89,
    SeedDoubler_T2 = 90,
    SeedDoubler_T3 = 91,
    Tractor_1 = 92,
    Tractor_2 = 93,
    Tractor_Construction = 94,
    Tractor_T1 = 95,
    Tractor_T2 = 96,
    Tractor_T3 = 97,
    Pumpkinseed_1 = 98,
    Pumpkinseed_2 = 99,
    Pumpkinseed_3 = 100,
    WateredPumpkinseed_1 = 101,
    WateredPumpkinseed_2 = 102,
    WateredPumpkinseed_3 = 103,
    GrownPumpkinseed_1 = 104,
    GrownPumpkinseed_2 = 105,
    GrownPumpkinseed_3 = 106,
    Pumpkin_1 = 107,
    Pumpkin_2 = 108,
    Pumpkin_3 = 109,
    RadishSeed = 110,
    WateredRadishSeed = 111,
    Radish_1 = 112,
    PeanutSeed = 113,
    WateredPeanutSeed = 114,
    Peanut_1 = 115,
    PeanutDead = 116,
};

// Crops.
enum class CropsType : std::int32_t {
    None = -1,
    Tomato = 0,
    Eggplant = 1,
    Corn = 2,
    Dandellion = 3,
    Strawberry = 4,
    Fern = 5,
    Cactus = 6,
    Beautyflower = 7,
    Flycatcher = 8,
    Onion = 9,
    Weed = 10,
    Pumpkin = 11,
    Radish = 12,
    Peanut = 13,
};

// Buff tools, counted in days of use.
enum class ToolType : std::int32_t {
    Doublehoe = 0,
    Unlimitedwatercan = 1,
    Weatherometr = 2,
    Carpetseeder = 3,
    Greenscythe = 4,
    Wetscythe = 5,
};

// Slots of the fast panel.
enum class ToolUIType : std::int32_t {
    Hoe = 0,
    Watercan = 1,
    Seed = 2,
    Scythe = 3,
    Calendar = 4,
};

// Field buildings.
enum class BuildingType : std::int32_t {
    None = -1,
    Biogen = 0,
    Freshener = 1,
    Sprinkler = 2,
    Sprinkler_target = 3,
    SeedDoubler = 4,
    Tractor = 5,
};

// The event of a calendar day.
enum class HappeningType : std::int32_t {
    None = 0,
    Marketplace = 1,
    Unknown = 2,
    Rain = 3,
    Erosion = 4,
    Wind = 5,
    Insects = 6,
    Love = 7,
};

// The mode a play scene plays.
enum class GameMode : std::int32_t {
    Training = 0,
    RealTime = 1,
    FakeTime = 2,
    Online = 3,
};

// What the tool-animation layer shows over a changing cell.
enum class AnimationType : std::int32_t {
    None = 0,
    Hoe = 1,
    Watercan = 2,
};

// Sound effects.
enum class Sounds : std::int32_t {
    Button = 0,
    NextPage = 1,
    ClickOnTile = 2,
    Collect = 3,
    ZeroEnergy = 4,
    Hoed = 5,
    Watered = 6,
    Seeded = 7,
};

// The player's hand tool (PlayerController::Tool).
enum class PlayerTool : std::int32_t {
    Hoe = 0,
    Watercan = 1,
    SeedBag = 2,
    Collect = 3,
};

template <class E>
struct EnumEntry {
    E value;
    std::string_view name;
};

// The name table of each enumeration, in value order.
std::span<const EnumEntry<TileType>> EnumEntries(TileType);
std::span<const EnumEntry<CropsType>> EnumEntries(CropsType);
std::span<const EnumEntry<ToolType>> EnumEntries(ToolType);
std::span<const EnumEntry<ToolUIType>> EnumEntries(ToolUIType);
std::span<const EnumEntry<BuildingType>> EnumEntries(BuildingType);
std::span<const EnumEntry<HappeningType>> EnumEntries(HappeningType);
std::span<const EnumEntry<GameMode>> EnumEntries(GameMode);
std::span<const EnumEntry<AnimationType>> EnumEntries(AnimationType);
std::span<const EnumEntry<Sounds>> EnumEntries(Sounds);
std::span<const EnumEntry<PlayerTool>> EnumEntries(PlayerTool);

// The name of a value, or nothing for a number without a name.
template <class E>
std::optional<std::string_view> EnumName(E value) {
    for (const auto& e : EnumEntries(E{}))
        if (e.value == value) return e.name;
    return std::nullopt;
}

// The name of a value, or its decimal number when it has none; the form the
// catalogue's log lines use.
template <class E>
std::string NameOrNumber(E value) {
    if (auto n = EnumName(value)) return std::string(*n);
    return std::to_string(static_cast<std::int32_t>(value));
}

// The value of an exact, case-sensitive name.
template <class E>
std::optional<E> ParseEnum(std::string_view name) {
    for (const auto& e : EnumEntries(E{}))
        if (e.name == name) return e.value;
    return std::nullopt;
}

template <class E>
constexpr std::int32_t ToInt(E value) {
    return static_cast<std::int32_t>(value);
}

}  // namespace sotka
