// The field's actions on the pointer cell.

#include <gtest/gtest.h>

#include "TestWorld.h"

namespace sotka {
namespace {

using test::TestWorld;

// Runs the field's actions directly on a field of rocks, in which each test places the few cells
// it needs. Actions that take time go through Run, whose result is the time they took.
class ActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Rocks cannot be hoed, so only cells a test sets itself can be worked.
        w.Fill(TileType::Rocks);
        w.log().Clear();
    }
    TestWorld w;
};

TEST_F(ActionsTest, AvailabilityNamesAreExactAndUnknownOnesAreLogged) {
    w.Set(0, 0, TileType::Sand);
    w.PointAt(0, 0);
    EXPECT_TRUE(w.field->AvailabilityCheck("hoe"));
    EXPECT_FALSE(w.field->AvailabilityCheck("seed"));
    // Names are case-sensitive: "Hoe" is refused and logged.
    EXPECT_FALSE(w.field->AvailabilityCheck("Hoe"));
    EXPECT_TRUE(w.log().Contains("Error here Hoe"));
    w.PointAt(40, 40);  // beside the field
    EXPECT_FALSE(w.field->AvailabilityCheck("hoe"));
}

TEST_F(ActionsTest, HoeRandomNeighbourHoesOnlyHoeableNeighbours) {
    EXPECT_DOUBLE_EQ(w.Run(w.field->HoeRandomNeighbor({0, 0, 0})), 0.0);  // none: done at once
    w.Set(-1, 0, TileType::Sand);
    // The neighbour is chosen at random, so one success could be luck; with a single sand cell,
    // each round must hit it.
    for (int i = 0; i < 5; ++i) {
        w.Set(-1, 0, TileType::Sand);
        w.Run(w.field->HoeRandomNeighbor({0, 0, 0}));
        EXPECT_EQ(w.Cell(-1, 0).type, TileType::Soil);
    }
}

TEST_F(ActionsTest, CollectingTakesAThirdOfTheAnimationTime) {
    w.Set(0, 0, TileType::Tomato_3);
    w.PointAt(0, 0);
    EXPECT_NEAR(w.Run(w.field->CollectTile()), w.field->animtime / 3, 1e-6);
    EXPECT_EQ(w.Cell(0, 0).type, TileType::Soil);
    w.Set(0, 0, TileType::Sand);
    EXPECT_NEAR(w.Run(w.field->HoeTile()), w.field->animtime, 1e-6);
}

}  // namespace
}  // namespace sotka
