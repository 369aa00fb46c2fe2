// The day's end on the field: the events' walks, growth, and their timing on
// the virtual clock (0.1 s a cell with the default animtime of 0.5 s).

#include <gtest/gtest.h>

#include "TestWorld.h"
#include "persistence/SaveLoadManager.h"

namespace sotka {
namespace {

using test::TestWorld;

class DayEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        w.Fill(TileType::Rocks);  // rocks pass no test: only what a test sets takes part
        saves0 = SaveLoadManager::instance->saveCount;
    }
    int Saves() const { return SaveLoadManager::instance->saveCount - saves0; }
    SmartTile& C(int x, int y) { return w.Cell(x, y); }
    TestWorld w;
    int saves0 = 0;
};

TEST_F(DayEndTest, DaysWithoutAFieldEventChangeNothingButStillSave) {
    C(0, 0).type = TileType::Soil;
    const std::string before = w.field->GetTilesData();
    for (HappeningType h : {HappeningType::Love, HappeningType::Marketplace, HappeningType::None}) {
        EXPECT_DOUBLE_EQ(w.Run(w.field->EndDayEvent(h)), 0.0);
        EXPECT_TRUE(PlayerController::canInteract);
    }
    EXPECT_EQ(w.field->GetTilesData(), before);
    EXPECT_EQ(Saves(), 3);
}

TEST_F(DayEndTest, InteractionIsLockedWhileAnEventRuns) {
    C(0, 0).type = TileType::Soil;
    RoutineRef r = w.field->StartRoutine(w.field->EndDayEvent(HappeningType::Rain));
    EXPECT_FALSE(PlayerController::canInteract);
    ASSERT_TRUE(w.loop.RunUntil([&] { return r.Done(); }));
    EXPECT_TRUE(PlayerController::canInteract);
    EXPECT_EQ(C(0, 0).type, TileType::WateredSoil);
}

TEST_F(DayEndTest, ErosionStopsAtTheFirstFullFreshenerInSpiralOrder) {
    C(0, 0).type = TileType::Soil;  // earlier in the spiral, still spared
    C(-1, 1).type = TileType::Freshener_full;
    C(2, 0).type = TileType::Freshener_full;  // later: stays full
    C(3, 3).type = TileType::WateredSoil;
    EXPECT_NEAR(w.Run(w.field->Erosion()), 0.1, 1e-6);
    EXPECT_EQ(C(-1, 1).type, TileType::Freshener_empty);
    EXPECT_EQ(C(2, 0).type, TileType::Freshener_full);
    EXPECT_EQ(C(0, 0).type, TileType::Soil);
    EXPECT_EQ(C(3, 3).type, TileType::WateredSoil);

    C(-1, 1).type = TileType::Sand;
    C(2, 0).type = TileType::Sand;
    EXPECT_NEAR(w.Run(w.field->Erosion()), 0.2, 1e-6);
    EXPECT_EQ(C(0, 0).type, TileType::Sand);
    EXPECT_EQ(C(3, 3).type, TileType::Weed);
}

TEST_F(DayEndTest, InsectsWithAFlycatcherTakeHalfASecondThenATenthPerRipeCell) {
    C(4, 0).type = TileType::FlycatherSeed_3;
    C(0, 0).type = TileType::Tomato_3;
    C(1, 0).type = TileType::Corn_1;
    C(0, 1).type = TileType::Weed;
    RoutineRef r = w.field->StartRoutine(w.field->Insects());
    w.loop.RunFor(0.5 + 0.05);
    EXPECT_EQ(w.inventory().cropsCollected, 0);
    EXPECT_FALSE(C(0, 0).isActive);  // held while the catch is counted
    ASSERT_TRUE(w.loop.RunUntil([&] { return r.Done(); }));
    EXPECT_NEAR(w.engine.Time(), 0.8, 1e-6);
    EXPECT_EQ(w.inventory().cropsCollected, 3);
    EXPECT_EQ(std::count(w.inventory().cropsCollectedQueue.begin(), w.inventory().cropsCollectedQueue.end(),
                         CropsType::Flycatcher),
              3);
    EXPECT_EQ(C(0, 0).type, TileType::Tomato_3);
    EXPECT_EQ(C(4, 0).type, TileType::Flycather_1);
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {0, 1}, {4, 0}}) EXPECT_TRUE(C(x, y).isActive);
}

TEST_F(DayEndTest, InsectsWithoutAFlycatcherEatEveryRipeCell) {
    EXPECT_DOUBLE_EQ(w.Run(w.field->Insects()), 0.0);  // nothing ripe, nothing happens
    C(0, 0).type = TileType::Tomato_3;
    C(2, 2).type = TileType::Weed;
    EXPECT_NEAR(w.Run(w.field->Insects()), 0.2, 1e-6);
    EXPECT_EQ(C(0, 0).type, TileType::Soil);
    EXPECT_EQ(C(2, 2).type, TileType::Soil);
}

TEST_F(DayEndTest, RainTestsEachCellWhenItsTurnComes) {
    // A dandelion at the centre can be watered once a neighbour can be hoed;
    // watering it digs sand into soil, which rain then waters too.
    C(0, 0).type = TileType::Dandellion_1;
    C(0, 1).type = TileType::Sand;
    const double t = w.Run(w.field->Rain());
    EXPECT_EQ(C(0, 1).type, TileType::WateredSoil);
    EXPECT_NEAR(t, 0.3, 1e-6);  // dandelion (0.1, with its hoe of 0.1), then the new soil
}

TEST_F(DayEndTest, ACellMadeReadyByAnotherCellsGrowthWaitsForTheNextDay) {
    C(0, 0).type = TileType::WateredCornSeed;
    C(0, 1).type = TileType::Soil;  // the corn sows here, then the seed waits
    C(-1, 1).type = TileType::WateredTomatoSeed;
    const double t = w.Run(w.field->NewDay());
    EXPECT_EQ(C(0, 0).type, TileType::Corn_1);
    EXPECT_EQ(C(0, 1).type, TileType::CornSeed);
    EXPECT_EQ(C(-1, 1).type, TilesTable::Row(TileType::WateredTomatoSeed).NewDaySwitch);
    EXPECT_NEAR(t, 0.3, 1e-6);  // corn 0.1 with its sowing 0.1, tomato 0.1
    EXPECT_EQ(Saves(), 1);
}

TEST_F(DayEndTest, WindBlowsTheSeedsOntoSeedableCells) {
    C(0, 0).type = TileType::Soil;
    C(1, 0).type = TileType::Soil;
    w.inventory().seedsInventory[CropsType::Tomato] = 5;
    w.Run(w.field->EndDayEvent(HappeningType::Wind));
    EXPECT_EQ(C(0, 0).type, TileType::TomatoSeed);
    EXPECT_EQ(C(1, 0).type, TileType::TomatoSeed);
    EXPECT_EQ(w.inventory().SeedCount(CropsType::Tomato), 0);
}

}  // namespace
}  // namespace sotka
