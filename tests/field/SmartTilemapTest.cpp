/*
 * Exercises the live field: its generated layout, lookups by type and neighbourhood, the pointer's
 * cell, drawing and rebuilding. The field keeps two views of a position, the SmartTile with its
 * type and the graphic in MainTilemap, and several tests check one against the other. The fixture
 * generates a full field first, so each test starts from the same 469 cells.
 */
#include <gtest/gtest.h>

#include "TestWorld.h"

namespace sotka {
namespace {

using test::Row;
using test::TestWorld;

class SmartTilemapTest : public ::testing::Test {
protected:
    // The catalogue holds just three types, which makes Weed a ready example of a type without a
    // row. The log is cleared last, so messages found later come from the test itself.
    void SetUp() override {
        w.UseTiles({Row(TileType::Sand), Row(TileType::Rocks), Row(TileType::Soil)});
        w.field->GenerateTiles();
        w.log().Clear();
    }
    TestWorld w;
};

// Ring 7 itself is still sand: 1 + 3*7*8 = 169 cells. Rings 8 to 12 add the other 300, and index
// 397 is where ring 12 begins.
TEST_F(SmartTilemapTest, ANewFieldIsSandInsideRingSevenAndRocksAround) {
    const auto all = w.field->GetAllTiles();
    ASSERT_EQ(all.size(), 469u);
    int sand = 0, rocks = 0;
    for (SmartTile* t : all) {
        const int d = HexDistance(t->GetPosition(), {});
        if (t->type == TileType::Sand) {
            ++sand;
            EXPECT_LE(d, 7);
        } else {
            ++rocks;
            EXPECT_EQ(t->type, TileType::Rocks);
            EXPECT_GE(d, 8);
            EXPECT_LE(d, 12);
        }
        EXPECT_TRUE(t->isActive);
        EXPECT_EQ(w.field->MainTilemap->GetTile(t->GetPosition()),
                  t->type == TileType::Sand ? "test/Sand" : "test/Rocks");
    }
    EXPECT_EQ(sand, 169);
    EXPECT_EQ(rocks, 300);
    EXPECT_EQ(all[0]->GetPosition(), (Vector3Int{0, 0, 0}));
    EXPECT_EQ(all[397]->GetPosition(), (Vector3Int{6, 12, 0}));
    EXPECT_TRUE(w.log().lines.empty());
}

TEST_F(SmartTilemapTest, QueriesByTypeAndNeighbourhood) {
    // A type that no cell has gives null and a log line, so callers must check the result.
    EXPECT_EQ(w.field->GetTileFromAll(TileType::Weed), nullptr);
    EXPECT_TRUE(w.log().Contains("trouble"));
    EXPECT_FALSE(w.field->HasTile(std::vector<TileType>{}));
    EXPECT_TRUE(w.field->HasTile({TileType::Weed, TileType::Rocks}));
    EXPECT_EQ(w.field->GetAllTiles(TileType::Rocks).size(), 300u);

    const auto sand = w.field->GetNeighborsWithType({0, 0, 0}, TileType::Sand);
    const auto expected = w.field->GetHexNeighbors({0, 0, 0});
    EXPECT_EQ(sand, std::vector<SmartTile*>(expected.begin(), expected.end()));
    EXPECT_TRUE(w.field->GetNeighborsWithType({0, 0, 0}, TileType::Rocks).empty());

    w.Set(0, 1, TileType::Soil);
    w.Set(-1, 1, TileType::Rocks);
    // The soil at (0,1) is neighbour 0 and the rocks at (-1,1) are neighbour 5, so soil comes
    // first although rocks are named first.
    const auto two = w.field->GetNeighborsWithType({0, 0, 0}, TileType::Rocks, TileType::Soil);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0]->GetPosition(), (Vector3Int{0, 1, 0}));  // index order, not type order
    EXPECT_EQ(w.field->GetTileFromAll(TileType::Soil), &w.Cell(0, 1));
}

TEST_F(SmartTilemapTest, RandomNeighbourIsOneOfTheSix) {
    const auto six = w.field->GetHexNeighbors({0, 0, 0});
    for (int i = 0; i < 50; ++i) {
        SmartTile* n = w.field->GetRandomNeighbor({0, 0, 0});
        EXPECT_NE(std::find(six.begin(), six.end(), n), six.end());
    }
}

// From the corner (6,12), index 0 leads to (6,13) in ring 13, which has no cell, and index 2 to
// (6,11), still in ring 12. A missing neighbour keeps its slot as null, so an index keeps its
// direction.
TEST_F(SmartTilemapTest, OutermostRingNeighboursOffTheFieldAreNull) {
    const auto n = w.field->GetHexNeighbors({6, 12, 0});
    EXPECT_EQ(n[0], nullptr);
    EXPECT_NE(n[2], nullptr);
}

TEST_F(SmartTilemapTest, PointerCellFollowsThePointerThroughTheCamera) {
    // Works backwards from the wanted cell to a screen point, which the field must turn back into
    // the same cell. The pointer takes effect only once a frame has been stepped.
    const Vec2 screen = w.engine.mainCamera.WorldToScreen(w.field->MainTilemap->geometry().CellToWorld({3, -5, 0}));
    w.engine.input().pointer = screen;
    w.engine.Step(0.016);
    EXPECT_EQ(w.field->Playercoord, (Vector3Int{3, -5, 0}));
    EXPECT_EQ(w.field->GetPlayerTile(), &w.Cell(3, -5));
}

TEST_F(SmartTilemapTest, PlaceTileDrawsTheCatalogueGraphicAndAMissClearsIt) {
    w.field->PlaceTile({0, 0, 0}, TileType::Soil);
    EXPECT_EQ(w.field->MainTilemap->GetTile({0, 0, 0}), "test/Soil");
    EXPECT_EQ(w.Cell(0, 0).type, TileType::Sand);  // drawing only
    // Without a catalogue row there is no graphic to draw, so the soil drawn before is wiped
    // instead of being left stale.
    w.field->PlaceTile({0, 0, 0}, TileType::Weed);
    EXPECT_EQ(w.field->MainTilemap->GetTile({0, 0, 0}), "");
    EXPECT_TRUE(w.log().Contains("Нет класса TileData под тип Weed"));
}

TEST_F(SmartTilemapTest, MakingTheFieldAgainReleasesTheOldCells) {
    // The holder survives a rebuild while its children are replaced. Were the old cells kept, the
    // second generation would leave 938 children; the two codes of "ABAB" must leave exactly 2.
    SceneObject* holder = w.field->TilesHolder;
    EXPECT_EQ(holder->children().size(), 469u);
    w.field->GenerateTiles();
    EXPECT_EQ(holder->children().size(), 469u);
    w.field->GenerateTilesWithData("ABAB");
    EXPECT_EQ(holder->children().size(), 2u);
}

}  // namespace
}  // namespace sotka
