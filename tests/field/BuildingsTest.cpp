// Buildings on the field with the shipped building tiles: their shape on both
// row parities, what blocks a place, placing, removing and greying, the
// centre found from any part, and the buildings' own rules working on
// buildings placed this way.

#include <gtest/gtest.h>

#include "TestWorld.h"
#include "economy/SeedShopScript.h"

namespace sotka {
namespace {

using test::TestWorld;

class BuildingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        w.field->GenerateTiles();
        w.log().Clear();
    }
    TileType T(int x, int y) { return w.Cell(x, y).type; }
    TestWorld w;
};

TEST_F(BuildingsTest, AFourCellBuildingCoversItsCentreAndNeighboursFiveZeroAndOneOnBothRowParities) {
    struct Case {
        Vector3Int centre;
        std::vector<Vector3Int> cells;  // centre, upper left, upper right, right
    };
    const Case cases[] = {
        {{0, 0, 0}, {{0, 0, 0}, {-1, 1, 0}, {0, 1, 0}, {1, 0, 0}}},    // even row
        {{0, 1, 0}, {{0, 1, 0}, {0, 2, 0}, {1, 2, 0}, {1, 1, 0}}},     // odd row
        {{2, -1, 0}, {{2, -1, 0}, {2, 0, 0}, {3, 0, 0}, {3, -1, 0}}},  // an odd row below the centre
    };
    const TileType types[] = {TileType::Biogen_Construction, TileType::Biogen_T1, TileType::Biogen_T2,
                              TileType::Biogen_T3};
    for (const Case& c : cases) {
        w.field->GenerateTiles();
        ASSERT_TRUE(w.field->BuildingCanBePlaced(BuildingType::Biogen, c.centre));
        w.field->PlaceBuilding(BuildingType::Biogen, c.centre);
        int buildingCells = 0;
        for (SmartTile* t : w.field->GetAllTiles()) buildingCells += t->Row().IsBuilding;
        EXPECT_EQ(buildingCells, 4);
        for (std::size_t i = 0; i < 4; ++i) {
            const Vector3Int at = c.cells[i];
            EXPECT_EQ(T(at.x, at.y), types[i]) << c.centre.x << "," << c.centre.y << " part " << i;
            EXPECT_EQ(w.field->GetBuildingCoordinatesByPart(at), c.centre);
            EXPECT_EQ(w.field->GetBuildingByPart(at), w.field->GetTile(c.centre));
        }
    }
    EXPECT_FALSE(w.log().Contains("Trouble"));
}

TEST_F(BuildingsTest, BuildingsRocksAndTheFieldsEdgeBlockAPlaceAndAPickedUpBuildingDoesNot) {
    w.field->PlaceBuilding(BuildingType::Tractor, {0, 0, 0});
    // Every centre whose four cells meet the tractor is refused.
    for (Vector3Int c : {Vector3Int{0, 0, 0}, Vector3Int{1, 0, 0}, Vector3Int{-1, 0, 0}, Vector3Int{0, -1, 0},
                         Vector3Int{-1, -1, 0}, Vector3Int{-1, 1, 0}})
        EXPECT_FALSE(w.field->BuildingCanBePlaced(BuildingType::Freshener, c)) << c.x << "," << c.y;
    EXPECT_TRUE(w.field->BuildingCanBePlaced(BuildingType::Freshener, {2, 0, 0}));
    // Picked up for a move, its cells no longer block, even where places overlap.
    w.field->DeactiveBuilding(BuildingType::Tractor, {0, 0, 0});
    EXPECT_TRUE(w.field->BuildingCanBePlaced(BuildingType::Freshener, {1, 0, 0}));
    EXPECT_TRUE(w.field->BuildingCanBePlaced(BuildingType::Tractor, {0, 0, 0}));
    w.field->ActiveBuilding(BuildingType::Tractor, {0, 0, 0});
    EXPECT_FALSE(w.field->BuildingCanBePlaced(BuildingType::Freshener, {1, 0, 0}));

    // Centres on ring 7 whose parts reach the rocks of ring 8 are refused.
    int reachingRocks = 0;
    for (SmartTile* t : w.field->GetAllTiles()) {
        if (HexDistance(t->GetPosition(), {}) != 7) continue;
        bool rock = false;
        for (Vector3Int c : SmartTilemap::BuildingCellCoords(BuildingType::Biogen, t->GetPosition()))
            rock = rock || w.field->GetTile(c)->type == TileType::Rocks;
        if (!rock) continue;
        ++reachingRocks;
        EXPECT_FALSE(w.field->BuildingCanBePlaced(BuildingType::Biogen, t->GetPosition()));
    }
    EXPECT_GT(reachingRocks, 0);
    // A centre on the outermost ring has neighbours off the field, even
    // when the cells themselves are not rocks.
    w.Set(6, 12, TileType::Sand);
    EXPECT_FALSE(w.field->BuildingCanBePlaced(BuildingType::Sprinkler_target, {6, 12, 0}));
    EXPECT_FALSE(w.field->BuildingCanBePlaced(BuildingType::Biogen, {40, 40, 0}));
    EXPECT_TRUE(w.log().lines.empty());
}

TEST_F(BuildingsTest, AWrongTypeIsRefusedWithWrongAndChangesNothing) {
    for (BuildingType bad : {BuildingType::None, static_cast<BuildingType>(6)}) {
        w.log().Clear();
        EXPECT_FALSE(w.field->BuildingCanBePlaced(bad, {0, 0, 0}));
        EXPECT_TRUE(w.log().Contains("Wrong"));
        const std::string before = w.field->GetTilesData();
        w.field->PlaceBuilding(bad, {0, 0, 0});
        w.field->RemoveBuilding(bad, {0, 0, 0});
        w.field->DeactiveBuilding(bad, {0, 0, 0});
        EXPECT_EQ(w.field->GetTilesData(), before);
        EXPECT_TRUE(w.Cell(0, 0).isActive);
    }
    w.log().Clear();
    EXPECT_EQ(w.field->GetBuildingCoordinatesByPart({3, 3, 0}), (Vector3Int{0, 0, 0}));
    EXPECT_TRUE(w.log().Contains("Trouble"));
}

TEST_F(BuildingsTest, TheSprinklerTargetIsOneCellOnAnythingButABuildingOrRocks) {
    w.Set(1, 1, TileType::Tomato_3);
    EXPECT_TRUE(w.field->BuildingCanBePlaced(BuildingType::Sprinkler_target, {1, 1, 0}));
    w.field->PlaceBuilding(BuildingType::Sprinkler_target, {1, 1, 0});
    EXPECT_EQ(T(1, 1), TileType::Sprinkler_target);
    EXPECT_EQ(T(1, 2), TileType::Sand);  // its neighbours stay as they were
    EXPECT_EQ(w.field->GetBuildingCoordinatesByPart({1, 1, 0}), (Vector3Int{1, 1, 0}));
    EXPECT_FALSE(w.field->BuildingCanBePlaced(BuildingType::Sprinkler_target, {1, 1, 0}));

    w.field->PlaceBuilding(BuildingType::Sprinkler, {-3, 0, 0});
    EXPECT_FALSE(w.field->BuildingCanBePlaced(BuildingType::Sprinkler_target, {-2, 0, 0}));  // a part
    w.Set(2, 2, TileType::Rocks);
    EXPECT_FALSE(w.field->BuildingCanBePlaced(BuildingType::Sprinkler_target, {2, 2, 0}));
}

TEST_F(BuildingsTest, RemovingLeavesSandAndGreyingMakesEveryCellInactive) {
    w.field->PlaceBuilding(BuildingType::SeedDoubler, {0, 0, 0});
    const auto cells = SmartTilemap::BuildingCellCoords(BuildingType::SeedDoubler, {0, 0, 0});
    w.field->DeactiveBuilding(BuildingType::SeedDoubler, {0, 0, 0});
    for (Vector3Int c : cells) {
        EXPECT_FALSE(w.field->GetTile(c)->isActive);
        EXPECT_FALSE(w.field->GetTile(c)->IsBuilding());
        EXPECT_EQ(w.field->MainTilemap->GetColor(c), (Color{0.5f, 0.5f, 0.5f, 1}));
    }
    // The centre is still found from the record alone.
    EXPECT_EQ(w.field->GetBuildingCoordinatesByPart(cells[3]), (Vector3Int{0, 0, 0}));
    w.field->ActiveBuilding(BuildingType::SeedDoubler, {0, 0, 0});
    w.field->RemoveBuilding(BuildingType::SeedDoubler, {0, 0, 0});
    for (Vector3Int c : cells) {
        EXPECT_EQ(w.field->GetTile(c)->type, TileType::Sand);
        EXPECT_TRUE(w.field->GetTile(c)->isActive);
    }
}

TEST_F(BuildingsTest, TheTileTypeNamesItsBuilding) {
    const std::pair<TileType, BuildingType> cases[] = {
        {TileType::Biogen_empty, BuildingType::Biogen},
        {TileType::Biogen_Construction, BuildingType::Biogen},
        {TileType::Freshener_empty, BuildingType::Freshener},
        {TileType::Freshener_T3, BuildingType::Freshener},
        {TileType::Sprinkler_empty, BuildingType::Sprinkler},
        {TileType::Sprinkler_full, BuildingType::Sprinkler},
        {TileType::Sprinkler_target, BuildingType::Sprinkler_target},
        {TileType::Sprinkler_T3, BuildingType::Sprinkler},
        {TileType::SeedDoubler_T1, BuildingType::SeedDoubler},
        {TileType::Tractor_1, BuildingType::Tractor},
        {TileType::Tractor_T3, BuildingType::Tractor},
        {TileType::Onion_1, BuildingType::None},
        {TileType::Pumpkinseed_1, BuildingType::None},
    };
    for (auto [tile, building] : cases) EXPECT_EQ(SmartTilemap::BuildingOfTile(tile), building) << NameOrNumber(tile);
}

// The buildings' own rules, on buildings placed through the placement path
// and grown by the new-day walk.
TEST_F(BuildingsTest, PlacedBuildingsGrowAndWorkByTheirOwnRules) {
    w.field->seedShop->SetAmbarCrop(CropsType::Tomato);
    const std::pair<BuildingType, Vector3Int> placed[] = {
        {BuildingType::Biogen, {0, 0, 0}},     {BuildingType::SeedDoubler, {-4, -2, 0}},
        {BuildingType::Sprinkler, {-4, 2, 0}}, {BuildingType::Sprinkler_target, {3, 3, 0}},
        {BuildingType::Tractor, {-2, -5, 0}},  {BuildingType::Freshener, {3, -4, 0}},
    };
    for (auto [type, at] : placed) {
        ASSERT_TRUE(w.field->BuildingCanBePlaced(type, at)) << NameOrNumber(type);
        w.field->PlaceBuilding(type, at);
    }
    EXPECT_EQ(w.field->seedShop->AmbarType, CropsType::Weed);  // the doubler withdrew the ambar offer
    EXPECT_FALSE(w.field->seedShop->AmbarShown());
    EXPECT_FALSE(w.Cell(3, 3).CanbeNewDayed());  // the sprinkler is still being built

    w.Run(w.field->NewDay());
    EXPECT_EQ(T(0, 0), TileType::Biogen_empty);
    EXPECT_EQ(T(-4, -2), TileType::SeedDoubler_empty);
    EXPECT_EQ(T(-2, -5), TileType::Tractor_1);
    EXPECT_EQ(T(3, -4), TileType::Freshener_empty);

    // The biogen: a click on a part finds the weed to its right and gives energy.
    w.Set(2, 0, TileType::Weed);
    w.player().SetEnergy(3, false);
    w.ClickCell(0, 1);
    EXPECT_EQ(T(2, 0), TileType::Soil);
    EXPECT_EQ(w.player().curEnergy, 4);

    // The seed doubler: a seed sown on a part reaches the centre and goes on sale.
    w.inventory().seedsInventory[CropsType::Corn] = 1;
    w.player().seedBagCrop = CropsType::Corn;
    w.player().ChangeTool(2);
    w.ClickCell(-4, -1);
    EXPECT_EQ(T(-4, -2), TileType::SeedDoubler_full);
    EXPECT_EQ(w.field->seedShop->AmbarType, CropsType::Corn);

    // The tractor hoes one sand cell a night; the sprinkler works from its
    // second night on and its target waters the cell on its left.
    w.Set(2, 3, TileType::Soil);
    const auto sandBefore = w.field->GetAllTiles(TileType::Sand).size();
    w.Run(w.field->NewDay());
    EXPECT_EQ(w.field->GetAllTiles(TileType::Sand).size(), sandBefore - 1);
    EXPECT_EQ(T(-4, 2), TileType::Sprinkler_1);
    w.Set(2, 3, TileType::Soil);
    w.Run(w.field->NewDay());
    EXPECT_NE(T(2, 3), TileType::Soil);  // watered (and perhaps already a weed)

    // The freshener fills over seven nights and then takes a day's erosion.
    for (int night = 0; night < 7; ++night) w.Run(w.field->NewDay());
    EXPECT_EQ(T(3, -4), TileType::Freshener_full);
    w.Set(1, -1, TileType::Soil);
    w.Run(w.field->Erosion());
    EXPECT_EQ(T(3, -4), TileType::Freshener_empty);
    EXPECT_EQ(T(1, -1), TileType::Soil);
}

}  // namespace
}  // namespace sotka
