// Building mode through the real input path: buying at the food market,
// carrying the preview, dropping, picking up and moving, the sprinkler with
// its target, cancelling, and what a save holds meanwhile.

#include <gtest/gtest.h>

#include "TestWorld.h"
#include "catalogue/CatalogueTables.h"
#include "economy/BuildingShopPanel.h"
#include "persistence/SaveLoadManager.h"
#include "ui/HudView.h"
#include "ui/UIScript.h"

namespace sotka {
namespace {

using test::TestWorld;

class BuildingModeTest : public ::testing::Test {
protected:
    // gtest calls this before each test body, on a fresh fixture with its own world. The first
    // step of the price ladder equals the 30 crops handed out here, so one purchase takes the
    // stock exactly to 0, and a stock still at 30 shows that nothing has been paid.
    void SetUp() override {
        w.field->GenerateTiles();
        market().buildingPriceProgression = {30, 70, 110, 150, 190};
        UIScript::instance->hud.buildingShopShown = true;
        w.inventory().AllCropsCollected = 30;
        w.log().Clear();
    }
    BuildingShopPanel& market() { return *BuildingShopPanel::instance; }
    PlayerController& p() { return w.player(); }
    TileType T(int x, int y) { return w.Cell(x, y).type; }
    // Takes a building to the point where the player carries it; paying is left to the drop. The
    // ASSERT macros return from the function they stand in, so the helper has to be void, and a
    // failure here ends the helper while the calling test runs on.
    void Buy(BuildingType type) {
        ASSERT_TRUE(market().Open());
        ASSERT_TRUE(market().PressOffer(type));
        ASSERT_TRUE(market().PressConfirm());
    }
    // The pointer rests on a cell for a frame, so the preview follows it.
    void Hover(int x, int y) {
        w.PointAt(x, y);
        w.engine.Step(w.loop.frameLength);
    }
    IHexTileLayer& preview() { return *w.field->BuildingTilemap; }
    TestWorld w;
};

TEST_F(BuildingModeTest, ABoughtBiogenFollowsThePointerRefusesRocksAndIsPaidWhenDropped) {
    Buy(BuildingType::Biogen);
    EXPECT_FALSE(market().IsOpen());
    EXPECT_TRUE(p().isBuilding);
    EXPECT_TRUE(p().IsCarrying());
    EXPECT_TRUE(p().FromShop);
    EXPECT_EQ(w.inventory().AllCropsCollected, 30);  // nothing paid yet
    HudView& hud = *UIScript::instance->gameObject().GetComponent<HudView>();
    hud.Update(0);
    EXPECT_FALSE(hud.fastPanel->shown);
    EXPECT_FALSE(hud.backpackButton->shown);
    EXPECT_FALSE(hud.seedShopButton->shown);
    EXPECT_FALSE(hud.marketButton->shown);
    EXPECT_FALSE(hud.chargesPanel->shown);
    EXPECT_TRUE(UIScript::instance->BuildingPanel->shown);

    Hover(0, 0);
    const TileGraphic tile = BuildingsTable::BuildingByType(BuildingType::Biogen)->BuildingPanelTile;
    EXPECT_EQ(preview().GetTile({0, 0, 0}), tile);
    EXPECT_EQ(preview().GetTile({0, 1, 0}), TilesTable::Row(TileType::Biogen_T2).tileGraphic);
    EXPECT_EQ(preview().GetColor({0, 0, 0}).g, 1.0f);  // may stand here
    Hover(0, 9);                                       // the rocks
    // Moving the preview has to clear the cells it leaves, or a trail of buildings would stay on
    // the layer.
    EXPECT_EQ(preview().GetTile({0, 0, 0}), "");
    EXPECT_EQ(preview().GetTile({0, 9, 0}), tile);
    EXPECT_LT(preview().GetColor({0, 9, 0}).g, 0.5f);  // shown refused
    w.ClickCell(0, 9);
    EXPECT_TRUE(p().IsCarrying());

    const int saves = SaveLoadManager::instance->saveCount;
    w.ClickCell(0, 0);
    EXPECT_EQ(T(0, 0), TileType::Biogen_Construction);
    EXPECT_EQ(w.inventory().AllCropsCollected, 0);
    EXPECT_EQ(market().currentBuildingPrice, 1);
    EXPECT_FALSE(p().isBuilding);
    EXPECT_TRUE(preview().GetTile({0, 0, 0}).empty());
    EXPECT_TRUE(market().BuildingPanelButton->shown);
    EXPECT_GT(SaveLoadManager::instance->saveCount, saves);
    hud.Update(0);
    EXPECT_TRUE(hud.fastPanel->shown);
}

TEST_F(BuildingModeTest, AMoveIgnoresItsOwnCentreOverlapsItsOldPlaceAndStartsAgainUnderConstruction) {
    w.field->PlaceBuilding(BuildingType::Biogen, {0, 0, 0});
    // A placed building starts as Biogen_Construction. Another state is set here so that the
    // return to construction after the move can be seen.
    w.Set(0, 0, TileType::Biogen_empty);
    p().StartStopBuilding();
    w.ClickCell(0, 1);  // a part picks up the whole building
    ASSERT_TRUE(p().IsCarrying());
    EXPECT_FALSE(p().FromShop);
    EXPECT_EQ(p().oldBuilddingscoord, (Vector3Int{0, 0, 0}));
    // Picking up switches the cells off but leaves their types in place: the centre still reads
    // Biogen_empty below.
    EXPECT_FALSE(w.Cell(-1, 1).isActive);
    w.ClickCell(0, 0);  // back onto its own centre: nothing
    EXPECT_TRUE(p().IsCarrying());
    EXPECT_EQ(T(0, 0), TileType::Biogen_empty);

    // The old place includes (0, 0), (0, 1) and (-1, 1), and the new one shares (0, 1) with it.
    // The old cells have to become Sand before the new ones are written: in the other order (0, 1)
    // would end as Sand instead of Biogen_T1.
    w.ClickCell(1, 0);  // overlapping the old place
    EXPECT_FALSE(p().IsCarrying());
    EXPECT_TRUE(p().isBuilding);  // a move keeps the mode on
    EXPECT_EQ(T(0, 0), TileType::Sand);
    EXPECT_EQ(T(-1, 1), TileType::Sand);
    EXPECT_EQ(T(1, 0), TileType::Biogen_Construction);
    EXPECT_EQ(T(0, 1), TileType::Biogen_T1);
    for (Vector3Int c : SmartTilemap::BuildingCellCoords(BuildingType::Biogen, {1, 0, 0}))
        EXPECT_TRUE(w.field->GetTile(c)->isActive);
    EXPECT_EQ(w.inventory().AllCropsCollected, 30);  // moving is free
}

TEST_F(BuildingModeTest, ARightClickPutsAPickedUpBuildingBackAndASecondEndsTheMode) {
    w.field->PlaceBuilding(BuildingType::Sprinkler_target, {2, 2, 0});
    p().StartStopBuilding();
    w.ClickCell(2, 2);
    ASSERT_TRUE(p().IsCarrying());
    EXPECT_EQ(p().currentBuilding, BuildingType::Sprinkler_target);
    EXPECT_EQ(p().oldBuilddingscoord, (Vector3Int{2, 2, 0}));
    // The click lands away from (2, 2), yet the building returns there: the place remembered at
    // the pickup decides, not the pointer.
    w.ClickCell(3, 3, PointerButton::Right);
    EXPECT_FALSE(p().IsCarrying());
    EXPECT_TRUE(p().isBuilding);
    EXPECT_EQ(T(2, 2), TileType::Sprinkler_target);
    EXPECT_TRUE(w.Cell(2, 2).isActive);
    w.ClickCell(3, 3, PointerButton::Right);
    EXPECT_FALSE(p().isBuilding);
    EXPECT_FALSE(UIScript::instance->BuildingPanel->shown);
}

TEST_F(BuildingModeTest, ASprinklerIsPaidWhenItsTargetStandsAndACancelRemovesItUnpaid) {
    // Both rounds share one world, so the field, the crops, the bought flag and the price step are
    // set back by hand. Each round then starts with 30 crops facing a price of 30.
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "completed");
        w.field->GenerateTiles();
        w.inventory().AllCropsCollected = 30;
        w.inventory().isBuildingsBoughtD[ToInt(BuildingType::Sprinkler)] = false;
        market().currentBuildingPrice = 0;
        Buy(BuildingType::Sprinkler);
        w.ClickCell(0, 0);
        EXPECT_EQ(T(0, 0), TileType::Sprinkler_Construction);
        // A sprinkler is bought as a pair. Its first half already stands on the field, but the
        // crops stay at 30 until the target is down too.
        EXPECT_EQ(w.inventory().AllCropsCollected, 30);
        ASSERT_TRUE(p().IsCarrying());
        EXPECT_EQ(p().currentBuilding, BuildingType::Sprinkler_target);
        EXPECT_EQ(p().helpBuildingsCoord, (Vector3Int{0, 0, 0}));
        Hover(0, 0);  // the target's preview shows at once, refused on the sprinkler
        EXPECT_EQ(preview().GetTile({0, 0, 0}),
                  BuildingsTable::BuildingByType(BuildingType::Sprinkler_target)->BuildingPanelTile);
        EXPECT_LT(preview().GetColor({0, 0, 0}).g, 0.5f);
        if (cancel) {
            // The same cell as in the completed round, so the button alone makes the difference.
            w.ClickCell(4, 0, PointerButton::Right);
            for (Vector3Int c : SmartTilemap::BuildingCellCoords(BuildingType::Sprinkler, {0, 0, 0}))
                EXPECT_EQ(w.field->GetTile(c)->type, TileType::Sand);
            EXPECT_EQ(w.inventory().AllCropsCollected, 30);
            EXPECT_EQ(market().currentBuildingPrice, 0);
        } else {
            w.ClickCell(4, 0);
            EXPECT_EQ(T(4, 0), TileType::Sprinkler_target);
            EXPECT_EQ(T(0, 0), TileType::Sprinkler_Construction);
            // One payment covers the pair: 30 - 30 = 0, and the price moves on by one step, not by
            // two.
            EXPECT_EQ(w.inventory().AllCropsCollected, 0);
            EXPECT_EQ(market().currentBuildingPrice, 1);
            EXPECT_TRUE(w.inventory().isBuildingsBoughtD.at(ToInt(BuildingType::Sprinkler)));
        }
        EXPECT_FALSE(p().isBuilding);
    }
}

TEST_F(BuildingModeTest, WhileTheTargetIsCarriedEverySaveHoldsTheSandACancelWouldLeave) {
    // This plant stands outside the sprinkler's cells. Its survival shows that the record swaps
    // just the unfinished building for Sand and not its surroundings.
    w.Set(1, 1, TileType::Tomato_3);
    w.field->PlaceBuilding(BuildingType::Biogen, {-4, -4, 0});  // an owned building saves as it stands
    Buy(BuildingType::Sprinkler);
    w.ClickCell(0, 0);
    ASSERT_TRUE(p().IsCarrying());
    ASSERT_TRUE(SaveLoadManager::instance->SaveGame());
    // The live field keeps the sprinkler; the record does not.
    EXPECT_EQ(T(0, 0), TileType::Sprinkler_Construction);
    // Loading overwrites the live field with the record, so the checks after it read what was
    // saved; the live state had to be checked before.
    SaveLoadManager::instance->LoadGame();  // what a restart restores
    for (Vector3Int c : SmartTilemap::BuildingCellCoords(BuildingType::Sprinkler, {0, 0, 0}))
        EXPECT_EQ(w.field->GetTile(c)->type, TileType::Sand);
    EXPECT_EQ(T(1, 1), TileType::Tomato_3);
    EXPECT_EQ(T(-4, -4), TileType::Biogen_Construction);
    EXPECT_EQ(w.inventory().AllCropsCollected, 30);
    EXPECT_EQ(market().currentBuildingPrice, 0);
}

TEST_F(BuildingModeTest, ABoughtBuildingMayStandWhereAMovedOneStoodBefore) {
    w.field->PlaceBuilding(BuildingType::Tractor, {0, 0, 0});
    p().StartStopBuilding();
    w.ClickCell(0, 0);
    w.ClickCell(3, 0);
    w.ClickCell(3, 3, PointerButton::Right);  // mode off
    ASSERT_FALSE(p().isBuilding);
    Buy(BuildingType::Biogen);
    // The Tractor moved from (0, 0) to (3, 0), so (0, 0) was the last remembered old place. A move
    // ignores a click on its own old centre; that rule must not carry over to a purchase, or this
    // drop on (0, 0) would do nothing.
    w.ClickCell(0, 0);
    EXPECT_EQ(T(0, 0), TileType::Biogen_Construction);
    EXPECT_FALSE(p().isBuilding);
}

TEST_F(BuildingModeTest, ADropDuringAnotherActionSequenceLeavesItsLockAlone) {
    w.field->PlaceBuilding(BuildingType::Tractor, {0, 0, 0});
    p().StartStopBuilding();
    w.PointAt(0, 0);
    p().Click();
    ASSERT_TRUE(p().IsCarrying());
    SaveLoadManager::instance->Sequence(true);  // a day's end is running
    w.PointAt(3, 0);
    p().Click();  // building clicks ignore the lock
    EXPECT_EQ(T(3, 0), TileType::Tractor_Construction);
    // The drop must not open a lock it did not close itself. If it did, the player could act while
    // the day's end is still running.
    EXPECT_FALSE(PlayerController::canInteract);
    SaveLoadManager::instance->Sequence(false);
}

}  // namespace
}  // namespace sotka
