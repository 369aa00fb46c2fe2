// The HUD's widgets follow the game and their buttons drive it.

#include <gtest/gtest.h>
#include <optional>

#include "TestWorld.h"
#include "calendar/TimeManager.h"
#include "catalogue/CatalogueTables.h"
#include "economy/SeedShopScript.h"
#include "economy/ToolShopPanel.h"
#include "modes/GameModeManager.h"
#include "tiles/CellInfo.h"
#include "ui/HudView.h"
#include "ui/UIScript.h"

namespace sotka {
namespace {

using test::TestWorld;

// Plays the HUD against a complete game world and reads its widgets back. A test changes the
// game's state or clicks a widget, steps the engine by a 16 ms frame where the view has to catch
// up, and then looks at texts, sprites and visibility. The fixture finds the view on the object
// that carries UIScript and steps once, so a test starts from widgets that have already been
// refreshed. The game is reached through the world's helpers and through the singletons, and both
// lead to the same state.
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
    // The expected text uses the live coin count because AddCoins adds to whatever the world
    // starts with. The maximum energy above is read from the player for the same reason.
    EXPECT_EQ(view->coinsText->text, "Монеты: " + std::to_string(w.inventory().coins));
    // The chosen tool stands out by its frame and shows its picture, not a mark in its text.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(view->slots[static_cast<std::size_t>(i)]->selected, i == 1) << i;
        EXPECT_EQ(view->slots[static_cast<std::size_t>(i)]->label.find("▶"), std::string::npos);
        EXPECT_FALSE(view->slots[static_cast<std::size_t>(i)]->sprite.empty()) << i;
        EXPECT_FALSE(view->slots[static_cast<std::size_t>(i)]->hint.empty()) << i;
    }
    EXPECT_EQ(view->slots[1]->sprite, "hud/watercan");
    // No frame is stepped between this click and the next check, so the slot must change the
    // player's tool at once.
    EXPECT_TRUE(view->slots[3]->Click());
    EXPECT_EQ(w.player().curTool, PlayerController::Tool::Collect);
    // The bars stay on their edges and keep the field out from under them.
    for (Panel* bar : {view->topBar, view->fastPanel, view->sideButtons}) EXPECT_TRUE(bar->reservesEdge) << bar->name;
    EXPECT_EQ(view->fastPanel->anchor, Anchor::Bottom);
    EXPECT_EQ(view->sideButtons->anchor, Anchor::Right);
}

TEST_F(HudViewTest, WorkingBuffToolsShowTheirOwnPicturesOnTheirSlots) {
    // The tool counts are written straight into the map, so UpdateToolsImages has to be called
    // before the slots can follow. The double hoe belongs to slot 0 and the Weatherometr to slot
    // 4; slot 1 serves as the one that must not change.
    w.inventory().toolsInventory[ToolType::Doublehoe] = 2;
    w.inventory().toolsInventory[ToolType::Weatherometr] = 2;
    UIScript::instance->UpdateToolsImages();
    w.engine.Step(0.016);
    EXPECT_EQ(view->slots[0]->sprite, ToolsTable::ToolByType(ToolType::Doublehoe)->buffedIcon);
    EXPECT_EQ(view->slots[4]->sprite, ToolsTable::ToolByType(ToolType::Weatherometr)->buffedIcon);
    EXPECT_EQ(view->slots[0]->label.find("★"), std::string::npos);
    EXPECT_EQ(view->slots[1]->sprite, "hud/watercan");
}

TEST_F(HudViewTest, TheHudsButtonsClick) {
    // This first call throws away the sounds recorded so far, so the comparison below sees those
    // of the two clicks alone.
    w.Effects();
    EXPECT_TRUE(view->backpackButton->Click());
    EXPECT_TRUE(view->slots[2]->Click());
    EXPECT_EQ(w.Effects(), (std::vector<Sounds>{Sounds::Button, Sounds::Button}));
}

TEST_F(HudViewTest, NothingIsRewrittenWhileNothingChanges) {
    // One more frame lets pending changes settle before the write counter is taken as the
    // baseline.
    w.engine.Step(0.016);
    const int writes = view->widgetWrites;
    for (int i = 0; i < 200; ++i) w.engine.Step(0.016);
    EXPECT_EQ(view->widgetWrites, writes);
    w.inventory().AddCoins(3);
    w.engine.Step(0.016);
    // The counter must also move when something does change; otherwise a counter stuck at its
    // value would pass the check above.
    EXPECT_GT(view->widgetWrites, writes);
}

TEST_F(HudViewTest, TheBatteryShowsOneChargePerUnitAndBlinksRedWhenEmpty) {
    w.player().SetEnergy(4, false);
    w.engine.Step(0.016);
    // There is one image per unit of the maximum, not per unit left. Energy decides how many are
    // shown, so 4 units leave the others hidden.
    ASSERT_EQ(view->chargeImages.size(), static_cast<std::size_t>(w.player().maxEnergy));
    int shown = 0;
    for (Image* c : view->chargeImages) shown += c->shown;
    EXPECT_EQ(shown, 4);
    w.player().SetEnergy(0, false);
    EXPECT_FALSE(w.player().HasEnergy());
    w.engine.Step(0.016);
    // At zero energy one charge remains visible, with the red sprite. It is read on the first
    // frame after the change, before a blink can hide it again.
    EXPECT_TRUE(view->chargeImages[0]->shown);
    EXPECT_EQ(view->chargeImages[0]->sprite, "hud/charge_red");
}

// Collects the vegetables dropped so far, in the order of the box's children, which the month
// summary test takes as the order of dropping. The pointers are borrowed from the box and end with
// its children.
std::vector<const Widget*> Dropped(const HudView& view) {
    std::vector<const Widget*> out;
    for (const auto& c : view.Walls->children())
        if (c->name == "Falling") out.push_back(c.get());
    return out;
}

TEST_F(HudViewTest, TheMonthSummarySaysItsTwoLinesAndDropsOneVegetablePerCrop) {
    MonthSummary summary;
    // The queue has one entry per vegetable, so the two tomatoes count twice and the month's line
    // says 3. The overall figure of 17 is taken from the summary as given, not worked out from the
    // queue.
    summary.cropsQueue = {CropsType::Tomato, CropsType::Tomato, CropsType::Corn};
    summary.allCrops = 17;
    view->ShowMonthSummary(summary);
    ASSERT_TRUE(view->summaryPanel->shown);
    EXPECT_EQ(view->MonthCropsCollectedText->text, "За этот месяц вы вырастили 3 овощей");
    EXPECT_EQ(view->AllCropsCollectedText->text, "Всего  17 овощей");
    // One at a time, in harvest order, from the segment between the corners.
    EXPECT_EQ(Dropped(*view).size(), 1u);
    // The remaining vegetables come with time, so the loop runs until three exist. The third must
    // then be the corn, the last entry of the queue.
    ASSERT_TRUE(w.loop.RunUntil([&] { return Dropped(*view).size() == 3u; }));
    const auto dropped = Dropped(*view);
    const auto* corn = dynamic_cast<const Image*>(dropped[2]);
    ASSERT_NE(corn, nullptr);
    EXPECT_EQ(corn->sprite, CropsTable::CropByType(CropsType::Corn)->VegSprite);
    for (const Widget* d : dropped) {
        const auto* veg = dynamic_cast<const Image*>(d);
        EXPECT_GE(veg->rotation, 0);
        EXPECT_LT(veg->rotation, 360);
        // The random place is bounded by the two corners, ends included, while the rotation above
        // may be 0 but must stay under 360.
        EXPECT_GE(veg->position.x, view->Lcorner.x);
        EXPECT_LE(veg->position.x, view->Rcorner.x);
    }
    const float y = corn->position.y;
    w.engine.Step(0.1);
    // The vertical coordinate grows downwards, so falling means a larger y.
    EXPECT_GT(corn->position.y, y) << "the vegetables fall";
    // Ten seconds are enough for the corn to land. Its lower edge, position plus height, may then
    // touch the floor of the box but not pass it.
    for (int i = 0; i < 100; ++i) w.engine.Step(0.1);
    EXPECT_LE(corn->position.y + corn->size.y, view->Walls->size.y) << "and land in the box";

    // A new summary has to clear the vegetables of the previous one. The earlier pointers are not
    // read again after this call, and the second that follows shows that an empty queue drops
    // nothing.
    view->ShowMonthSummary(MonthSummary{});
    EXPECT_EQ(view->MonthCropsCollectedText->text, "За этот месяц вы вырастили 0 овощей");
    w.engine.Step(1);
    EXPECT_TRUE(Dropped(*view).empty());
}

TEST_F(HudViewTest, TheBackpackListsSeedsAndAPickFillsTheSeedBag) {
    w.inventory().seedsInventory[CropsType::Corn] = 4;
    w.inventory().seedsInventory[CropsType::Onion] = 2;
    w.inventory().UpdateInventoryUI();
    ASSERT_TRUE(view->backpackButton->Click());
    w.engine.Step(0.016);
    ASSERT_TRUE(view->backpackPanel->shown);
    // The grid has one entry per kind of seed, however many there are: 4 corn and 2 onion seeds
    // make two buttons.
    ASSERT_EQ(view->backpackGrid->children().size(), 2u);
    EXPECT_EQ(view->backpackGrid->columns, 2);
    auto* onion = dynamic_cast<Button*>(view->backpackGrid->children()[1].get());
    ASSERT_NE(onion, nullptr);
    // One click must do three things: put the onion in the seed bag, make the seed bag the current
    // tool and close the backpack.
    EXPECT_TRUE(onion->Click());
    w.engine.Step(0.016);
    EXPECT_EQ(w.player().seedBagCrop, CropsType::Onion);
    EXPECT_EQ(w.player().curTool, PlayerController::Tool::SeedBag);
    EXPECT_FALSE(view->backpackPanel->shown);
}

// Finds the event picture of a day, counted from zero, or null when the day has none. The grid
// begins with blank cells for the skipped days, so with a SkipDaysAmount of 3, day 10 is child 13.
// A negative amount counts as no blanks.
const Image* EventMark(const HudView& view, int day) {
    const TimeManager& time = *TimeManager::instance;
    const int blanks = time.SkipDaysAmount > 0 ? time.SkipDaysAmount : 0;
    return view.calendarGrid->children()[static_cast<std::size_t>(blanks + day)]->FindAs<Image>("Event");
}

TEST_F(HudViewTest, TheBigCalendarShowsOnlyWhatTheForecastAllowsPastDaysIncluded) {
    TimeManager& time = *TimeManager::instance;
    time.day = 10;
    // The month is emptied first, so the days not set below are plain ones.
    std::fill(time.daysHappenings.begin(), time.daysHappenings.end(), HappeningType::None);
    time.daysHappenings[2] = HappeningType::Rain;         // a past weather day
    time.daysHappenings[6] = HappeningType::Marketplace;  // a past market day
    time.daysHappenings[10] = HappeningType::Love;        // today, the love day
    time.daysHappenings[14] = HappeningType::Wind;
    // The days were written directly into the array, so the time panel, if there is one, is built
    // again from it.
    if (TimePanel::instance) TimePanel::instance->CreateDays(time.daysHappenings, time.SkipDaysAmount);
    const Sprite unknown = WeatherTable::WeatherByType(HappeningType::Unknown)->DaySprite;
    auto sprite = [](HappeningType h) { return WeatherTable::WeatherByType(h)->DaySprite; };
    struct Case {
        int day;
        bool forecast;
        std::optional<Sprite> shown;  // none: no picture, a plain day
    };
    // Without the forecast a weather day shows the unknown picture even when it is past, a market
    // day shows its own, and the love day looks like a plain day. With it, the real pictures
    // appear. Day 3 has no event and stays bare.
    const Case cases[] = {
        {2, false, unknown},
        {6, false, sprite(HappeningType::Marketplace)},
        {10, false, std::nullopt},
        {14, false, unknown},
        {3, false, std::nullopt},
        {2, true, sprite(HappeningType::Rain)},
        {10, true, sprite(HappeningType::Love)},
        {14, true, sprite(HappeningType::Wind)},
    };
    // The pass without a forecast must come first, because the Weatherometr given for the second
    // one stays in the inventory.
    for (bool forecast : {false, true}) {
        if (forecast) w.inventory().toolsInventory[ToolType::Weatherometr] = 3;
        view->OpenCloseCalendar();
        ASSERT_TRUE(view->calendarPanel->shown);
        // The word is cut to its stem so that its case endings are caught too; the next check
        // covers the lower-case spelling.
        EXPECT_EQ(view->calendarTitle->text.find("Любв"), std::string::npos) << "the title names no event";
        EXPECT_EQ(view->calendarTitle->text.find("любв"), std::string::npos);
        for (const Case& c : cases) {
            if (c.forecast != forecast) continue;
            const Image* mark = EventMark(*view, c.day);
            // Both directions are checked: a picture where none belongs fails as much as a missing
            // one. Past this line a null mark means that null was expected.
            ASSERT_EQ(mark != nullptr, c.shown.has_value()) << "day " << c.day << " forecast " << forecast;
            if (mark) {
                EXPECT_EQ(mark->sprite, *c.shown) << "day " << c.day;
            }
        }
        // Days that are over carry the finished mark, and their pictures fade.
        const TimeManager& t = time;
        const int blanks = t.SkipDaysAmount > 0 ? t.SkipDaysAmount : 0;
        auto& past = *view->calendarGrid->children()[static_cast<std::size_t>(blanks + 2)];
        EXPECT_NE(past.Find("Finished"), nullptr);
        EXPECT_EQ(EventMark(*view, 2)->color.a, 0.5f);
        // Day 10 is today, so it isn't over yet and must not carry the finished mark.
        EXPECT_EQ(view->calendarGrid->children()[static_cast<std::size_t>(blanks + 10)]->Find("Finished"), nullptr);
        EXPECT_FALSE(view->calendarGrid->children()[static_cast<std::size_t>(blanks + 14)]->hint.empty());
        // The calendar has to be closed before the next pass, which calls OpenCloseCalendar again
        // and expects it to open.
        w.engine.input().PressKey(Key::Escape);
        w.engine.Step(0.016);
        EXPECT_FALSE(view->calendarPanel->shown);
    }
}

TEST_F(HudViewTest, OpeningAPanelClosesThePanelsItWouldCover) {
    ASSERT_TRUE(view->backpackButton->Click());
    w.engine.Step(0.016);
    ASSERT_TRUE(view->backpackPanel->shown);
    ASSERT_TRUE(view->seedShopButton->Click());
    w.engine.Step(0.016);
    EXPECT_TRUE(SeedShopScript::instance->IsOpen());
    EXPECT_FALSE(view->backpackPanel->shown);
    // Slot 4 opens the calendar. The test goes round from backpack to shop to calendar and back to
    // the backpack, so each panel is seen both pushing another out and being pushed out.
    view->slots[4]->Click();
    w.engine.Step(0.016);
    EXPECT_TRUE(view->calendarPanel->shown);
    EXPECT_FALSE(SeedShopScript::instance->IsOpen());
    ASSERT_TRUE(view->backpackButton->Click());
    w.engine.Step(0.016);
    EXPECT_TRUE(view->backpackPanel->shown);
    EXPECT_FALSE(view->calendarPanel->shown);
}

TEST_F(HudViewTest, TheEndDayButtonAddsADayOrExplainsRealTimeInAHintWithItsOwnClose) {
    const int day = TimeManager::instance->day;
    // Pressed while an action runs: nothing, and the toast says why.
    PlayerController::canInteract = false;
    ASSERT_TRUE(view->endDayButton->Click());
    PlayerController::canInteract = true;
    EXPECT_EQ(UIScript::instance->hud.toast, refusal::kBusy);
    EXPECT_EQ(TimeManager::instance->day, day);
    ASSERT_TRUE(view->endDayButton->Click());
    // The end of a day runs over several frames. Waiting for both the routine and the interaction
    // flag keeps the next press from being refused as busy.
    ASSERT_TRUE(w.loop.RunUntil([] { return TimeManager::instance->lastDay.Done() && PlayerController::canInteract; }));
    // The day wraps at the end of the month: with MaxDays at 30, day 29 is followed by day 0.
    EXPECT_EQ(TimeManager::instance->day, (day + 1) % TimeManager::instance->MaxDays);
    GameModeManager::instance->GameMode = GameMode::RealTime;
    ASSERT_TRUE(view->endDayButton->Click());
    EXPECT_TRUE(view->timeHintPanel->shown);
    ASSERT_TRUE(view->timeHintClose->Click());
    EXPECT_FALSE(view->timeHintPanel->shown);
    EXPECT_EQ(view->timeHintClose->label, "Понятно");
    // The hint is opened a second time to show that Escape closes it as well as its own button.
    ASSERT_TRUE(view->endDayButton->Click());
    w.engine.input().PressKey(Key::Escape);
    w.engine.Step(0.016);
    EXPECT_FALSE(view->timeHintPanel->shown);
}

TEST_F(HudViewTest, ARefusedActionSaysWhyInTheToastLineForAWhile) {
    w.Fill(TileType::Rocks);
    w.player().ChangeTool(0);
    w.ClickCell(0, 0);
    w.engine.Step(0.016);
    EXPECT_TRUE(view->toastPanel->shown);
    EXPECT_EQ(view->toastText->text, refusal::kRock);
    // A hundred frames of 0.016 s make 1.6 s, and the next hundred bring it to 3.2 s. The toast
    // must end somewhere between the two.
    for (int i = 0; i < 100; ++i) w.engine.Step(0.016);
    EXPECT_TRUE(view->toastPanel->shown) << "still up after 1.6 s";
    for (int i = 0; i < 100; ++i) w.engine.Step(0.016);
    EXPECT_FALSE(view->toastPanel->shown) << "gone after 2.5 s";
}

TEST_F(HudViewTest, TheHoverCardDescribesTheCellUnderThePointerAndGivesWayToPanels) {
    w.Set(0, 0, TileType::Rocks);
    w.Set(1, 0, TileType::Soil);
    w.PointAt(0, 0);
    w.engine.Step(0.016);
    ASSERT_TRUE(view->cellCard->shown);
    EXPECT_EQ(view->cellCardText->text, DescribeCell(w.Cell(0, 0)));
    const Vec2 pointer = w.engine.input().pointer;
    // The pointer is in window pixels and the card in interface units, hence the division by the
    // scale. The tolerance of 300 makes this a rough check of nearness, not of the exact offset.
    EXPECT_NEAR(view->cellCard->position.x, pointer.x / view->UiScale() + 20, 300);
    w.PointAt(1, 0);
    w.engine.Step(0.016);
    EXPECT_EQ(view->cellCardText->text, DescribeCell(w.Cell(1, 0)));
    w.engine.input().pointerOverUi = true;  // on a bar: no card
    w.engine.Step(0.016);
    EXPECT_FALSE(view->cellCard->shown);
    w.engine.input().pointerOverUi = false;
    w.engine.Step(0.016);
    EXPECT_TRUE(view->cellCard->shown);
    view->slots[4]->Click();  // the calendar
    w.engine.Step(0.016);
    EXPECT_FALSE(view->cellCard->shown);
}

TEST_F(HudViewTest, TheShopsCannotBeUsedBeyondThePurseAndNameTheirPrices) {
    SeedShopScript& seeds = *SeedShopScript::instance;
    w.inventory().coins = 0;
    // Adding nothing still passes through AddCoins, which has to refresh the shop buttons after
    // the purse was written directly. No frame is stepped in this test, so the refresh must happen
    // within the call.
    w.inventory().AddCoins(0);
    for (const SeedOffer& o : seeds.SeedButtons) {
        ASSERT_NE(o.BuyButton, nullptr);
        // With an empty purse a seed that costs nothing can still be bought, so the button's state
        // follows the cost and not the purse alone.
        EXPECT_EQ(o.BuyButton->interactable, CropsTable::CropByType(o.crop)->cost <= 0);
        EXPECT_FALSE(o.root->hint.empty());
    }
    EXPECT_FALSE(seeds.ChangeSeedsButton->interactable);
    EXPECT_NE(seeds.ChangeSeedsButton->label.find(std::to_string(seeds.ChangeCost) + " монет"), std::string::npos);
    // The button is disabled at this point, so its handler is called directly to show that it
    // refuses as well and says why.
    seeds.ChangeSeedsByButton();
    EXPECT_EQ(UIScript::instance->hud.toast, refusal::kNoCoins);
    w.inventory().AddCoins(1000);
    for (const SeedOffer& o : seeds.SeedButtons) EXPECT_TRUE(o.BuyButton->interactable);
    EXPECT_TRUE(seeds.ChangeSeedsButton->interactable);
    ToolShopPanel& tools = *ToolShopPanel::instance;
    EXPECT_NE(tools.ChangeButton->label.find(std::to_string(tools.ChangeToolCost) + " монет"), std::string::npos);
}

}  // namespace
}  // namespace sotka
