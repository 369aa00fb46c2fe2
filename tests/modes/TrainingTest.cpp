// The tutorial of the training scene: its steps, the three triggers of play,
// the skip routine and the start check, on the shipped training scene.

#include <gtest/gtest.h>

#include "TestWorld.h"
#include "calendar/TimeManager.h"
#include "economy/InventoryManager.h"
#include "modes/TrainingManager.h"
#include "persistence/SaveLoadManager.h"
#include "player/PlayerController.h"
#include "ui/HudView.h"

namespace sotka {
namespace {

// Drives the training scene frame by frame and checks how its tutorial moves on: by the cards'
// buttons, by three conditions of play, by the timed skip and by the end of the month. SetUp loads
// the scene and steps the engine once with zero time, so a fixture test begins after the first
// frame has run. The tests then write to the game's singletons directly (battery, day, seeds) and
// call Frame, since a condition takes effect only when a frame looks at it. Results are read from
// curStep and from the shown flags of the cards.
class TrainingTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterGameScenes(engine, GameDataRoot());
        // A fatal failure here ends SetUp and keeps the test body from running, so no test goes on
        // without a scene.
        ASSERT_TRUE(engine.LoadScene(1));
        engine.Step(0);
        ASSERT_NE(TrainingManager::instance, nullptr);
    }
    TrainingManager& training() { return *TrainingManager::instance; }
    void Frame() { engine.Step(1.0 / 60.0); }
    int Steps() { return static_cast<int>(training().steps.size()); }
    // Cards are indexed by step number, so step has to lie between 0 and Steps() - 1.
    bool CardShown(int step) { return training().cards[static_cast<std::size_t>(step)]->shown; }
    Button* HudButton(const char* name) {
        return engine.activeScene()->Find("HUD")->GetComponent<Canvas>()->root.FindAs<Button>(name);
    }

    // The order of these members matters: data is built before the engine and destroyed after it,
    // and loop needs a finished engine.
    test::TempDataDir data;
    Engine engine;
    VirtualLoop loop{engine};
};

TEST(TrainingStepTest, BeginShowsThenHidesSoATargetInBothListsEndsHidden) {
    Widget a, b, both;
    Step step;
    step.toActivate = {{&a}, {&both}};
    step.toDeactivate = {{&b}, {&both}};
    step.Init();
    EXPECT_FALSE(a.shown);
    EXPECT_FALSE(both.shown);
    EXPECT_TRUE(b.shown);  // Init touches only what the step shows
    // Begin works through toActivate first and toDeactivate second, so both goes from hidden to
    // shown to hidden. The opposite order would leave it shown.
    step.Begin();
    EXPECT_TRUE(a.shown);
    EXPECT_FALSE(b.shown);
    EXPECT_FALSE(both.shown);
}

TEST_F(TrainingTest, FirstFrameBeginsStepZeroWithOnlyItsCardShown) {
    EXPECT_EQ(training().curStep, 0);
    ASSERT_GE(Steps(), 8);
    EXPECT_TRUE(CardShown(0));
    for (int i = 1; i < Steps(); ++i) EXPECT_FALSE(CardShown(i)) << i;
    EXPECT_TRUE(training().skipButton->shown);
}

TEST_F(TrainingTest, NextButtonsWalkTheCardsAndHighlightTheNamedHudButtons) {
    Button* hoe = HudButton("Hoe");
    ASSERT_NE(hoe, nullptr);
    ASSERT_TRUE(training().cards[0]->FindAs<Button>("Next")->Click());
    EXPECT_EQ(training().curStep, 1);
    EXPECT_FALSE(CardShown(0));
    EXPECT_TRUE(CardShown(1));
    Frame();  // the HUD redraws its buttons; the highlight stays
    EXPECT_TRUE(hoe->selected);
    // The watering can's step: its slot is highlighted, and the hoe's slot
    // goes back to what the HUD shows, the hand tool's frame.
    Button* can = HudButton("Watercan");
    ASSERT_NE(can, nullptr);
    training().NextStep();
    Frame();
    Frame();
    EXPECT_TRUE(can->selected);
    EXPECT_TRUE(hoe->selected);  // the hoe is in the hand
    // With another tool in the hand the HUD has no reason of its own to frame the hoe. Without
    // this change the hoe would still be framed at step 3, as it was at step 2.
    PlayerController::instance->ChangeTool(3);
    training().NextStep();
    Frame();
    Frame();
    EXPECT_FALSE(can->selected);
    EXPECT_FALSE(hoe->selected);
    EXPECT_TRUE(HudButton("Collect")->selected);
}

TEST_F(TrainingTest, NextStepAtTheLastStepChangesNothing) {
    while (training().curStep + 1 < Steps()) training().NextStep();
    const int last = training().curStep;
    // The loop stopped at Steps() - 1, for example 7 of 8 steps. Going further would give an index
    // that has no card.
    training().NextStep();
    EXPECT_EQ(training().curStep, last);
    EXPECT_TRUE(CardShown(last));
}

TEST_F(TrainingTest, EmptyBatteryBeginsTheNextStepExactlyOnce) {
    PlayerController& player = *PlayerController::instance;
    player.SetEnergy(0, false);
    Frame();
    EXPECT_EQ(training().curStep, 1);
    EXPECT_TRUE(training().isBatteriEmpted);
    // Refilling and emptying the battery meets the condition a second time. The flag set by the
    // first time keeps curStep at 1.
    player.RestoreEnergy();
    Frame();
    player.SetEnergy(0, false);
    Frame();
    Frame();
    EXPECT_EQ(training().curStep, 1);
}

TEST_F(TrainingTest, SecondDayTriggerNeedsTheDayIndexToBeExactlyOne) {
    TimeManager& time = *TimeManager::instance;
    time.day = 2;  // passed from 0 to 2 between two frames
    Frame();
    EXPECT_EQ(training().curStep, 0);
    EXPECT_FALSE(training().isNextDayBegan);
    time.day = 1;
    Frame();
    EXPECT_EQ(training().curStep, 1);
    // Day 1 is left and reached again, so the condition holds anew, yet the step must not move
    // twice.
    time.day = 0;
    Frame();
    time.day = 1;
    Frame();
    EXPECT_EQ(training().curStep, 1);
}

TEST_F(TrainingTest, FirstSeedsFireOnTheFrameTheyAreSeenAndOnlyOnce) {
    InventoryManager& inv = *InventoryManager::instance;
    Frame();
    EXPECT_EQ(training().curStep, 0);
    inv.seedsInventory[CropsType::Eggplant] = 1;
    Frame();
    EXPECT_EQ(training().curStep, 1);
    EXPECT_TRUE(training().isSeedBought);
    inv.seedsInventory[CropsType::Eggplant] = 0;
    Frame();
    // The trigger is not kept per crop: after the eggplant seeds are gone, the first tomato seeds
    // do not fire it again.
    inv.seedsInventory[CropsType::Tomato] = 3;
    Frame();
    EXPECT_EQ(training().curStep, 1);
}

TEST_F(TrainingTest, SkipWithFiveStepsLeftTakesFiveSecondsAndBeginsThemAll) {
    while (training().curStep < Steps() - 5) training().NextStep();
    const int from = training().curStep;
    const double start = engine.Time();
    // With 8 steps, from is 3: cards 3 to 7 begin at seconds 0 to 4, and the routine ends one
    // second after the last, at 5.
    training().SkipTraining();
    EXPECT_FALSE(training().skipButton->shown);
    loop.RunFor(2.5);  // begun at 0, 1 and 2 seconds
    EXPECT_TRUE(CardShown(from + 2));
    EXPECT_FALSE(CardShown(from + 3));
    ASSERT_TRUE(loop.RunUntil([&] { return !training().skipping; }));
    EXPECT_NEAR(engine.Time() - start, 5.0, 1e-6);
    EXPECT_TRUE(CardShown(Steps() - 1));
    // The step that was current stays current: a trigger goes on from it.
    EXPECT_EQ(training().curStep, from);
}

TEST_F(TrainingTest, TrainingSavedPastItsFirstDayIsDeletedAndStartsAgain) {
    TimeManager::instance->AddDay();
    // AddDay goes on over several frames, so the save waits until its routine is done and the
    // player may act again.
    ASSERT_TRUE(loop.RunUntil([] { return TimeManager::instance->lastDay.Done() && PlayerController::canInteract; }));
    ASSERT_TRUE(SaveLoadManager::instance->SaveGame());
    ASSERT_TRUE(engine.LoadScene(1));
    engine.Step(0);  // restores day 1, finds it past the first day, reloads
    Frame();
    ASSERT_NE(TimeManager::instance, nullptr);
    EXPECT_EQ(TimeManager::instance->day, 0);
    EXPECT_EQ(TrainingManager::instance->curStep, 0);
    // The file is read back too: it was written on day 1, so a currentDay of 0 shows that the
    // stored game was replaced and not just the one in memory.
    const auto saved = GameSaveProfile::LoadJson(SaveLoadManager::filepath, engine.log());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->currentDay, 0);
}

TEST_F(TrainingTest, TrainingMonthEndShowsTheResultsInsteadOfTheMonthSummary) {
    TimeManager::instance->SkipToEndMonth();
    Frame();
    auto* hud = engine.activeScene()->Find("HUD")->GetComponent<HudView>();
    EXPECT_FALSE(hud->summaryPanel->shown);
    auto* panel = engine.activeScene()->Find("Training")->GetComponent<Canvas>()->root.Find("EndTrainingPanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->shown);
    // The tutorial is over: nothing of it stands over the results.
    for (int i = 0; i < Steps(); ++i) EXPECT_FALSE(CardShown(i)) << i;
    EXPECT_FALSE(training().skipButton->shown);
    training().NextStep();
    // The index is read after the call, so the check holds whether or not NextStep moved curStep.
    EXPECT_FALSE(CardShown(training().curStep));
}

}  // namespace
}  // namespace sotka
