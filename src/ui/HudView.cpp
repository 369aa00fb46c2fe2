/*
 * Builds the HUD's widgets once in Awake from the design data, then in Update copies the state of
 * UIScript and the game managers into them. Input runs the other way: button listeners call the
 * managers, and the result comes back through a later Update. Several Sync methods remember in
 * shown_ what they drew last and skip the work when nothing changed. CloseOthers clears away open
 * panels before another one opens. In the month summary a routine adds the vegetables while
 * SyncFalling moves them.
 */
#include "ui/HudView.h"

#include <algorithm>

#include "catalogue/CatalogueTables.h"
#include "economy/BuildingShopPanel.h"
#include "economy/InventoryManager.h"
#include "economy/SeedShopScript.h"
#include "economy/ToolShopPanel.h"
#include "field/SmartTilemap.h"
#include "modes/GameModeManager.h"
#include "persistence/SettingsManager.h"
#include "persistence/SettingsPanel.h"
#include "platform/WidgetLayout.h"
#include "player/PlayerController.h"
#include "services/GPSManager.h"
#include "tiles/CellInfo.h"
#include "tiles/SmartTile.h"
#include "ui/UIScript.h"

namespace sotka {

namespace {

// Gives the slot's key in hud.slotIcons. SyncSlots indexes this with the slot number 0 to 3, so
// the order must stay that of data_.slots.
constexpr ToolUIType kSlotUi[] = {ToolUIType::Hoe, ToolUIType::Watercan, ToolUIType::Seed, ToolUIType::Scythe};
constexpr Color kPastDay{1, 1, 1, 0.5f};
constexpr Color kPlain{1, 1, 1, 1};

std::string CropName(CropsType c) {
    if (CropsTable::instance)
        for (const CropSO& crop : CropsTable::instance->Crops)
            if (crop.type == c) return crop.header;
    // Reached without a table or without a matching record: the label falls back to the enum's
    // name, and to "?" for a value that has none.
    return std::string(EnumName(c).value_or("?"));
}

// Null without a table or without a record for the event, so callers test the result before using
// it. The pointer leads into the table itself.
const WeatherSO* Weather(HappeningType h) {
    if (!WeatherTable::instance) return nullptr;
    for (const WeatherSO& w : WeatherTable::instance->WeathersSO)
        if (w.type == h) return &w;
    return nullptr;
}

template <class T>
T& Place(Widget& parent, const char* name, Anchor anchor, Vec2 at, Vec2 size = {}) {
    T& w = parent.Add<T>(name);
    w.anchor = anchor;
    w.position = at;
    w.size = size;
    return w;
}

// A centred dialog that starts hidden; it appears when some other code sets shown.
Panel& Sheet(Widget& parent, const char* name, Vec2 size) {
    Panel& p = Place<Panel>(parent, name, Anchor::Center, {0, 0}, size);
    p.style = Panel::Style::Sheet;
    p.shown = false;
    return p;
}

// Read without touching the inventory: asking it through IsToolWorking
// would add the tool to the player's tools.
bool Forecast() {
    InventoryManager* inv = InventoryManager::instance;
    if (!inv) return false;
    // A missing entry and a count below one both mean that there is no forecast.
    const std::int32_t* days = inv->toolsInventory.Find(ToolType::Weatherometr);
    return days && *days >= 1;
}

// Without a game mode manager this is false, so the end-day button then acts as in a mode without
// real time.
bool RealTime() { return GameModeManager::instance && GameModeManager::instance->GameMode == GameMode::RealTime; }

}  // namespace

float HudView::UiScale() { return FitUiScale(engine().mainCamera.screenSize, engine().prefs().GetInt("UiScale", 0)); }

// root_ has to be set before this runs. Update tests root_ but not the widget pointers made by
// Build, and the Sync methods use most of those pointers without a check.
void HudView::Awake() {
    if (!root_) return;
    Build();
}

Button& HudView::AddButton(Widget& parent, const std::string& name, const std::string& label) {
    Button& b = parent.Add<Button>(name);
    b.label = label;
    // Every HUD button clicks, whether or not the game lets it act.
    b.AddListener([this] { PlaySound(static_cast<int>(Sounds::Button)); });
    return b;
}

// BuildSideButtons has to come before BuildMarketButtons, which adds its buttons to the column
// created there.
void HudView::Build() {
    BuildTopBar();
    BuildToolBar();
    BuildSideButtons();
    BuildMarketButtons(*sideButtons);
    BuildDialogs();
}

// The texts are left empty here and filled by SyncStatus. The charge pictures come from
// SyncBattery, since their number depends on the player's maxEnergy.
void HudView::BuildTopBar() {
    topBar = &Place<Panel>(*root_, "TopBar", Anchor::TopLeft, {8, 6});
    topBar->style = Panel::Style::Plate;
    topBar->flow = Flow::Row;
    topBar->gap = 16;
    topBar->padding = 10;
    topBar->reservesEdge = true;
    batteryText = &Place<Text>(*topBar, "Battery", Anchor::Left, {}, {150, 0});
    // The battery: one charge picture per unit of energy.
    chargesPanel = &Place<Panel>(*topBar, "BatteryCharges", Anchor::Left, {});
    chargesPanel->flow = Flow::Row;
    chargesPanel->gap = 4;
    coinsText = &Place<Text>(*topBar, "Coins", Anchor::Left, {}, {140, 0});
    timeText = &Place<Text>(*topBar, "Time", Anchor::Left, {}, {80, 0});
}

void HudView::BuildToolBar() {
    // The fast panel: four hand tools and the calendar.
    fastPanel = &Place<Panel>(*root_, "FastPanel", Anchor::Bottom, {0, -6});
    fastPanel->style = Panel::Style::Plate;
    fastPanel->flow = Flow::Row;
    fastPanel->gap = data_.barGap;
    fastPanel->padding = 8;
    fastPanel->reservesEdge = true;
    // Fills slots in a fixed order: 0 to 3 are the tools and 4 is the calendar. SyncSlots and
    // SyncCalendarSlot find their buttons by these numbers.
    for (int i = 0; i < 5; ++i) {
        const HudSlotData& d = i < 4 ? data_.slots[static_cast<std::size_t>(i)] : data_.calendarSlot;
        Button& b = AddButton(
            *fastPanel, i < 4 ? std::string(EnumName(static_cast<PlayerTool>(i)).value_or("Slot")) : "CalendarSlot",
            d.label);
        b.style = Button::Style::Slot;
        b.size = {data_.slotWidth, data_.slotHeight};
        b.sprite = d.sprite;
        b.hint = d.hint;
        if (i < 4) {
            // The badge counts from one while the tool number counts from zero: slot 0 shows "1"
            // and slot 3 shows "4", the same digits as in the default hints.
            b.badge = std::to_string(i + 1);
            // i is captured by value because the loop variable is gone when the button is pressed.
            // Whether the player may act is tested at the press, not when the bar is built.
            b.AddListener([i] {
                if (PlayerController::instance && PlayerController::canInteract)
                    PlayerController::instance->ChangeTool(i);
            });
        } else {
            b.AddListener([this] { OpenCloseCalendar(); });
        }
        slots.push_back(&b);
    }
}

void HudView::BuildSideButtons() {
    sideButtons = &Place<Panel>(*root_, "SideButtons", Anchor::Right, {-6, 0});
    sideButtons->style = Panel::Style::Plate;
    sideButtons->flow = Flow::Column;
    sideButtons->gap = data_.barGap;
    sideButtons->padding = 8;
    sideButtons->reservesEdge = true;
    // Gives the column's buttons their common size and their hint. It captures by reference, which
    // is fine because it is used just while this method runs; the listeners below capture this
    // instead.
    auto sideButton = [&](const char* name, const std::string& label, const std::string& hint) -> Button& {
        Button& b = AddButton(*sideButtons, name, label);
        b.size = {data_.sideButtonWidth, data_.sideButtonHeight};
        b.hint = hint;
        return b;
    };
    backpackButton = &sideButton("Backpack", data_.backpack, data_.backpackHint);
    backpackButton->sprite = "hud/backpack";
    backpackButton->AddListener([this] {
        UIScript* ui = UIScript::instance;
        if (!ui) return;
        // Others are closed just when the backpack is about to open. If it is open already, the
        // toggle below simply shuts it and the rest of the screen stays as it was.
        if (!ui->hud.backpackOpen) CloseOthers(backpackPanel);
        ui->OpenCloseBackpack();
    });
    seedShopButton = &sideButton("SeedShopButton", data_.seedShop, data_.seedShopHint);
    seedShopButton->AddListener([this] {
        SeedShopScript* s = SeedShopScript::instance;
        if (!s) return;
        if (s->IsOpen()) return s->Close();
        // A shop that cannot be used now does not cost the player the panel that is open. Open is
        // called in both cases. The tool shop and the market follow the same pattern.
        if (s->Usable()) CloseOthers(s->panel);
        s->Open();
    });
    toolShopButton = &sideButton("ToolShopButton", data_.toolShop, data_.toolShopHint);
    toolShopButton->AddListener([this] {
        ToolShopPanel* s = ToolShopPanel::instance;
        if (!s) return;
        if (s->IsOpen()) return s->Close();
        if (s->Usable()) CloseOthers(s->panel);
        s->Open();
    });
    endDayButton = &sideButton("EndDayButton", data_.endDay, data_.endDayHint);
    endDayButton->AddListener([this] {
        // In real time the button shows or hides the explanation instead of ending the day. This
        // comes before the canInteract test, so the hint also works while the player is busy.
        if (RealTime()) return ShowTimeHint(!timeHintPanel->shown);
        if (!PlayerController::canInteract) {
            if (UIScript::instance) UIScript::instance->Toast(refusal::kBusy);
            return;
        }
        if (TimeManager::instance) TimeManager::instance->AddDay();
    });
    settingsButton = &sideButton("SettingsButton", data_.settings, {});
    settingsButton->AddListener([this] {
        if (!SettingsManager::instance || !SettingsManager::instance->SettingsPanel) return;
        // Passing null keeps none of the panels known to CloseOthers; the settings panel is not
        // one of them. The leaderboard and encyclopedia buttons do the same.
        CloseOthers(nullptr);
        SettingsManager::instance->SettingsPanel->ShowPanel();
    });
    leaderboardButton = &sideButton("LeaderboardButton", data_.records, data_.recordsHint);
    leaderboardButton->AddListener([this] {
        if (!GPSManager::instance) return;
        CloseOthers(nullptr);
        GPSManager::instance->ShowLeaderBoard();
    });
    // The encyclopedia: its panel and its label are the scene's, the panel
    // reached through the hub.
    croponomButton = &sideButton("CroponomButton", {}, {});
    croponomButton->AddListener([this] {
        if (!UIScript::instance) return;
        CloseOthers(nullptr);
        UIScript::instance->OpenCroponom();
    });
}

// Creates the dialogs hidden; the Sync methods and listeners show them later. The backpack's
// offset follows the side column: with the default button width of 176 it is 176 + 16 + 6 + 12 =
// 210, where 16 is twice the column's padding, 6 its distance from the edge and 12 a gap.
void HudView::BuildDialogs() {
    // Left of the side column, so that the backpack never covers its button.
    backpackPanel =
        &Place<Panel>(*root_, "BackpackPanel", Anchor::Right, {-(data_.sideButtonWidth + 16 + 6 + 12), 0}, {392, 0});
    backpackPanel->style = Panel::Style::Sheet;
    backpackPanel->flow = Flow::Column;
    backpackPanel->padding = 14;
    Text& backpackTitle = backpackPanel->Add<Text>("Title");
    backpackTitle.text = data_.backpack;
    backpackTitle.fontSize = 22;
    backpackGrid = &backpackPanel->Add<Grid>("SeedsGrid");
    backpackGrid->cellSize = {88, 88};
    backpackPanel->shown = false;

    calendarPanel = &Sheet(*root_, "CalendarPanel", {640, 490});
    calendarTitle = &Place<Text>(*calendarPanel, "Title", Anchor::TopLeft, {18, 16}, {460, 30});
    calendarTitle->fontSize = 22;
    Button& closeCalendar = AddButton(*calendarPanel, "Close", data_.close);
    closeCalendar.anchor = Anchor::TopRight;
    closeCalendar.position = {-16, 12};
    closeCalendar.size = {120, 36};
    closeCalendar.AddListener([this] { OpenCloseCalendar(); });
    // The weekday row and the day grid below share the left offset 19, seven columns and the cell
    // width 86, so that a day stands under its weekday. Change them together.
    Grid& weekdays = Place<Grid>(*calendarPanel, "Weekdays", Anchor::TopLeft, {19, 60});
    weekdays.columns = 7;
    weekdays.cellSize = {86, 28};
    for (const std::string& d : data_.weekdays) {
        Text& t = weekdays.Add<Text>(d);
        t.text = d;
        t.align = Text::Align::Center;
        t.size = {86, 0};
    }
    // The sheet has room for six rows: 92 + 6 × 62 = 464 of its 490. A month of 31 days after six
    // blank cells needs 37 cells, which fits in six rows of seven.
    calendarGrid = &Place<Grid>(*calendarPanel, "Days", Anchor::TopLeft, {19, 92});
    calendarGrid->columns = 7;
    calendarGrid->cellSize = {86, 62};

    timeHintPanel = &Sheet(*root_, "TimeHintPanel", {560, 190});
    Place<Text>(*timeHintPanel, "Text", Anchor::TopLeft, {20, 20}, {520, 0}).text = data_.timeHint;
    timeHintClose = &AddButton(*timeHintPanel, "Close", data_.timeHintClose);
    timeHintClose->anchor = Anchor::BottomRight;
    timeHintClose->position = {-20, -16};
    timeHintClose->size = {160, 42};
    timeHintClose->AddListener([this] { ShowTimeHint(false); });

    helloPanel = &Sheet(*root_, "HelloPanel", {580, 230});
    helloText = &Place<Text>(*helloPanel, "Text", Anchor::TopLeft, {20, 20}, {540, 0});
    Button& helloClose = AddButton(*helloPanel, "Close", data_.helloClose);
    helloClose.anchor = Anchor::BottomRight;
    helloClose.position = {-20, -16};
    helloClose.size = {160, 42};
    // The panel is not hidden here. SyncDayTexts follows the manager's helloShown, so the manager
    // has to be told that the greeting is closed.
    helloClose.AddListener([] {
        if (TimeManager::instance) TimeManager::instance->CloseHelloPanel();
    });

    catchUpPanel = &Place<Panel>(*root_, "CatchUp", Anchor::Top, {0, 118});
    catchUpPanel->style = Panel::Style::Plate;
    catchUpPanel->padding = 10;
    catchUpText = &catchUpPanel->Add<Text>("Text");
    catchUpPanel->shown = false;

    // The toast line sits under the status bar, in the middle, where a
    // player looking at the field still sees it.
    toastPanel = &Place<Panel>(*root_, "ToastPanel", Anchor::Top, {0, 70});
    toastPanel->style = Panel::Style::Plate;
    toastPanel->padding = 10;
    toastText = &toastPanel->Add<Text>("Toast");
    toastText->fontSize = 20;
    toastPanel->shown = false;

    // Anchored at the top left because SyncCellCard writes its position in canvas units counted
    // from that corner.
    cellCard = &Place<Panel>(*root_, "CellCard", Anchor::TopLeft, {});
    cellCard->style = Panel::Style::Sheet;
    cellCard->padding = 10;
    // The text is narrower than the card by the padding of 10 on both sides: 240 for the default
    // card width of 260.
    cellCardText = &Place<Text>(*cellCard, "Text", Anchor::TopLeft, {}, {data_.cardWidth - 20, 0});
    cellCardText->fontSize = 15;
    cellCard->shown = false;

    summaryPanel = &Sheet(*root_, "MonthSummary", {600, 500});
    Text& summaryTitle = Place<Text>(*summaryPanel, "Title", Anchor::TopLeft, {24, 18}, {552, 32});
    summaryTitle.text = data_.summaryTitle;
    summaryTitle.fontSize = 24;
    MonthCropsCollectedText = &Place<Text>(*summaryPanel, "MonthCropsCollectedText", Anchor::TopLeft, {24, 60});
    AllCropsCollectedText = &Place<Text>(*summaryPanel, "AllCropsCollectedText", Anchor::TopLeft, {24, 92});
    Walls = &Place<Panel>(*summaryPanel, "Walls", Anchor::TopLeft, {24, 128}, {552, 290});
    Walls->style = Panel::Style::Inset;
    // The two ends of the line from which vegetables drop, x from 40 to 472. A picture 40 wide
    // placed at 472 ends at 512, which leaves 40 to the right wall, as on the left. The numbers
    // depend on the box width of 552 above.
    Lcorner = {40, 0};
    Rcorner = {552 - 40 - 40, 0};
    Button& summaryClose = AddButton(*summaryPanel, "Close", data_.summaryContinue);
    summaryClose.anchor = Anchor::BottomRight;
    summaryClose.position = {-24, -16};
    summaryClose.size = {160, 42};
    summaryClose.AddListener([this] {
        summaryPanel->shown = false;
        // Stops DropCrops, which would otherwise go on adding pictures to a hidden box. Those
        // already dropped stay until the next summary removes them.
        StopAllRoutines();
    });
}

// Shuts the backpack, the shops, the calendar and the time hint, except the panel given as keep.
// The backpack and the calendar have a toggle instead of a close call, so testing that they are
// open is essential: without it this would open them. The greeting and the month summary are not
// handled here.
void HudView::CloseOthers(const Widget* keep) {
    if (UIScript* ui = UIScript::instance; ui && ui->hud.backpackOpen && keep != backpackPanel) ui->OpenCloseBackpack();
    if (SeedShopScript* s = SeedShopScript::instance; s && s->IsOpen() && s->panel != keep) s->Close();
    if (ToolShopPanel* s = ToolShopPanel::instance; s && s->IsOpen() && s->panel != keep) s->Close();
    if (BuildingShopPanel* s = BuildingShopPanel::instance; s && s->IsOpen() && s->panel != keep) s->Close();
    // OpenCloseCalendar calls back into this method just when it opens the calendar. Here the
    // calendar is shown, so the call closes it and the two do not loop.
    if (calendarPanel->shown && keep != calendarPanel) OpenCloseCalendar();
    if (keep != timeHintPanel) timeHintPanel->shown = false;
}

void HudView::ShowTimeHint(bool show) {
    if (show) CloseOthers(timeHintPanel);
    timeHintPanel->shown = show;
}

void HudView::OpenCloseCalendar() {
    if (!calendarPanel) return;
    // Done before shown is flipped, while the calendar still counts as closed. Passing
    // calendarPanel keeps CloseOthers from toggling it as well.
    if (!calendarPanel->shown) CloseOthers(calendarPanel);
    calendarPanel->shown = !calendarPanel->shown;
    // TimePanel keeps its own open flag, which has to follow the widget on opening and on closing.
    if (TimePanel::instance) TimePanel::instance->isOpen = calendarPanel->shown;
    // Refreshed each time it opens, not while it stays open.
    if (calendarPanel->shown) RefreshCalendar();
}

void HudView::RefreshCalendar() {
    TimeManager* time = TimeManager::instance;
    if (!time) return;
    const TimePanel* panel = TimePanel::instance;
    // The panel's month is used once it has days, otherwise the manager's. The same condition
    // picks the source of the blank cells below, so that the days and their offset belong
    // together.
    const std::vector<HappeningType>& days =
        panel && panel->DaysAmount > 0 ? panel->daysHappenings : time->daysHappenings;
    // Blank cells push the first day to its weekday: with 2 blanks day 1 lands in the third
    // column, under "Ср" with the default names. A negative SkipDaysAmount counts as none.
    const int skip =
        panel && panel->DaysAmount > 0 ? panel->BlankCells() : (time->SkipDaysAmount > 0 ? time->SkipDaysAmount : 0);
    // The day counts from zero, so a value of 4 is shown as day 5 in the title and marks the fifth
    // cell as today.
    const int d = time->day;
    const bool forecast = Forecast();
    calendarTitle->text =
        data_.calendarTitle + ": день " + std::to_string(d + 1) + " из " + std::to_string(days.size());
    calendarGrid->RemoveAllChildren();
    for (int i = 0; i < skip; ++i) calendarGrid->Add<Panel>("Blank");
    for (int i = 0; i < static_cast<int>(days.size()); ++i) {
        const HappeningType e = days[static_cast<std::size_t>(i)];
        // What the player may know of the day. Without the forecast a Love day looks like a plain
        // one, and events numbered from Unknown upwards appear as Unknown. Events numbered lower,
        // Love aside, are shown as they are in both cases.
        HappeningType shownEvent = e;
        if (e == HappeningType::Love && !forecast)
            shownEvent = HappeningType::None;
        else if (ToInt(e) >= ToInt(HappeningType::Unknown))
            shownEvent = forecast ? e : HappeningType::Unknown;
        Panel& cell = calendarGrid->Add<Panel>("Day" + std::to_string(i + 1));
        cell.style = Panel::Style::Inset;
        cell.size = {80, 56};
        const bool over = i < d;
        Text& number = Place<Text>(cell, "Number", Anchor::TopLeft, {6, 4});
        number.fontSize = 18;
        // With d at 4, cells 1 to 4 are grey and get a tick, cell 5 is green and the later ones
        // keep the plain text colour.
        number.text = i == d ? "<color=#2e7d32>" + std::to_string(i + 1) + "</color>"
                      : over ? "<color=#8a8a8a>" + std::to_string(i + 1) + "</color>"
                             : std::to_string(i + 1);
        if (over) Place<Text>(cell, "Finished", Anchor::TopRight, {-6, 4}).text = "✓";
        // Looked up by shownEvent, not by e: the hint and the picture would otherwise give away an
        // event that the forecast has not revealed.
        const WeatherSO* w = Weather(shownEvent);
        if (w) cell.hint = w->header + ": " + w->firstText;
        // A plain day shows no picture in the big calendar.
        if (shownEvent != HappeningType::None) {
            Image& mark = Place<Image>(cell, "Event", Anchor::BottomRight, {-4, -4}, {32, 32});
            if (w) mark.sprite = w->DaySprite;
            mark.color = over ? kPastDay : kPlain;
        }
    }
    // One count for the rebuilt calendar, however many cells it has.
    ++widgetWrites;
}

void HudView::ShowMonthSummary(const MonthSummary& summary) {
    if (!summaryPanel) return;
    CloseOthers(summaryPanel);
    MonthCropsCollectedText->text =
        "За этот месяц вы вырастили " + std::to_string(summary.cropsQueue.size()) + " овощей";
    AllCropsCollectedText->text = "Всего  " + std::to_string(summary.allCrops) + " овощей";
    summaryPanel->shown = true;
    // The pictures left from the last summary go first. falling_ holds plain pointers to them, so
    // it is emptied together with the box; a pointer left behind would be used by SyncFalling
    // after its picture is gone.
    for (auto& [image, speed] : falling_) Walls->Remove(*image);
    falling_.clear();
    // A drop still running from an earlier summary has to end before the new one starts, or both
    // would fill the same box.
    StopAllRoutines();
    StartRoutine(DropCrops(summary.cropsQueue));
}

// Adds one picture per harvested vegetable and waits dropSeconds after it, so 40 vegetables at the
// default 0.15 take about 6 seconds. It just places them; SyncFalling does the moving.
Routine HudView::DropCrops(std::deque<CropsType> cropsQueue) {
    // The queue is a copy: the inventory may start the next month's at once.
    IRandom& random = engine().random();
    while (!cropsQueue.empty()) {
        // The share of the way between the two corners. With x from 40 to 472, 0.05 gives 61.6 and
        // 0.95 gives 450.4, so no vegetable starts right at a corner.
        const float r = random.RangeFloat(0.05f, 0.95f);
        const int angle = random.RangeInt(0, 360);
        const CropsType crop = cropsQueue.front();
        cropsQueue.pop_front();
        Image& veg = Walls->Add<Image>("Falling");
        veg.size = {40, 40};
        veg.position = {Lcorner.x + r * (Rcorner.x - Lcorner.x), Lcorner.y + r * (Rcorner.y - Lcorner.y)};
        veg.rotation = static_cast<float>(angle);
        if (const CropSO* c = CropsTable::instance ? CropsTable::CropByType(crop) : nullptr) veg.sprite = c->VegSprite;
        // The speeds differ by up to a fifth either way, 208 to 312 at the default 260, so the
        // vegetables do not fall in step.
        falling_.emplace_back(&veg, data_.fallSpeed * random.RangeFloat(0.8f, 1.2f));
        co_await WaitSeconds{data_.dropSeconds};
    }
    co_await NextFrame{};
}

// Moves the vegetables by speed times dt, so the fall does not depend on the frame rate. While the
// summary is hidden they stay where they are.
void HudView::SyncFalling(float dt) {
    if (!summaryPanel->shown || falling_.empty()) return;
    // The lowest position at which a picture 40 high still fits in the box: 250 for the height of
    // 290. It has to match the size set in DropCrops.
    const float floor = Walls->size.y - 40;
    for (auto& [image, speed] : falling_) {
        if (speed <= 0) continue;
        // The minimum stops a long frame from carrying a picture through the floor: from 240, a
        // step of 26 would give 266 and is cut to 250. Speed zero then marks it as landed, and the
        // test above skips it.
        image->position.y = std::min(floor, image->position.y + speed * dt);
        if (image->position.y >= floor) speed = 0;  // landed in the box
    }
}

// Uses UIScript::instance without a check, as several of the Sync methods do; Update tests it
// before calling them.
void HudView::SyncStatus() {
    const HudState& hud = UIScript::instance->hud;
    PlayerController* player = PlayerController::instance;
    // Without a player the maximum is taken from the charge itself, so the text reads for example
    // "3/3".
    const int max = player ? player->maxEnergy : hud.charge;
    if (hud.charge != shown_.charge || max != shown_.maxEnergy || hud.blinking != shown_.blinking ||
        hud.blinkVisible != shown_.blinkVisible) {
        shown_.charge = hud.charge;
        shown_.maxEnergy = max;
        shown_.blinking = hud.blinking;
        shown_.blinkVisible = hud.blinkVisible;
        ++widgetWrites;
        // While blinking, the text switches between a red zero and nothing, whatever hud.charge
        // holds. The text comes back to the real charge when blinking ends, since that flag is
        // part of the comparison above.
        if (hud.blinking)
            batteryText->text =
                hud.blinkVisible ? "<color=#d32f2f>" + data_.battery + ": 0/" + std::to_string(max) + "</color>" : "";
        else
            batteryText->text = data_.battery + ": " + std::to_string(hud.charge) + "/" + std::to_string(max);
    }
    if (hud.coins != shown_.coins) {
        shown_.coins = hud.coins;
        ++widgetWrites;
        coinsText->text = data_.coins + ": " + std::to_string(hud.coins);
    }
    if (TimePanel::instance && TimePanel::instance->timeText != shown_.timeText) {
        shown_.timeText = TimePanel::instance->timeText;
        Set(timeText->text, shown_.timeText);
    }
    Set(seedShopButton->interactable, hud.seedShopUsable);
    Set(toolShopButton->interactable, hud.toolShopUsable);
}

void HudView::SyncBattery() {
    const HudState& hud = UIScript::instance->hud;
    // As many charge pictures as the battery holds units.
    const int units = PlayerController::instance ? PlayerController::instance->maxEnergy : 0;
    // A changed maxEnergy rebuilds the row. The list of pointers is cleared along with the widgets
    // it points to. Without a player there are no pictures.
    if (static_cast<int>(chargeImages.size()) != units) {
        chargesPanel->RemoveAllChildren();
        chargeImages.clear();
        for (int i = 0; i < units; ++i) {
            Image& charge = Place<Image>(*chargesPanel, "Charge", Anchor::Left, {}, {20, 20});
            charge.sprite = "hud/charge";
            chargeImages.push_back(&charge);
        }
        ++widgetWrites;
    }
    for (std::size_t i = 0; i < chargeImages.size(); ++i) {
        Image& c = *chargeImages[i];
        // While blinking, the pictures go on and off together and may turn red, whatever the
        // charge.
        if (hud.blinking) {
            Set(c.shown, hud.blinkVisible);
            Set(c.sprite, std::string(hud.blinkRed ? "hud/charge_red" : "hud/charge"));
        } else {
            // Pictures fill from the left: with a charge of 3 out of 5, numbers 0 to 2 are shown
            // and 3 and 4 are hidden.
            Set(c.shown, static_cast<int>(i) < hud.charge);
            if (c.sprite != "hud/charge") Set(c.sprite, std::string("hud/charge"));
        }
    }
}

void HudView::SyncSlots() {
    const HudState& hud = UIScript::instance->hud;
    // slotsInit forces the first pass, when the remembered values could happen to equal the real
    // ones. A new value used in the drawing below has to be added both to this comparison and to
    // the copies after it, or its changes would go unnoticed.
    if (shown_.slotsInit && hud.hoverSlot == shown_.hoverSlot && hud.seedSlotCrop == shown_.seedCrop &&
        hud.seedSlotCount == shown_.seedCount && hud.slotIcons == shown_.slotIcons &&
        hud.backpackBuffed == shown_.backpackBuffed && hud.backpackOpen == shown_.backpackOpen)
        return;
    shown_.slotsInit = true;
    shown_.hoverSlot = hud.hoverSlot;
    shown_.seedCrop = hud.seedSlotCrop;
    shown_.seedCount = hud.seedSlotCount;
    shown_.slotIcons = hud.slotIcons;
    shown_.backpackBuffed = hud.backpackBuffed;
    shown_.backpackOpen = hud.backpackOpen;
    ++widgetWrites;
    for (int i = 0; i < 4; ++i) {
        Button& b = *slots[static_cast<std::size_t>(i)];
        const HudSlotData& d = data_.slots[static_cast<std::size_t>(i)];
        b.selected = hud.hoverSlot == i;
        // The seed slot shows the chosen crop and its count instead of the label from the design
        // data. Its picture comes from the crop's record, or from the design data if there is
        // none.
        if (i == 2) {
            b.label = CropName(hud.seedSlotCrop) + " ×" + std::to_string(hud.seedSlotCount);
            const CropSO* crop = CropsTable::instance ? CropsTable::CropByType(hud.seedSlotCrop) : nullptr;
            b.sprite = crop ? crop->SeedSprite : d.sprite;
        } else {
            // A working buff tool shows its own picture on its slot.
            const auto icon = hud.slotIcons.find(kSlotUi[i]);
            b.sprite = icon != hud.slotIcons.end() ? icon->second : d.sprite;
        }
    }
    // Builds one of four names, for example "hud/backpack_open_buffed" when both flags are set, so
    // the suffix order has to match the pictures' names.
    backpackButton->sprite =
        std::string("hud/backpack") + (hud.backpackOpen ? "_open" : "") + (hud.backpackBuffed ? "_buffed" : "");
}

void HudView::SyncCalendarSlot() {
    TimeManager* time = TimeManager::instance;
    TimePanel* panel = TimePanel::instance;
    if (!time) return;
    // Without a TimePanel a default DayCell stands in, so the comparison and the choices below
    // need no further null checks.
    const DayCell lil = panel ? panel->lilDay : DayCell{};
    const UIScript* ui = UIScript::instance;
    const auto icon = ui->hud.slotIcons.find(ToolUIType::Calendar);
    const Sprite buffed = icon != ui->hud.slotIcons.end() ? icon->second : Sprite{};
    // Compares what the slot is drawn from: the day, today's cell and the buff picture. The first
    // pass is forced, as in SyncSlots.
    if (shown_.calendarInit && time->day == shown_.day && lil == shown_.lilDay && buffed == shown_.calendarIcon) return;
    shown_.calendarInit = true;
    shown_.day = time->day;
    shown_.lilDay = lil;
    shown_.calendarIcon = buffed;
    ++widgetWrites;
    Button& slot = *slots[4];
    slot.label = data_.calendarSlot.label + " " + std::to_string(time->day + 1);
    // The forecast tool's picture while it works; otherwise today's cell,
    // hidden as the small calendar hides it.
    Sprite sprite = data_.calendarSlot.sprite;
    std::string hint = data_.calendarSlot.hint;
    if (!buffed.empty()) {
        sprite = buffed;
    } else if (lil.happening != HappeningType::None || lil.showDefault) {
        if (const WeatherSO* w = Weather(lil.happening)) sprite = w->DaySprite;
    }
    // Today's weather is added to the hint even when the picture is the forecast tool's, since
    // this depends on today's cell alone.
    if (const WeatherSO* w = Weather(lil.happening)) hint += "\nСегодня: " + w->header;
    slot.sprite = sprite;
    slot.hint = hint;
}

void HudView::SyncDayTexts() {
    TimeManager* time = TimeManager::instance;
    if (!time) return;
    // Acts just on a change of the flag, so CloseOthers runs once when the greeting appears and
    // not in each frame it stays open.
    if (time->helloShown != shown_.helloShown) {
        shown_.helloShown = time->helloShown;
        if (time->helloShown) CloseOthers(helloPanel);
        Set(helloPanel->shown, time->helloShown);
    }
    if (helloPanel->shown && helloText->text != time->HelloText) Set(helloText->text, time->HelloText);
    // The text is asked for when one of the counters moves. Empty progress means there is nothing
    // to catch up on, and it hides the line.
    if (time->catchUpDone != shown_.catchUpDone || time->catchUpTotal != shown_.catchUpTotal) {
        shown_.catchUpDone = time->catchUpDone;
        shown_.catchUpTotal = time->catchUpTotal;
        const std::string progress = time->CatchUpText();
        Set(catchUpPanel->shown, !progress.empty());
        Set(catchUpText->text, progress.empty() ? std::string{} : data_.catchUp + progress);
    }
    // Comparing a counter means the manager has no flag to reset. If several months end between
    // two updates, one summary is shown, from lastSummary. A training month counts as seen too,
    // because the counter is stored before the test.
    if (time->monthsEnded != monthsSeen_) {
        monthsSeen_ = time->monthsEnded;
        // A training's month ends in the training results instead.
        if (!time->lastSummary.isTraining) ShowMonthSummary(time->lastSummary);
    }
}

void HudView::SyncBackpack() {
    const HudState& hud = UIScript::instance->hud;
    Set(backpackPanel->shown, hud.backpackOpen);
    // A closed backpack is not rebuilt. Seeds gained meanwhile differ from shownSeeds_, so the
    // grid is rebuilt when it next opens.
    if (!hud.backpackOpen || (backpackBuilt_ && shownSeeds_ == hud.backpackSeeds)) return;
    // Rebuilt only when the seeds change, never under a press.
    backpackBuilt_ = true;
    shownSeeds_ = hud.backpackSeeds;
    ++widgetWrites;
    backpackGrid->RemoveAllChildren();
    // The grid gets at least one column, even if the state holds zero.
    backpackGrid->columns = std::max(1, hud.backpackColumns);
    if (hud.backpackSeeds.empty()) {
        Text& empty = backpackGrid->Add<Text>("Empty");
        empty.text = data_.backpackEmpty;
        empty.size = {340, 0};
        // The message needs one wide cell. That is why the cell size is set again below for the
        // seed buttons: it may still be 340 by 60 from an empty backpack.
        backpackGrid->columns = 1;
        backpackGrid->cellSize = {340, 60};
        return;
    }
    backpackGrid->cellSize = {88, 88};
    for (const auto& [seedCrop, count] : hud.backpackSeeds) {
        const CropsType crop = seedCrop;  // a lambda may not capture a structured binding
        Button& b = AddButton(*backpackGrid, std::string(EnumName(crop).value_or("?")), "×" + std::to_string(count));
        b.style = Button::Style::Icon;
        b.size = {84, 84};
        b.hint = CropName(crop) + ": " + std::to_string(count) + " семян";
        if (const CropSO* c = CropsTable::instance ? CropsTable::CropByType(crop) : nullptr) b.sprite = c->SeedSprite;
        // Chooses the seed, then closes the backpack with its toggle, which works because the
        // button can be pressed just while the backpack is open. Tool 2 is the seed slot, so the
        // player can sow at once.
        b.AddListener([crop] {
            if (InventoryManager::instance) InventoryManager::instance->ChooseSeed(crop);
            if (UIScript::instance) UIScript::instance->OpenCloseBackpack();
            if (PlayerController::instance) PlayerController::instance->ChangeTool(2);
        });
    }
}

void HudView::SyncToast() {
    const HudState& hud = UIScript::instance->hud;
    const bool show = !hud.toast.empty();
    // The serial notices a new toast even if its text is the same as before. The second test
    // notices a toast that has ended, in case the text was emptied without a new serial.
    if (hud.toastSerial == shown_.toastSerial && show == toastPanel->shown) return;
    shown_.toastSerial = hud.toastSerial;
    Set(toastPanel->shown, show);
    if (show) Set(toastText->text, hud.toast);
}

void HudView::SyncCellCard() {
    SmartTilemap* field = SmartTilemap::instance;
    // A missing field gives a null cell, and a null cell leaves the method below. After that
    // return field can be used without a check.
    SmartTile* cell = field ? field->GetPlayerTile() : nullptr;
    const bool dialogOpen = backpackPanel->shown || calendarPanel->shown || summaryPanel->shown || helloPanel->shown ||
                            timeHintPanel->shown || (SeedShopScript::instance && SeedShopScript::instance->IsOpen()) ||
                            (ToolShopPanel::instance && ToolShopPanel::instance->IsOpen()) ||
                            (SettingsManager::instance && SettingsManager::instance->SettingsPanel &&
                             SettingsManager::instance->SettingsPanel->root().shown);
    // Over a bar or a button the pointer is not on the field, whatever cell
    // lies under it.
    const bool overUi = engine().input().pointerOverUi && !(field && field->keyboardCursor);
    if (!cell || dialogOpen || overUi) {
        Set(cellCard->shown, false);
        // Forgetting the card makes the next visible pass describe the cell afresh, even if it is
        // the same cell as before.
        shown_.cardShown = false;
        return;
    }
    const Vector3Int at = cell->GetPosition();
    // The description is built again when the position, the type or the active flag changes, not
    // in each frame.
    if (!shown_.cardShown || !(at == shown_.cardCell) || cell->type != shown_.cardType ||
        cell->isActive != shown_.cardActive) {
        shown_.cardCell = at;
        shown_.cardType = cell->type;
        shown_.cardActive = cell->isActive;
        const std::string text = DescribeCell(*cell);
        Set(cellCardText->text, text);
        Set(cellCard->shown, !text.empty());
    }
    // This means that a cell is being followed, not that the card is visible: a cell with an empty
    // description sets it too, while its card stays hidden.
    shown_.cardShown = true;
    // Beside the pointer, kept inside the canvas; beside the status bar for
    // the keyboard cursor, which has no pointer to follow.
    const Vec2 pointer = engine().input().PointerPosition();
    // A resting pointer needs no new position. The keyboard cursor goes on, since its place does
    // not depend on the pointer.
    if (pointer == shown_.cardPointer && !field->keyboardCursor) return;
    shown_.cardPointer = pointer;
    const float scale = UiScale();
    const Vec2 canvas{engine().mainCamera.screenSize.x / scale, engine().mainCamera.screenSize.y / scale};
    Vec2 at2{16, 120};
    if (!field->keyboardCursor) {
        // The pointer is in screen pixels and the card in unscaled canvas units, hence the
        // division: at scale 2 a pointer at x 400 is 200 on the canvas, and the card goes to 220
        // with the default offset.
        at2 = {pointer.x / scale + data_.cardOffset, pointer.y / scale + data_.cardOffset};
        constexpr float kCardHeight = 130;
        // A card that would pass the right margin moves to the pointer's other side. On a canvas
        // 1280 wide with the pointer at 1100, 1120 + 260 is more than 1272, so the card goes to
        // 1100 - 20 - 260 = 820. The vertical test works alike with an assumed height of 130.
        if (at2.x + data_.cardWidth > canvas.x - 8) at2.x = pointer.x / scale - data_.cardOffset - data_.cardWidth;
        if (at2.y + kCardHeight > canvas.y - 8) at2.y = pointer.y / scale - data_.cardOffset - kCardHeight;
        // On a small canvas the flipped card could start outside it; the margin of 8 at the left
        // and top wins then.
        at2.x = std::max(8.0f, at2.x);
        at2.y = std::max(8.0f, at2.y);
    }
    Set(cellCard->position, at2);
}

// The order matters. SyncCellCard reads whether the panels are shown, so it follows the methods
// that show and hide them. SyncBuildingMode comes last, because it hides things the earlier ones
// may just have shown, such as the cell card.
void HudView::Update(float dt) {
    UIScript* ui = UIScript::instance;
    if (!root_ || !ui) return;
    SyncStatus();
    SyncBattery();
    SyncSlots();
    SyncCalendarSlot();
    SyncDayTexts();
    SyncBackpack();
    SyncToast();
    SyncCellCard();
    SyncFalling(dt);
    SyncBuildingMode();
}

// ---- the food market and building mode ----

void HudView::BuildMarketButtons(Widget& side) {
    // The label and hint of the two market buttons are written here; just their sizes come from
    // the design data.
    marketButton = &AddButton(side, "BuildingShopButton", "Рынок");
    marketButton->size = {data_.sideButtonWidth, data_.sideButtonHeight};
    marketButton->hint = "Рынок открыт в первый день месяца: постройки, редкие семена и инструменты за урожай.";
    marketButton->AddListener([this] {
        BuildingShopPanel* s = BuildingShopPanel::instance;
        if (!s) return;
        if (s->IsOpen()) return s->Close();
        if (s->Usable()) CloseOthers(s->panel);
        s->Open();
    });
    // The market shows the button itself once a building is bought; the
    // holder only takes it out of view during building mode.
    buildingModeHolder_ = &side.Add<Panel>("BuildingPanelButtonHolder");
    buildingModeHolder_->size = {data_.sideButtonWidth, 0};
    buildingModeButton = &AddButton(*buildingModeHolder_, "BuildingPanelButton", "Стройка");
    buildingModeButton->size = {data_.sideButtonWidth, data_.sideButtonHeight};
    buildingModeButton->hint = "Переставить купленные постройки.";
    buildingModeButton->shown = false;
    buildingModeButton->AddListener([] {
        if (PlayerController::instance && PlayerController::canInteract)
            PlayerController::instance->StartStopBuilding();
    });
}

void HudView::SyncBuildingMode() {
    UIScript* ui = UIScript::instance;
    const HudState& hud = ui->hud;
    // Building mode keeps only the field and the building panel in view.
    const bool on = hud.buildingMode;
    // Two conditions meet here: the shop has to be on offer and building mode has to be off.
    Set(marketButton->shown, ui->BuildingsShopShown() && !on);
    Set(buildingModeHolder_->shown, !on);
    Set(fastPanel->shown, !on);
    // Settings, end of day and the leaderboard are not in this list, so their buttons stay in view
    // during building mode.
    for (Button* b : {backpackButton, seedShopButton, toolShopButton, croponomButton})
        if (b) Set(b->shown, !on);
    Set(batteryText->shown, !on);
    Set(chargesPanel->shown, !on);
    // What follows runs in each update of building mode, so a panel opened in the middle of it is
    // shut again by the next update.
    if (!on) return;
    // The carried building's preview says enough; the card would describe
    // the ground under it.
    if (PlayerController::instance && PlayerController::instance->IsCarrying()) {
        Set(cellCard->shown, false);
        // Makes SyncCellCard describe the cell afresh once the building is put down.
        shown_.cardShown = false;
    }
    // The calendar and the backpack are toggles, so they are called just when open. The two shops
    // have a real Close and need no such test here.
    if (calendarPanel->shown) OpenCloseCalendar();
    if (hud.backpackOpen) ui->OpenCloseBackpack();
    if (SeedShopScript::instance) SeedShopScript::instance->Close();
    if (ToolShopPanel::instance) ToolShopPanel::instance->Close();
}

}  // namespace sotka
