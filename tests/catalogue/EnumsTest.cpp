/*
 * Pins the names and numbers of the catalogue's enums. One template sends the entries of an enum
 * through parsing and printing, and further tests fix chosen numbers and the handling of unknown
 * names and values. Renaming or renumbering a value has to be matched here.
 */
#include <gtest/gtest.h>

#include "catalogue/Enums.h"

namespace sotka {
namespace {

// E{} serves just to pick the EnumEntries overload. Two entries with the same value would fail,
// since EnumName can give back one name per value.
template <class E>
void ExpectRoundTrip() {
    for (const auto& e : EnumEntries(E{})) {
        EXPECT_EQ(ParseEnum<E>(e.name), e.value) << e.name;
        EXPECT_EQ(EnumName(e.value), e.name);
    }
}

TEST(EnumsTest, EveryNameConvertsBothWays) {
    ExpectRoundTrip<TileType>();
    ExpectRoundTrip<CropsType>();
    ExpectRoundTrip<ToolType>();
    ExpectRoundTrip<ToolUIType>();
    ExpectRoundTrip<BuildingType>();
    ExpectRoundTrip<HappeningType>();
    ExpectRoundTrip<GameMode>();
    ExpectRoundTrip<AnimationType>();
    ExpectRoundTrip<Sounds>();
    ExpectRoundTrip<PlayerTool>();
}

TEST(EnumsTest, TileTypesAreNumberedWithoutGapsAndKeepTheirStoredValues) {
    const auto entries = EnumEntries(TileType{});
    // With 117 entries numbered from 0, the last is PeanutDead at 116.
    ASSERT_EQ(entries.size(), 117u);
    for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(ToInt(entries[i].value), static_cast<int>(i));
    struct Fixed {
        const char* name;
        int value;
    };
    // The loop above still passes when two names trade places, because the numbers stay gapless.
    // These fixed pairs catch such a shift.
    for (const Fixed f : {Fixed{"Sand", 1},
                          {"Rocks", 5},
                          {"Tomato_3", 10},
                          {"WateredDandelliomSeed", 20},
                          {"Beautyflowerseed_1", 32},
                          {"WateredBeautyflowerseed_7", 45},
                          {"Flycather_1", 52},
                          {"Biogen_Construction", 61},
                          {"Freshener_full", 69},
                          {"Sprinkler_target", 81},
                          {"SeedDoubler_T3", 91},
                          {"Tractor_T3", 97},
                          {"Pumpkin_3", 109},
                          {"PeanutDead", 116}})
        EXPECT_EQ(ToInt(*ParseEnum<TileType>(f.name)), f.value) << f.name;
}

TEST(EnumsTest, OtherEnumerationsKeepTheirStoredValues) {
    // None lies outside the gapless range here, unlike in TileType, where it is 0.
    EXPECT_EQ(ToInt(CropsType::None), -1);
    EXPECT_EQ(ToInt(CropsType::Weed), 10);
    EXPECT_EQ(ToInt(CropsType::Peanut), 13);
    EXPECT_EQ(ToInt(BuildingType::None), -1);
    EXPECT_EQ(ToInt(BuildingType::Tractor), 5);
    EXPECT_EQ(ToInt(HappeningType::Love), 7);
    EXPECT_EQ(ToInt(ToolType::Wetscythe), 5);
    EXPECT_EQ(ToInt(Sounds::Seeded), 7);
    EXPECT_EQ(ToInt(GameMode::Online), 3);
}

TEST(EnumsTest, NamesAreCaseSensitiveAndUnnamedValuesPrintAsNumbers) {
    EXPECT_FALSE(ParseEnum<TileType>("sand"));
    EXPECT_FALSE(ParseEnum<TileType>(""));
    // 117 is one past the last tile type, so it has no name to print.
    EXPECT_EQ(NameOrNumber(static_cast<TileType>(117)), "117");
    EXPECT_EQ(NameOrNumber(static_cast<TileType>(-10)), "-10");
    EXPECT_EQ(NameOrNumber(CropsType::None), "None");
}

}  // namespace
}  // namespace sotka
