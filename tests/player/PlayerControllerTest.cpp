// Clicks, keys, the wheel and energy, driven through the real input path:
// a press and release on the field's clickable area.

#include <gtest/gtest.h>

#include "TestWorld.h"
#include "calendar/TimeManager.h"
#include "field/PointerMarker.h"
#include "modes/GameModeManager.h"
#include "persistence/SaveLoadManager.h"
#include "player/ClickableObject.h"
#include "ui/UIScript.h"

namespace sotka {
namespace {

using test::TestWorld;
using Tool = PlayerController::Tool;

class PlayerControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        w.Fill(TileType::Rocks);
        // The result is dropped on purpose: sounds played so far must not show up in the lists the
        // tests compare.
        w.Effects();
        saves0 = SaveLoadManager::instance->saveCount;
    }
    int Saves() const { return SaveLoadManager::instance->saveCount - saves0; }
    SmartTile& C(int x, int y) { return w.Cell(x, y); }
    HudState& hud() { return UIScript::instance->hud; }
    // ASSERT macros need a void function, and this one returns a reference, so a missing marker is
    // thrown; gtest turns the exception into a failed test.
    const IHexTileLayer& Marks() {
        auto* marker = w.field->gameObject().GetComponent<PointerMarker>();
        if (!marker || !marker->layer) throw std::runtime_error("no pointer marker");
        return *marker->layer;
    }
    TestWorld w;
    int saves0 = 0;
};

TEST_F(PlayerControllerTest, AHoeClickSpendsEnergyAndHoes) {
    C(0, 0).type = TileType::Sand;
    w.player().ChangeTool(0);
    w.ClickCell(0, 0);
    EXPECT_EQ(C(0, 0).type, TileType::Soil);
    EXPECT_EQ(w.player().curEnergy, w.player().maxEnergy - 1);
    EXPECT_EQ(hud().charge, w.player().maxEnergy - 1);
    EXPECT_EQ(Saves(), 1);
}

TEST_F(PlayerControllerTest, AtZeroEnergyAHoeClickBlinksSoundsChangesNothingAndSaves) {
    C(0, 0).type = TileType::Sand;
    w.player().SetEnergy(0, false);
    w.ClickCell(0, 0);
    EXPECT_EQ(C(0, 0).type, TileType::Sand);
    EXPECT_EQ(w.Effects(), std::vector<Sounds>{Sounds::ZeroEnergy});
    EXPECT_TRUE(hud().blinking);
    // Even a refused click runs to its end and saves once.
    EXPECT_EQ(Saves(), 1);
}

TEST_F(PlayerControllerTest, TheUnlimitedWateringCanWorksAtZeroEnergyForFree) {
    C(0, 0).type = TileType::Soil;
    w.player().SetEnergy(0, false);
    w.inventory().toolsInventory[ToolType::Unlimitedwatercan] = 3;
    w.player().ChangeTool(1);
    w.ClickCell(0, 0);
    EXPECT_EQ(C(0, 0).type, TileType::WateredSoil);
    EXPECT_EQ(w.player().curEnergy, 0);
    // The zero energy warning comes first and does not stop the click; the watering then goes
    // through. The energy stays at 0 and does not drop to -1.
    EXPECT_EQ(w.Effects(), (std::vector<Sounds>{Sounds::ZeroEnergy, Sounds::Watered}));
}

TEST_F(PlayerControllerTest, SeedingTakesASeedAndEnergyUnlessTheCarpetSeederWorks) {
    C(0, 0).type = TileType::Soil;
    C(1, 0).type = TileType::Soil;
    w.inventory().seedsInventory[CropsType::Corn] = 2;
    w.player().seedBagCrop = CropsType::Corn;
    w.player().ChangeTool(2);
    w.ClickCell(0, 0);
    EXPECT_EQ(C(0, 0).type, TileType::CornSeed);
    EXPECT_EQ(w.inventory().SeedCount(CropsType::Corn), 1);
    EXPECT_EQ(w.player().curEnergy, w.player().maxEnergy - 1);
    w.inventory().toolsInventory[ToolType::Carpetseeder] = 1;
    w.ClickCell(1, 0);
    // The seeder spares the energy but not the seed: energy stays one below the maximum from the
    // first click, while the seeds go from 1 to 0.
    EXPECT_EQ(w.player().curEnergy, w.player().maxEnergy - 1);
    EXPECT_EQ(w.inventory().SeedCount(CropsType::Corn), 0);
    C(2, 0).type = TileType::Soil;
    w.ClickCell(2, 0);  // no seed left: nothing
    EXPECT_EQ(C(2, 0).type, TileType::Soil);
}

TEST_F(PlayerControllerTest, AClickableCellReactsWhateverTheToolAndForFree) {
    C(0, 0).type = TileType::Biogen_empty;
    C(0, 1).type = TileType::Biogen_T2;
    C(2, 0).type = TileType::Weed;
    w.player().SetEnergy(3, false);
    w.player().ChangeTool(1);
    // The click hits a part, with the centre at (0, 0). Energy goes from 3 to 4, so the building
    // gives one and the click costs none: with a price of one it would end at 3. The Weed at (2,
    // 0) turns to Soil along the way.
    w.ClickCell(0, 1);
    EXPECT_EQ(w.player().curEnergy, 4);
    EXPECT_EQ(C(2, 0).type, TileType::Soil);
}

TEST_F(PlayerControllerTest, AtZeroEnergyACollectClickStillCollectsAndBlinks) {
    C(0, 0).type = TileType::Tomato_3;
    w.player().SetEnergy(0, false);
    w.player().ChangeTool(3);
    const double t = w.ClickCell(0, 0);
    EXPECT_EQ(C(0, 0).type, TileType::Soil);
    EXPECT_EQ(w.Effects(), (std::vector<Sounds>{Sounds::ZeroEnergy, Sounds::Collect}));
    EXPECT_GE(t, 0.5 / 3);
}

TEST_F(PlayerControllerTest, TheWetScytheWatersFirstThenCollects) {
    C(0, 0).type = TileType::Fern_1;  // thirsty and ripe
    w.inventory().toolsInventory[ToolType::Wetscythe] = 1;
    w.player().ChangeTool(3);
    // Watering runs before collecting, and the order decides the result: cut first, the ripe fern
    // would be gone; watered first, it stays as WateredFern_1. Neither step costs energy here.
    w.ClickCell(0, 0);
    EXPECT_EQ(C(0, 0).type, TileType::WateredFern_1);  // watered ferns cannot be cut
    EXPECT_EQ(w.player().curEnergy, w.player().maxEnergy);
}

TEST_F(PlayerControllerTest, ARightClickCollectsAndKeepsTheChosenTool) {
    C(0, 0).type = TileType::Tomato_3;
    w.player().ChangeTool(1);
    w.ClickCell(0, 0, PointerButton::Right);
    EXPECT_EQ(C(0, 0).type, TileType::Soil);
    EXPECT_EQ(w.player().curTool, Tool::Watercan);
    EXPECT_EQ(hud().hoverSlot, 1);
}

TEST_F(PlayerControllerTest, AClickBesideTheFieldDoesNothingAndUnlocks) {
    w.player().ChangeTool(0);
    w.engine.input().ClickAt({-5000, -5000});
    w.engine.Step(w.loop.frameLength);
    // The click still starts an action that holds the lock for a while, so frames have to run
    // until it opens. It costs no energy but saves once, as a click on a cell does.
    ASSERT_TRUE(w.loop.RunUntil([] { return PlayerController::canInteract; }));
    EXPECT_EQ(w.player().curEnergy, w.player().maxEnergy);
    EXPECT_EQ(Saves(), 1);
}

TEST_F(PlayerControllerTest, ADragIsNoClick) {
    auto& clicks = *w.field->gameObject().GetComponent<ClickableObject>();
    // The limit is strict. With it at 1, a press at x = 10 released at 11 has moved exactly 1 and
    // is a drag; released at 10.9 it has moved 0.9 and is a click.
    clicks.MaxDistanceDeltaToRegisterClick = 1;
    int left = 0;
    // Assigning the list replaces the handlers already there, so these clicks are counted without
    // playing on the field.
    clicks.LeftclickEvent = {[&] { ++left; }};
    clicks.OnPointerDown(PointerButton::Left, {10, 10});
    clicks.OnPointerUp(PointerButton::Left, {11, 10});
    EXPECT_EQ(left, 0);
    clicks.OnPointerDown(PointerButton::Left, {10, 10});
    clicks.OnPointerUp(PointerButton::Left, {10.9f, 10});
    EXPECT_EQ(left, 1);
    clicks.OnPointerUp(PointerButton::Middle, {10, 10});
    EXPECT_EQ(left, 1);
}

TEST_F(PlayerControllerTest, TheWheelAndTheDigitKeysChooseTheTool) {
    w.player().ChangeTool(3);
    // The wheel wraps round: -1 steps forward from slot 3 to 0, and +1 steps back from 0 to 3.
    w.engine.input().scroll = -1;
    w.engine.Step(0.016);
    EXPECT_EQ(w.player().curTool, Tool::Hoe);
    w.engine.input().scroll = 1;
    w.engine.Step(0.016);
    EXPECT_EQ(w.player().curTool, Tool::Collect);
    w.engine.input().PressKey(Key::Digit3);
    w.engine.Step(0.016);
    EXPECT_EQ(w.player().curTool, Tool::SeedBag);
    EXPECT_EQ(hud().hoverSlot, 2);
}

TEST_F(PlayerControllerTest, TheSpaceBarEndsTheDayExceptInRealTimeAndDuringAnAction) {
    // Returns how many days one key press ended. The frame starts the day's end, which runs on
    // over later frames, so the loop waits for the lock to open and for lastDay to finish. The
    // energy is lowered to 2 first so that a refill can be seen.
    auto press = [&] {
        const int before = TimeManager::instance->day;
        w.player().SetEnergy(2, false);
        w.engine.input().PressKey(Key::Space);
        w.engine.Step(0.016);
        w.loop.RunUntil([] { return PlayerController::canInteract && TimeManager::instance->lastDay.Done(); });
        return TimeManager::instance->day - before;
    };
    EXPECT_EQ(press(), 1);
    EXPECT_EQ(w.player().curEnergy, w.player().maxEnergy);
    GameModeManager::instance->GameMode = GameMode::RealTime;
    EXPECT_EQ(press(), 0);
    GameModeManager::instance->GameMode = GameMode::Training;
    PlayerController::canInteract = false;
    // The press helper is not used here: it waits for canInteract, which this test holds shut. One
    // frame is enough to show that the key is ignored, and the day stays at the 1 reached by the
    // first press.
    w.engine.input().PressKey(Key::Space);
    w.engine.Step(0.016);
    EXPECT_EQ(TimeManager::instance->day, 1);
    PlayerController::canInteract = true;
}

TEST_F(PlayerControllerTest, InfiniteEnergyRefillsAfterEveryPayment) {
    GameModeManager::instance->InfiniteEnergy = true;
    w.player().SetEnergy(0, false);
    w.player().LoseOneEnergy();
    EXPECT_EQ(w.player().curEnergy, w.player().maxEnergy);
    EXPECT_EQ(hud().charge, w.player().maxEnergy);
}

TEST_F(PlayerControllerTest, ShowTileTypeLogsTheClickedCell) {
    GameModeManager::instance->ShowTileType = true;
    C(0, 1).type = TileType::Soil;
    w.log().Clear();
    w.ClickCell(0, 1);
    EXPECT_TRUE(w.log().Contains("(0, 1, 0)   Soil"));
}

TEST_F(PlayerControllerTest, TheArrowKeysMoveACursorThatEnterWorksOnAndThePointerTakesBack) {
    w.Fill(TileType::Sand);
    w.PointAt(0, 0);
    w.engine.Step(0.016);
    auto press = [&](Key key, bool shift = false) {
        w.engine.input().shift = shift;
        w.engine.input().PressKey(key);
        w.engine.Step(0.016);
        w.engine.input().shift = false;
    };
    // The steps form a loop: (0, 0) to (1, 0), (1, 1), (1, 2), (0, 2), (0, 1) and back to (0, 0).
    // The pointer rests at (0, 0) all the while, and that alone does not take the cursor back.
    struct Move {
        Key key;
        Vector3Int to;
    };
    // Up and down zigzag between the rows' neighbours; y grows upward.
    const Move moves[] = {{Key::Right, {1, 0, 0}}, {Key::Up, {1, 1, 0}},   {Key::Up, {1, 2, 0}},
                          {Key::Left, {0, 2, 0}},  {Key::Down, {0, 1, 0}}, {Key::Down, {0, 0, 0}}};
    for (const Move& m : moves) {
        press(m.key);
        EXPECT_EQ(w.field->Playercoord, m.to);
        EXPECT_TRUE(w.field->keyboardCursor);
    }
    // The cursor is drawn on its own layer, the old mark taken away.
    const IHexTileLayer& marks = Marks();
    EXPECT_EQ(marks.GetTile({0, 0, 0}), "fx/cursor");
    EXPECT_EQ(marks.GetTile({1, 0, 0}), "");
    press(Key::Right);
    w.player().ChangeTool(0);
    press(Key::Enter);
    // Enter starts an action that spreads over frames. The cell is read once the lock is open and
    // no routine of the player is running.
    ASSERT_TRUE(w.loop.RunUntil(
        [] { return PlayerController::canInteract && PlayerController::instance->RunningRoutines() == 0; }));
    EXPECT_EQ(C(1, 0).type, TileType::Soil) << "Enter hoes the cursor's cell";
    EXPECT_EQ(C(0, 0).type, TileType::Sand);
    C(1, 0).type = TileType::Tomato_3;
    const int crops = w.inventory().AllCropsCollected;
    press(Key::Enter, true);
    ASSERT_TRUE(w.loop.RunUntil(
        [] { return PlayerController::canInteract && PlayerController::instance->RunningRoutines() == 0; }));
    EXPECT_GT(w.inventory().AllCropsCollected, crops) << "Shift+Enter harvests";
    EXPECT_EQ(w.player().curTool, Tool::Hoe) << "and leaves the hand tool as it was";
    // A step off the field is refused; the pointer moving takes the cell back.
    for (int i = 0; i < 30; ++i) press(Key::Right);
    EXPECT_NE(w.field->GetPlayerTile(), nullptr);
    // Set to the screen position of cell (-2, 3). A changed pointer position is what ends the
    // keyboard cursor, so the next frame moves the mark there and swaps its graphic from fx/cursor
    // to fx/pointer.
    w.engine.input().pointer =
        w.engine.mainCamera.WorldToScreen(w.field->MainTilemap->geometry().CellToWorld({-2, 3, 0}));
    w.engine.Step(0.016);
    EXPECT_FALSE(w.field->keyboardCursor);
    EXPECT_EQ(w.field->Playercoord, (Vector3Int{-2, 3, 0}));
    EXPECT_EQ(Marks().GetTile({-2, 3, 0}), "fx/pointer");
    EXPECT_EQ(Marks().GetTile({0, 0, 0}), "");
}

}  // namespace
}  // namespace sotka
