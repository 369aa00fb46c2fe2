/*
 * Checks how TilesTable turns its crop and building groups into one flat static list.
 * CreateDictionary stamps each group's kind and type into its records and puts the crop groups
 * before the building groups, and TileByType then returns a copy of the first match. The fixture
 * builds groups with wrong marks and one type stored twice, so the tests can tell which side wins.
 */
#include <gtest/gtest.h>

#include "catalogue/TilesTable.h"
#include "platform/Scene.h"

namespace sotka {
namespace {

TileData Rec(TileType type, const char* graphic = "g") {
    TileData t;
    t.type = type;
    t.tileGraphic = graphic;
    return t;
}

class TilesTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The records are filled in by hand, so CreateDictionary must be called after the groups
        // are set.
        table = &engine.activeScene()->CreateObject("Catalogue").AddComponent<TilesTable>();
        Group crop;
        crop.CropType = CropsType::Tomato;
        TileData wrongMark = Rec(TileType::Tomato_1, "tomato");
        wrongMark.IsBuilding = true;  // the designers' typo; the group decides
        wrongMark.BuildingType = BuildingType::Tractor;
        crop.tiledatas = {wrongMark, Rec(TileType::Sand, "sand-from-crops")};
        Group building;
        building.isBuilding = false;  // the mark is ignored too
        building.BuildingType = BuildingType::Biogen;
        TileData part = Rec(TileType::Biogen_T1, "part");
        part.CropType = CropsType::Corn;
        part.TIndex = 1;
        // Sand is in both groups with different graphics, which shows whose duplicate a lookup
        // finds.
        building.tiledatas = {part, Rec(TileType::Sand, "sand-from-buildings")};
        table->groups = {crop};
        table->BuildingGroups = {building};
        table->CreateDictionary();
    }
    CapturingLog& log() { return static_cast<CapturingLog&>(engine.log()); }
    Engine engine;
    TilesTable* table = nullptr;
};

TEST_F(TilesTableTest, FlatteningStampsTheGroupIntoItsRecordsAndTheGroupsThemselves) {
    const TileData tomato = TilesTable::TileByType(TileType::Tomato_1);
    EXPECT_FALSE(tomato.IsBuilding);
    EXPECT_EQ(tomato.BuildingType, BuildingType::None);
    EXPECT_EQ(tomato.CropType, CropsType::Tomato);
    const TileData part = TilesTable::TileByType(TileType::Biogen_T1);
    EXPECT_TRUE(part.IsBuilding);
    // The record came in marked as Corn; a building group clears the crop, while TIndex is the
    // record's own and survives.
    EXPECT_EQ(part.CropType, CropsType::None);
    EXPECT_EQ(part.BuildingType, BuildingType::Biogen);
    EXPECT_EQ(part.TIndex, 1);
    // The stamp is written back into the groups as well, so the source data agrees with the flat
    // list.
    EXPECT_TRUE(table->BuildingGroups[0].tiledatas[0].IsBuilding);
    EXPECT_FALSE(table->groups[0].tiledatas[0].IsBuilding);
}

TEST_F(TilesTableTest, CropAndGroundRecordsComeFirstSoTheirDuplicateWins) {
    EXPECT_EQ(TilesTable::TileByType(TileType::Sand).tileGraphic, "sand-from-crops");
    // Duplicates are kept: two crop records and two building records make 4. The building part
    // therefore starts at index 2.
    EXPECT_EQ(table->DictionaryEntrancies, 4);
    ASSERT_EQ(TilesTable::tileDatas.size(), 4u);
    EXPECT_EQ(TilesTable::tileDatas[2].type, TileType::Biogen_T1);
}

TEST_F(TilesTableTest, FlatteningTwiceGivesTheSameCatalogue) {
    // A copy, since the rebuild refills the same static list. A rebuild that appended without
    // clearing would give 8 records.
    const auto before = TilesTable::tileDatas;
    table->CreateDictionary();
    EXPECT_EQ(TilesTable::tileDatas, before);
    EXPECT_EQ(table->DictionaryEntrancies, 4);
}

TEST_F(TilesTableTest, AMissLogsAndAnswersTheAllZeroRecord) {
    const TileData miss = TilesTable::TileByType(static_cast<TileType>(117));
    EXPECT_TRUE(log().Contains("Нет класса TileData под тип 117"));
    EXPECT_EQ(miss, TileData{});
    EXPECT_EQ(miss.type, TileType::None);
    EXPECT_EQ(miss.WaterSwitch, TileType::None);
    // The fallback record is zeroed, and zero is a real crop and a real building here because
    // their None is -1. A caller has to recognise a miss by type, which is None, and not by these
    // fields.
    EXPECT_EQ(miss.CropCollected, CropsType::Tomato);
    EXPECT_EQ(miss.BuildingType, BuildingType::Biogen);
    EXPECT_TRUE(miss.tileGraphic.empty());
}

TEST_F(TilesTableTest, ChangingAReturnedRecordLeavesTheCatalogueAlone) {
    TileData copy = TilesTable::TileByType(TileType::Tomato_1);
    copy.CanBeHoed = true;
    copy.tileGraphic = "changed";
    EXPECT_FALSE(TilesTable::TileByType(TileType::Tomato_1).CanBeHoed);
    EXPECT_EQ(TilesTable::TileByType(TileType::Tomato_1).tileGraphic, "tomato");
}

TEST_F(TilesTableTest, TheRebuildSwitchFlattensOnTheNextFrameAndClearsItself) {
    // The new record goes into a source group, so the flat list stays at 4 until the rebuild makes
    // it 5.
    table->groups[0].tiledatas.push_back(Rec(TileType::Rocks));
    table->RecreateDictionary = true;
    engine.Step(0);
    EXPECT_FALSE(table->RecreateDictionary);
    EXPECT_EQ(table->DictionaryEntrancies, 5);
}

}  // namespace
}  // namespace sotka
