/*
 * Checks which actions a field cell accepts and how its reactions unfold in time. The fixture
 * builds a small tile catalogue and a field filled with a type that can do nothing, so a test
 * places just the types it needs and a "yes" can be traced to them. The answers depend on the
 * cell's type row, on its active flag and, for some types, on neighbours, a building's centre or
 * the rest of the field. Reactions are coroutines started on the field, and the tests step the
 * world's loop until they finish, reading elapsed time from the virtual clock.
 */
#include <gtest/gtest.h>

#include "TestWorld.h"

namespace sotka {
namespace {

using test::Row;
using test::TestWorld;

// Edits a copy of the default row and returns it by value, so rows with different flags can be
// written inline in the catalogue lists below.
TileData With(TileType type, std::function<void(TileData&)> f) {
    TileData t = Row(type);
    f(t);
    return t;
}

// A small catalogue where every capability has one type that carries it.
class SmartTileTest : public ::testing::Test {
protected:
    // The order matters: the catalogue must be in place before the cells are generated, and the
    // fill needs those cells. gtest builds a new fixture for each test, so changes to the field
    // don't leak from one to the next.
    void SetUp() override {
        Group biogen;
        biogen.BuildingType = BuildingType::Biogen;
        // Parts get an index but no capability flag, so when a part later agrees to be seeded,
        // watered or clicked, the answer must have come from the centre.
        auto part = [](TileType t, int index) { return With(t, [index](TileData& d) { d.TIndex = index; }); };
        biogen.tiledatas = {With(TileType::Biogen_empty,
                                 [](TileData& d) {
                                     d.CanBeClicked = true;
                                     d.CanBeSeeded = true;
                                     d.CanBeWatered = true;
                                 }),
                            part(TileType::Biogen_T1, 1), part(TileType::Biogen_T2, 2), part(TileType::Biogen_T3, 3)};
        Group target;
        target.BuildingType = BuildingType::Sprinkler_target;
        // No new-day flag is set on this row, so the answer to CanbeNewDayed in the sprinkler test
        // comes from the state of the sprinklers, not from the catalogue.
        target.tiledatas = {Row(TileType::Sprinkler_target)};
        Group sprinkler;
        sprinkler.BuildingType = BuildingType::Sprinkler;
        sprinkler.tiledatas = {Row(TileType::Sprinkler_empty), Row(TileType::Sprinkler_Construction),
                               Row(TileType::Sprinkler_full)};
        w.UseTiles(
            {With(TileType::Sand, [](TileData& d) { d.CanBeHoed = true; }),
             With(TileType::Soil,
                  [](TileData& d) {
                      d.CanBeSeeded = true;
                      d.CanBeWatered = true;
                      d.WaterSwitch = TileType::WateredSoil;
                      d.CanBeErosioned = true;
                  }),
             With(TileType::WateredSoil, [](TileData& d) { d.CanBeNewDayed = true; }),
             With(TileType::Tomato_3, [](TileData& d) { d.CanBeCollected = true; }), Row(TileType::Rocks),
             Row(TileType::Strawberry_1), Row(TileType::Dandellion_1), Row(TileType::Radish_1), Row(TileType::Weed)},
            {biogen, target, sprinkler});
        w.field->GenerateTiles();
        w.Fill(TileType::Weed);  // a neutral field: nothing passes any test
        // Drops whatever the setup logged, so a test that expects an empty log judges its own
        // actions alone.
        w.log().Clear();
    }
    TestWorld w;
};

TEST_F(SmartTileTest, AnInactiveCellRefusesEveryTest) {
    SmartTile& c = w.Cell(0, 0);
    // Holds the cell by reference and asks again at each call, so the same lambda serves before
    // and after the flag changes.
    auto all = [&c] {
        return std::vector<bool>{c.CanBeHoed(),     c.CanBeSeeded(),    c.CanBeWatered(), c.CanBeCollected(),
                                 c.CanbeNewDayed(), c.CanBeErosioned(), c.CanBeClicked(), c.IsBuilding()};
    };
    c.type = TileType::Soil;
    EXPECT_EQ(all(), (std::vector<bool>{false, true, true, false, false, true, false, false}));
    c.BecomeInactive();
    // The type is still Soil, so seed, water and erosion turning from true to false shows that the
    // flag overrules the row.
    EXPECT_EQ(all(), std::vector<bool>(8, false));
    EXPECT_EQ(w.field->MainTilemap->GetColor({0, 0, 0}), (Color{0.5f, 0.5f, 0.5f, 1}));
    c.BecomeActive();
    EXPECT_EQ(w.field->MainTilemap->GetColor({0, 0, 0}), (Color{1, 1, 1, 1}));
}

TEST_F(SmartTileTest, StrawberryCanBeHoedOnlyBesideAWaterableCell) {
    w.Set(0, 0, TileType::Strawberry_1);
    // The neighbours are all Weed here. Soil on the left then passes CanBeWatered, which is what
    // lets the strawberry be hoed.
    EXPECT_FALSE(w.Cell(0, 0).CanBeHoed());
    w.Set(-1, 0, TileType::Soil);
    EXPECT_TRUE(w.Cell(0, 0).CanBeHoed());
    EXPECT_TRUE(w.Cell(0, 0).isActive);  // the scan gives the flag back
}

TEST_F(SmartTileTest, DandelionCanBeWateredOnlyBesideAHoeableCell) {
    w.Set(0, 0, TileType::Dandellion_1);
    EXPECT_FALSE(w.Cell(0, 0).CanBeWatered());
    w.Set(1, 0, TileType::Sand);
    EXPECT_TRUE(w.Cell(0, 0).CanBeWatered());
    EXPECT_TRUE(w.Cell(0, 0).isActive);
}

TEST_F(SmartTileTest, StrawberryAndDandelionSideBySideDoNotRecurseForever) {
    // Each asks the other, which asks back: the asker is inactive, so false.
    w.Set(0, 0, TileType::Strawberry_1);
    w.Set(1, 0, TileType::Dandellion_1);
    EXPECT_FALSE(w.Cell(0, 0).CanBeHoed());
    EXPECT_FALSE(w.Cell(1, 0).CanBeWatered());
    // A chain strawberry -> dandelion -> sand holds.
    w.Set(2, 0, TileType::Sand);
    // The strawberry asks the dandelion, which scans its own neighbours: the strawberry is
    // inactive and refuses, but the sand at (2,0) can be hoed, so true travels back.
    EXPECT_TRUE(w.Cell(0, 0).CanBeHoed());
    // Nested scans switch off more than one cell, so the whole field is checked; a cell left
    // inactive would refuse later actions.
    for (const auto& e : w.field->tiles) ASSERT_TRUE(e.tile->isActive);
}

TEST_F(SmartTileTest, SprinklerTargetHasANewDayOnlyWhenNoSprinklerIsEmptyOrBeingBuilt) {
    w.Set(0, 0, TileType::Sprinkler_target);
    EXPECT_TRUE(w.Cell(0, 0).CanbeNewDayed());
    // (3,3) is not adjacent to (0,0), so the rule has to look across the field and not just at
    // neighbours.
    w.Set(3, 3, TileType::Sprinkler_empty);
    EXPECT_FALSE(w.Cell(0, 0).CanbeNewDayed());
    w.Set(3, 3, TileType::Sprinkler_Construction);
    EXPECT_FALSE(w.Cell(0, 0).CanbeNewDayed());
    w.Set(3, 3, TileType::Sprinkler_full);
    EXPECT_TRUE(w.Cell(0, 0).CanbeNewDayed());
}

// A biogen with its centre on an even row and one on an odd row, where two
// parts reach the centre through the right part.
class BuildingPartTest : public SmartTileTest, public ::testing::WithParamInterface<Vector3Int> {};

TEST_P(BuildingPartTest, PartsAnswerSeedWaterAndClickThroughTheirCentreAndTheRestThemselves) {
    const Vector3Int c = GetParam();
    // Listed in the order T1, T2, T3, to match the part indices 1 to 3 in the catalogue.
    const std::array<Vector3Int, 3> parts = {GetHexNeighbor(c, 5), GetHexNeighbor(c, 0), GetHexNeighbor(c, 1)};
    w.field->GetTile(c)->type = TileType::Biogen_empty;
    w.field->GetTile(parts[0])->type = TileType::Biogen_T1;
    w.field->GetTile(parts[1])->type = TileType::Biogen_T2;
    w.field->GetTile(parts[2])->type = TileType::Biogen_T3;
    for (const Vector3Int p : parts) {
        SmartTile& part = *w.field->GetTile(p);
        EXPECT_EQ(w.field->GetBuildingCoordinatesByPart(p), c);
        EXPECT_TRUE(part.CanBeSeeded());
        EXPECT_TRUE(part.CanBeWatered());
        EXPECT_TRUE(part.CanBeClicked());
        EXPECT_TRUE(part.IsBuilding());  // its own row
        EXPECT_FALSE(part.CanBeHoed());
        EXPECT_FALSE(part.CanBeCollected());
        EXPECT_FALSE(part.CanBeErosioned());
    }
    // The parts stay active themselves. Seeding and clicking fail because they are passed on to
    // the centre, while IsBuilding is answered from the part's own row.
    w.field->GetTile(c)->BecomeInactive();
    for (const Vector3Int p : parts) {
        EXPECT_FALSE(w.field->GetTile(p)->CanBeSeeded());
        EXPECT_FALSE(w.field->GetTile(p)->CanBeClicked());
        EXPECT_TRUE(w.field->GetTile(p)->IsBuilding());
    }
    // A part whose centre can't be found logs a line, so an empty log means that the lookups
    // succeeded.
    EXPECT_TRUE(w.log().lines.empty());
}

// The third centre has a negative odd row: in C++ -3 % 2 is -1, so a parity check that compares
// with 1 would treat it as even.
INSTANTIATE_TEST_SUITE_P(EvenAndOddRows, BuildingPartTest,
                         ::testing::Values(Vector3Int{0, 0, 0}, Vector3Int{0, 1, 0}, Vector3Int{-2, -3, 0}));

TEST_F(SmartTileTest, ACellThatIsNoBuildingPartAnswersTheFieldCentreWithTrouble) {
    // The fallback (0,0,0) is also a real cell, so a caller can't recognise failure from the
    // result; the log line is the sign.
    EXPECT_EQ(w.field->GetBuildingCoordinatesByPart({4, 4, 0}), (Vector3Int{0, 0, 0}));
    EXPECT_TRUE(w.log().Contains("Trouble"));
}

TEST_F(SmartTileTest, SwitchTypeRedrawsAndShowsTheToolAnimationForItsTime) {
    ToolsAnimTilemap& anim = *w.field->toolsAnimTilemap;
    SmartTile& c = w.Cell(2, 2);
    c.SwitchType(TileType::Soil, AnimationType::Hoe);
    EXPECT_EQ(c.type, TileType::Soil);
    EXPECT_EQ(w.field->MainTilemap->GetTile({2, 2, 0}), "test/Soil");
    EXPECT_EQ(anim.AnimationsTilemap->GetTile({2, 2, 0}), anim.hoeAnimation);
    // Stops 0.01 s before the end, and the next run goes 0.01 s past it, which avoids testing the
    // exact boundary.
    w.loop.RunFor(anim.animationTime - 0.01);
    EXPECT_EQ(anim.AnimationsTilemap->GetTile({2, 2, 0}), anim.hoeAnimation);
    w.loop.RunFor(0.02);
    EXPECT_EQ(anim.AnimationsTilemap->GetTile({2, 2, 0}), "");

    // The same type again still redraws and animates; None shows nothing
    // but still clears the cell when its time is up.
    c.SwitchType(TileType::Soil, AnimationType::Watercan);
    EXPECT_EQ(anim.AnimationsTilemap->GetTile({2, 2, 0}), anim.watercanAnimation);
    w.loop.RunFor(0.1);
    c.SwitchType(TileType::Soil, AnimationType::None);
    EXPECT_EQ(anim.AnimationsTilemap->GetTile({2, 2, 0}), anim.watercanAnimation);
    // The watercan began at 0 and None at 0.1, so this reaches animationTime + 0.05: past the
    // first clearing, before the second.
    w.loop.RunFor(anim.animationTime - 0.05);  // the first animation's time is up
    EXPECT_EQ(anim.AnimationsTilemap->GetTile({2, 2, 0}), "");
}

TEST_F(SmartTileTest, AReactionKeepsTheCellInactiveForItsWholeRun) {
    SmartTile& c = w.Cell(0, 0);
    c.type = TileType::Sand;
    RoutineRef r = w.field->StartRoutine(c.OnHoed(0.5f));
    // StartRoutine has already run the coroutine up to its first wait, so the cell is inactive
    // before the loop takes a step.
    EXPECT_FALSE(c.isActive);
    EXPECT_FALSE(c.CanBeHoed());
    ASSERT_TRUE(w.loop.RunUntil([&] { return r.Done(); }));
    EXPECT_TRUE(c.isActive);
    EXPECT_NEAR(w.engine.Time(), 0.5, 1e-9);
}

TEST_F(SmartTileTest, TheRadishMirrorCarriesAnActionAlongARowOfRadishes) {
    // Acting on (0,0): the radish at its left (neighbour 4) mirrors to its own
    // left, and a second radish there carries it once more.
    w.Set(0, 0, TileType::Sand);
    w.Set(-1, 0, TileType::Radish_1);
    w.Set(-2, 0, TileType::Sand);
    w.Set(-3, 0, TileType::Radish_1);
    w.Set(-4, 0, TileType::Sand);
    w.Set(-5, 0, TileType::Radish_1);
    w.Set(-6, 0, TileType::Weed);  // cannot take the action: the carry stops
    std::vector<Vector3Int> inactiveSeen;
    RoutineRef r = w.field->StartRoutine(w.Cell(0, 0).OnHoed(0.5f));
    // The condition doubles as a probe: each time it is evaluated it notes a watched cell the
    // first time it is seen inactive, so the list keeps the order in which the reactions began.
    ASSERT_TRUE(w.loop.RunUntil([&] {
        for (int x : {-2, -4})
            if (!w.Cell(x, 0).isActive &&
                std::find(inactiveSeen.begin(), inactiveSeen.end(), Vector3Int{x, 0, 0}) == inactiveSeen.end())
                inactiveSeen.push_back({x, 0, 0});
        return r.Done();
    }));
    EXPECT_EQ(inactiveSeen, (std::vector<Vector3Int>{{-2, 0, 0}, {-4, 0, 0}}));
    EXPECT_NEAR(w.engine.Time(), 1.5, 1e-9);  // three reactions, one after the other
}

TEST_F(SmartTileTest, TheLowerAndUpperLeftRadishesMirrorOntoTheSameCellTestedAtItsTurn) {
    // Radishes at neighbour 3 and 5 both mirror onto neighbour 4; once hoed,
    // it no longer passes the test for the second pair.
    const Vector3Int c{0, 0, 0};
    const Vector3Int lowerLeft = GetHexNeighbor(c, 3), upperLeft = GetHexNeighbor(c, 5);
    ASSERT_EQ(GetHexNeighbor(lowerLeft, 5), GetHexNeighbor(c, 4));
    ASSERT_EQ(GetHexNeighbor(upperLeft, 3), GetHexNeighbor(c, 4));
    w.field->GetTile(c)->type = TileType::Sand;
    w.field->GetTile(lowerLeft)->type = TileType::Radish_1;
    w.field->GetTile(upperLeft)->type = TileType::Radish_1;
    w.field->GetTile(GetHexNeighbor(c, 4))->type = TileType::Sand;
    RoutineRef r = w.field->StartRoutine(w.field->GetTile(c)->OnHoed(0.25f));
    ASSERT_TRUE(w.loop.RunUntil([&] { return r.Done(); }));
    // 0.25 s for the centre plus 0.25 s for the left cell. A second reaction there would give 0.75
    // s.
    EXPECT_NEAR(w.engine.Time(), 0.5, 1e-9);
    // Sand became Soil, which has no hoe flag in this catalogue; that is why the second pair was
    // turned down.
    EXPECT_EQ(w.field->GetTile(GetHexNeighbor(c, 4))->type, TileType::Soil);
}

}  // namespace
}  // namespace sotka
