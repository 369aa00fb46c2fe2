// The shipped design data: it loads without a single warning, and it has the
// rows that the cell rules expect of it.

#include <gtest/gtest.h>

#include "TestWorld.h"
#include "catalogue/CatalogueTables.h"

namespace sotka {
namespace {

// Each test starts on scene 3 with the shipped data flattened into TilesTable and an empty log, so
// a line found in the log later comes from the test's own loads or lookups. The tables are read
// through statics, which is why the tests name the table classes and never the scene's objects.
class DesignDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterGameScenes(engine, GameDataRoot());
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to read
        // tables that were never filled.
        ASSERT_TRUE(engine.LoadScene(3));
        engine.Step(0);  // the start-up flattens the catalogue
        log().Clear();
    }
    // The cast is unchecked: it holds as long as Engine's log really is a CapturingLog, here and
    // in the other fixtures that do the same.
    CapturingLog& log() { return static_cast<CapturingLog&>(engine.log()); }
    static const TileData& R(TileType t) { return TilesTable::Row(t); }
    Engine engine;
};

TEST_F(DesignDataTest, EverySceneLoadsItsDataWithoutAWarning) {
    for (int index : {0, 1, 2, 3}) {
        // Cleared before the load, so that a warning is reported under the scene that raised it
        // and not again under the next one.
        log().Clear();
        ASSERT_TRUE(engine.LoadScene(index));
        // Complaints made while the components start up count too, and those appear in the first
        // step rather than in LoadScene.
        engine.Step(0);
        for (const auto& l : log().lines)
            if (l.level != LogLevel::Info) ADD_FAILURE() << "scene " << index << ": " << l.text;
    }
}

TEST_F(DesignDataTest, EveryTileTypeThatCanOccurInPlayHasExactlyOneRecord) {
    // None is left out because it marks the absence of a tile and needs no record.
    for (const auto& e : EnumEntries(TileType{})) {
        if (e.value == TileType::None) continue;
        int count = 0;
        // The comparison adds 0 or 1, so count ends at 0 for a missing type and at 2 for a doubled
        // one. A doubled type has to be counted, since a lookup would quietly answer with its
        // first record.
        for (const TileData& t : TilesTable::tileDatas) count += t.type == e.value;
        EXPECT_EQ(count, 1) << e.name;
        EXPECT_FALSE(R(e.value).tileGraphic.empty()) << e.name;
    }
    EXPECT_TRUE(log().lines.empty());
}

TEST_F(DesignDataTest, RecordTablesHoldOneRecordPerValueWithoutGaps) {
    auto& crops = CropsTable::instance->Crops;
    ASSERT_EQ(crops.size(), 14u);
    // The record at index i must have the type numbered i, so Weed (10) sits at index 10 and
    // Peanut (13) closes the list of 14. A record inserted, dropped or swapped breaks the match
    // from that place on.
    for (std::size_t i = 0; i < crops.size(); ++i) EXPECT_EQ(ToInt(crops[i].type), static_cast<int>(i));
    // Weed needs a record like the real crops, but it must not be for sale.
    EXPECT_FALSE(CropsTable::CropByType(CropsType::Weed)->CanBeBought);
    auto& tools = ToolsTable::instance->ToolsSO;
    ASSERT_EQ(tools.size(), 6u);
    for (std::size_t i = 0; i < tools.size(); ++i) EXPECT_EQ(ToInt(tools[i].type), static_cast<int>(i));
    auto& buildings = BuildingsTable::instance->Buildings;
    ASSERT_EQ(buildings.size(), 6u);
    for (std::size_t i = 0; i < buildings.size(); ++i) EXPECT_EQ(ToInt(buildings[i].type), static_cast<int>(i));
    EXPECT_FALSE(BuildingsTable::BuildingByType(BuildingType::Sprinkler_target)->BuildingPanelTile.empty());
    // Weather is checked by lookup and not by position, so its records may stand in any order.
    // None and Unknown need a record as well.
    for (HappeningType h :
         {HappeningType::None, HappeningType::Marketplace, HappeningType::Unknown, HappeningType::Rain,
          HappeningType::Erosion, HappeningType::Wind, HappeningType::Insects, HappeningType::Love})
        EXPECT_NE(WeatherTable::WeatherByType(h), nullptr) << NameOrNumber(h);
    for (const CropSO& c : crops) {
        EXPECT_FALSE(c.header.empty()) << c.name;
        EXPECT_FALSE(c.VegSprite.empty()) << c.name;
    }
}

TEST_F(DesignDataTest, EveryEncyclopediaPageHasATitleAndTwoParagraphs) {
    // Crops, tools and weather share the page as a base, so one check serves all three. The second
    // argument just labels a failure.
    auto check = [](const SOWithCroponomPage& p, const std::string& what) {
        EXPECT_FALSE(p.header.empty()) << what;
        // The bound is on size(), which for a std::string counts bytes: a Cyrillic letter in UTF-8
        // counts as two.
        EXPECT_GE(p.firstText.size(), 80u) << what;  // a guide, not a caption
        EXPECT_GE(p.secondText.size(), 80u) << what;
    };
    for (const CropSO& c : CropsTable::instance->Crops) check(c, c.name);
    for (const ToolSO& t : ToolsTable::instance->ToolsSO) check(t, t.name);
    for (const WeatherSO& w : WeatherTable::instance->WeathersSO) check(w, NameOrNumber(w.type));
}

TEST_F(DesignDataTest, TheRowsTheToolRulesExpect) {
    // Dead plants are cleared with the hoe, so their rows need the same mark as bare sand.
    for (TileType t : {TileType::Sand, TileType::FernDead, TileType::BeautyflowerDead, TileType::PeanutDead})
        EXPECT_TRUE(R(t).CanBeHoed) << NameOrNumber(t);
    for (TileType t : {TileType::Soil, TileType::SeedDoubler_empty, TileType::SeedDoubler_full})
        EXPECT_TRUE(R(t).CanBeSeeded) << NameOrNumber(t);
    // Everything that turns into a watered type is waterable, and switches to it.
    for (const TileData& row : TilesTable::tileDatas) {
        // The two checks are the two directions of one rule. This one catches a waterable row with
        // no type to turn into; the next catches a row that names such a type without being marked
        // waterable.
        if (row.CanBeWatered) {
            EXPECT_NE(row.WaterSwitch, TileType::None) << NameOrNumber(row.type);
        }
        if (row.WaterSwitch != TileType::None) {
            EXPECT_TRUE(row.CanBeWatered) << NameOrNumber(row.type);
        }
    }
    EXPECT_EQ(R(TileType::Soil).WaterSwitch, TileType::WateredSoil);
    // Strawberry and dandelion rely on their neighbour rules.
    EXPECT_FALSE(R(TileType::Strawberry_1).CanBeHoed);
    EXPECT_FALSE(R(TileType::Dandellion_1).CanBeWatered);
}

TEST_F(DesignDataTest, TheRowsTheHarvestRulesExpect) {
    // These three can be collected although their own row gives an amount of 0, so the general
    // rule below has to leave them out.
    for (TileType t : {TileType::Peanut_1, TileType::Onion_1, TileType::Weed}) {
        EXPECT_TRUE(R(t).CanBeCollected) << NameOrNumber(t);
        EXPECT_EQ(R(t).collectAmount, 0) << NameOrNumber(t);
    }
    for (const TileData& row : TilesTable::tileDatas) {
        // Apart from the three types checked above, a collectable row must yield at least one and
        // name its crop. A new collectable type with an amount of 0 has to be added both here and
        // to the list above.
        if (!row.CanBeCollected || row.type == TileType::Peanut_1 || row.type == TileType::Onion_1 ||
            row.type == TileType::Weed)
            continue;
        EXPECT_GE(row.collectAmount, 1) << NameOrNumber(row.type);
        EXPECT_NE(row.CropCollected, CropsType::None) << NameOrNumber(row.type);
    }
    for (TileType t : {TileType::Biogen_empty, TileType::Biogen_T1, TileType::Biogen_T2, TileType::Biogen_T3})
        EXPECT_TRUE(R(t).CanBeClicked) << NameOrNumber(t);
}

TEST_F(DesignDataTest, TheRowsTheDayRulesExpect) {
    // These rows take part in the new day but name no successor, so the outcome can't be read from
    // NewDaySwitch. Filling that field in for one of them would fail here.
    for (TileType t : {TileType::WateredSoil, TileType::WateredCornSeed, TileType::WateredBeautyflowerseed_7,
                       TileType::FlycatherSeed_1, TileType::FlycatherSeed_2, TileType::FlycatherSeed_3,
                       TileType::Tractor_1, TileType::Radish_1, TileType::WateredPeanutSeed}) {
        EXPECT_TRUE(R(t).CanBeNewDayed) << NameOrNumber(t);
        EXPECT_EQ(R(t).NewDaySwitch, TileType::None) << NameOrNumber(t);
    }
    std::vector<TileType> eroded;
    for (const TileData& row : TilesTable::tileDatas)
        if (row.CanBeErosioned) eroded.push_back(row.type);
    // Sorting by enum number makes the result independent of the table's order. The expected list
    // must therefore be in ascending number too, and because the whole lists are compared, an
    // extra erodible type fails just as a missing one does.
    std::sort(eroded.begin(), eroded.end());
    EXPECT_EQ(eroded, (std::vector<TileType>{TileType::Soil, TileType::WateredSoil, TileType::CactusSeed,
                                             TileType::Freshener_full}));
    // A new-day switch always names a type that has a record.
    for (const TileData& row : TilesTable::tileDatas) {
        if (row.NewDaySwitch != TileType::None) {
            // FindTile gives a null pointer for a type without a record, so a dangling switch
            // shows up here.
            EXPECT_NE(TilesTable::FindTile(row.NewDaySwitch), nullptr);
        }
    }
}

TEST_F(DesignDataTest, BuildingTilesSitInTheirGroupsWithTheirPlaceInTheBuilding) {
    // The place in each list is the expected TIndex: the construction tile is 0 and T1 to T3 are 1
    // to 3. Tractor_T2 stands at index 2, so its row must hold 2. Reordering a list changes what
    // is asserted.
    const std::pair<BuildingType, std::vector<TileType>> buildings[] = {
        {BuildingType::Biogen,
         {TileType::Biogen_Construction, TileType::Biogen_T1, TileType::Biogen_T2, TileType::Biogen_T3}},
        {BuildingType::Freshener,
         {TileType::Freshener_Construction, TileType::Freshener_T1, TileType::Freshener_T2, TileType::Freshener_T3}},
        {BuildingType::Sprinkler,
         {TileType::Sprinkler_Construction, TileType::Sprinkler_T1, TileType::Sprinkler_T2, TileType::Sprinkler_T3}},
        {BuildingType::SeedDoubler,
         {TileType::SeedDoubler_Construction, TileType::SeedDoubler_T1, TileType::SeedDoubler_T2,
          TileType::SeedDoubler_T3}},
        {BuildingType::Tractor,
         {TileType::Tractor_Construction, TileType::Tractor_T1, TileType::Tractor_T2, TileType::Tractor_T3}},
    };
    for (const auto& [building, types] : buildings)
        for (std::size_t i = 0; i < types.size(); ++i) {
            const TileData& row = R(types[i]);
            EXPECT_TRUE(row.IsBuilding) << NameOrNumber(types[i]);
            EXPECT_EQ(row.BuildingType, building) << NameOrNumber(types[i]);
            EXPECT_EQ(row.TIndex, static_cast<int>(i)) << NameOrNumber(types[i]);
            EXPECT_EQ(row.CropType, CropsType::None);
        }
    // The working states of a finished building have TIndex 0, the same as its construction tile,
    // so TIndex alone does not tell the two apart.
    for (TileType t :
         {TileType::Biogen_empty, TileType::Biogen_full, TileType::Freshener_empty, TileType::Freshener_3,
          TileType::Freshener_full, TileType::Sprinkler_empty, TileType::Sprinkler_full, TileType::SeedDoubler_empty,
          TileType::SeedDoubler_full, TileType::Tractor_1, TileType::Tractor_2}) {
        EXPECT_TRUE(R(t).IsBuilding) << NameOrNumber(t);
        EXPECT_EQ(R(t).TIndex, 0) << NameOrNumber(t);
    }
    // The sprinkler's target counts as a building of its own type, not as a part of Sprinkler, and
    // takes no part in the new day.
    EXPECT_TRUE(R(TileType::Sprinkler_target).IsBuilding);
    EXPECT_EQ(R(TileType::Sprinkler_target).BuildingType, BuildingType::Sprinkler_target);
    EXPECT_FALSE(R(TileType::Sprinkler_target).CanBeNewDayed);
    EXPECT_FALSE(R(TileType::Rocks).IsBuilding);
}

TEST_F(DesignDataTest, CropTilesCarryTheirCropAndGroundTilesNone) {
    // The crop stays the same through the stages, from the dry seed to the dead plant.
    for (TileType t : {TileType::PeanutSeed, TileType::WateredPeanutSeed, TileType::Peanut_1, TileType::PeanutDead})
        EXPECT_EQ(R(t).CropType, CropsType::Peanut) << NameOrNumber(t);
    // CropsType::None is -1, not 0, so ground rows must really hold it; a zero would not mean "no
    // crop".
    for (TileType t : {TileType::Sand, TileType::Soil, TileType::WateredSoil, TileType::Rocks})
        EXPECT_EQ(R(t).CropType, CropsType::None) << NameOrNumber(t);
    EXPECT_EQ(R(TileType::Tomato_3).CropType, CropsType::Tomato);
    // The tile and the crop are spelled differently in their enums, so one name can't be derived
    // from the other.
    EXPECT_EQ(R(TileType::Flycather_1).CropType, CropsType::Flycatcher);
}

}  // namespace
}  // namespace sotka
