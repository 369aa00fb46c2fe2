// The HUD's widgets follow the game and their buttons drive it.

#include <gtest/gtest.h>

#include "TestWorld.h"
#include "calendar/TimeManager.h"
#include "catalogue/CatalogueTables.h"
#include "modes/GameModeManager.h"
#include "ui/HudView.h"
#include "ui/UIScript.h"

namespace sotka {
namespace {

using test::TestWorld;

class HudViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = UIScript::instance->gameObject().GetComponent<HudView>();
        ASSERT_NE(view, nullptr);
        w.engine.Step(0.016);
    }
    TestWorld w;
    HudView* view = nullptr;
};

TEST_F(HudViewTest, TheTopBarAndTheFastPanelShowTheState) {
    w.player().SetEnergy(3, false);
    w.inventory().AddCoins(5);
    w.player().ChangeTool(1);
    w.engine.Step(0.016);
    EXPECT_EQ(view->batteryText->text, "Энергия: 3/" + std::to_string(w.player().maxEnergy));
    EXPECT_EQ(view->coinsText->text, "Монеты: " + std::to_string(w.inventory().coins));
    EXPECT_EQ(view->slots[1]->label.rfind("▶ ", 0), 0u);
    EXPECT_TRUE(view->slots[3]->Click());
    EXPECT_EQ(w.player().curTool, PlayerController::Tool::Collect);
}

TEST_F(HudViewTest, TheBatteryShowsOneChargePerUnitAndBlinksRedWhenEmpty) {
    w.player().SetEnergy(4, false);
    w.engine.Step(0.016);
    ASSERT_EQ(view->chargeImages.size(), static_cast<std::size_t>(w.player().maxEnergy));
    int shown = 0;
    for (Image* c : view->chargeImages) shown += c->shown;
    EXPECT_EQ(shown, 4);
    w.player().SetEnergy(0, false);
    EXPECT_FALSE(w.player().HasEnergy());
    w.engine.Step(0.016);
    EXPECT_TRUE(view->chargeImages[0]->shown);
    EXPECT_EQ(view->chargeImages[0]->sprite, "hud/charge_red");
}

TEST_F(HudViewTest, TheMonthSummaryListsTheHarvestAndLetsItFall) {
    MonthSummary summary;
    summary.cropsQueue = {CropsType::Tomato, CropsType::Tomato, CropsType::Corn};
    summary.allCrops = 3;
    view->ShowMonthSummary(summary);
    ASSERT_TRUE(view->summaryPanel->shown);
    EXPECT_NE(view->summaryText->text.find("Томат: 2"), std::string::npos);
    std::vector<float> before;
    for (const auto& c : view->summaryPanel->children())
        if (c->name == "Falling") before.push_back(c->position.y);
    ASSERT_EQ(before.size(), 3u);
    w.engine.Step(0.1);
    std::size_t moved = 0, i = 0;
    for (const auto& c : view->summaryPanel->children())
        if (c->name == "Falling") moved += c->position.y != before[i++];
    EXPECT_EQ(moved, 3u);
}

TEST_F(HudViewTest, TheBackpackListsSeedsAndAPickFillsTheSeedBag) {
    w.inventory().seedsInventory[CropsType::Corn] = 4;
    w.inventory().seedsInventory[CropsType::Onion] = 2;
    w.inventory().UpdateInventoryUI();
    ASSERT_TRUE(view->backpackButton->Click());
    w.engine.Step(0.016);
    ASSERT_TRUE(view->backpackPanel->shown);
    ASSERT_EQ(view->backpackGrid->children().size(), 2u);
    EXPECT_EQ(view->backpackGrid->columns, 2);
    auto* onion = dynamic_cast<Button*>(view->backpackGrid->children()[1].get());
    ASSERT_NE(onion, nullptr);
    EXPECT_TRUE(onion->Click());
    w.engine.Step(0.016);
    EXPECT_EQ(w.player().seedBagCrop, CropsType::Onion);
    EXPECT_EQ(w.player().curTool, PlayerController::Tool::SeedBag);
    EXPECT_FALSE(view->backpackPanel->shown);
}

TEST_F(HudViewTest, TheBigCalendarHasBlankCellsAndHidesTheComingWeather) {
    TimeManager& time = *TimeManager::instance;
    view->OpenCloseCalendar();
    w.engine.Step(0.016);
    const int blanks = time.SkipDaysAmount > 0 ? time.SkipDaysAmount : 0;
    ASSERT_EQ(view->calendarGrid->children().size(), static_cast<std::size_t>(blanks + time.MaxDays));
    int unknown = 0;
    for (int d = time.day; d < time.MaxDays; ++d) {
        const HappeningType h = time.daysHappenings[static_cast<std::size_t>(d)];
        if (h == HappeningType::None || h == HappeningType::Marketplace) continue;
        auto& cell = *view->calendarGrid->children()[static_cast<std::size_t>(blanks + d)];
        auto* mark = cell.FindAs<Image>("Event");
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->sprite, WeatherTable::WeatherByType(HappeningType::Unknown)->DaySprite);
        ++unknown;
    }
    EXPECT_GT(unknown, 0);
    // Escape closes the calendar.
    w.engine.input().PressKey(Key::Escape);
    w.engine.Step(0.016);
    EXPECT_FALSE(view->calendarPanel->shown);
}

TEST_F(HudViewTest, TheEndDayButtonAddsADayOrExplainsRealTime) {
    const int day = TimeManager::instance->day;
    ASSERT_TRUE(view->endDayButton->Click());
    ASSERT_TRUE(w.loop.RunUntil([] { return TimeManager::instance->lastDay.Done() && PlayerController::canInteract; }));
    EXPECT_EQ(TimeManager::instance->day, (day + 1) % TimeManager::instance->MaxDays);
    GameModeManager::instance->GameMode = GameMode::RealTime;
    ASSERT_TRUE(view->endDayButton->Click());
    EXPECT_TRUE(view->timeHintPanel->shown);
}

}  // namespace
}  // namespace sotka
