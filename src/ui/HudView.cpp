#include "ui/HudView.h"

#include <map>

#include "calendar/TimePanel.h"
#include "catalogue/CatalogueTables.h"
#include "economy/InventoryManager.h"
#include "economy/SeedShopScript.h"
#include "economy/ToolShopPanel.h"
#include "modes/GameModeManager.h"
#include "persistence/SettingsManager.h"
#include "persistence/SettingsPanel.h"
#include "player/PlayerController.h"
#include "services/GPSManager.h"
#include "ui/UIScript.h"

namespace sotka {

namespace {

const char* kSlotNames[] = {"Мотыга", "Лейка", "Семена", "Коса", "Календарь"};
const char* kWeekdays[] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};

std::string EventName(HappeningType h) {
    if (WeatherTable::instance)
        for (const WeatherSO& w : WeatherTable::instance->WeathersSO)
            if (w.type == h) return w.header;
    return std::string(EnumName(h).value_or("?"));
}

std::string CropName(CropsType c) {
    if (CropsTable::instance)
        for (const CropSO& crop : CropsTable::instance->Crops)
            if (crop.type == c) return crop.header;
    return std::string(EnumName(c).value_or("?"));
}

template <class T>
T& Place(Widget& parent, const char* name, Vec2 at, Vec2 size = {}) {
    T& w = parent.Add<T>(name);
    w.position = at;
    w.size = size;
    return w;
}

bool Forecast() {
    InventoryManager* inv = InventoryManager::instance;
    if (!inv) return false;
    const std::int32_t* days = inv->toolsInventory.Find(ToolType::Weatherometr);
    return days && *days >= 1;
}

}  // namespace

void HudView::Awake() {
    if (!root_) return;
    Build();
}

void HudView::Build() {
    Widget& top = Place<Panel>(*root_, "TopBar", {12, 8}, {560, 62});
    top.reservesEdge = true;
    batteryText = &Place<Text>(top, "Battery", {0, 6});
    // The battery: one charge picture per unit of energy.
    chargesPanel = &Place<Panel>(top, "BatteryCharges", {0, 32}, {400, 24});
    coinsText = &Place<Text>(top, "Coins", {200, 6});
    timeText = &Place<Text>(top, "Time", {400, 6});

    // The fast panel: four hand tools and the calendar.
    Widget& fast = Place<Panel>(*root_, "FastPanel", {0, -8}, {640, 56});
    fast.anchor = Anchor::Bottom;
    fast.reservesEdge = true;
    for (int i = 0; i < 5; ++i) {
        Button& b = Place<Button>(fast, kSlotNames[i], {static_cast<float>(i) * 130.0f, 0}, {120, 52});
        b.style = Button::Style::Slot;
        b.label = kSlotNames[i];
        if (i < 4)
            b.AddListener([i] {
                if (PlayerController::instance && PlayerController::canInteract)
                    PlayerController::instance->ChangeTool(i);
            });
        else
            b.AddListener([this] { OpenCloseCalendar(); });
        slots.push_back(&b);
    }

    Widget& side = Place<Panel>(*root_, "SideButtons", {-12, 80}, {160, 368});
    side.anchor = Anchor::TopRight;
    side.reservesEdge = true;
    auto sideButton = [&](const char* name, const char* label, float y) -> Button& {
        Button& b = Place<Button>(side, name, {0, y}, {160, 44});
        b.label = label;
        return b;
    };
    backpackButton = &sideButton("Backpack", "Рюкзак", 0);
    backpackButton->AddListener([] {
        if (UIScript::instance) UIScript::instance->OpenCloseBackpack();
    });
    seedShopButton = &sideButton("SeedShopButton", "Лавка семян", 54);
    seedShopButton->AddListener([] {
        if (SeedShopScript* s = SeedShopScript::instance) s->IsOpen() ? s->Close() : void(s->Open());
    });
    toolShopButton = &sideButton("ToolShopButton", "Инструменты", 108);
    toolShopButton->AddListener([] {
        if (ToolShopPanel* s = ToolShopPanel::instance) s->IsOpen() ? s->Close() : void(s->Open());
    });
    endDayButton = &sideButton("EndDayButton", "Завершить день", 162);
    endDayButton->AddListener([this] {
        const bool realTime = GameModeManager::instance && GameModeManager::instance->GameMode == GameMode::RealTime;
        if (realTime) {
            timeHintPanel->shown = !timeHintPanel->shown;
            return;
        }
        if (PlayerController::canInteract && TimeManager::instance) TimeManager::instance->AddDay();
    });
    settingsButton = &sideButton("SettingsButton", "Настройки", 216);
    settingsButton->AddListener([] {
        if (SettingsManager::instance && SettingsManager::instance->SettingsPanel)
            SettingsManager::instance->SettingsPanel->ShowPanel();
    });

    leaderboardButton = &sideButton("LeaderboardButton", "Рекорды", 270);
    leaderboardButton->hint = "Таблица лидеров обучения";
    leaderboardButton->AddListener([] {
        if (GPSManager::instance) GPSManager::instance->ShowLeaderBoard();
    });

    // The encyclopedia: its panel belongs to the scene, reached through the hub.
    croponomButton = &sideButton("CroponomButton", "Энциклопедия", 324);
    croponomButton->AddListener([] {
        if (UIScript::instance) UIScript::instance->OpenCroponom();
    });

    backpackPanel = &Place<Panel>(*root_, "BackpackPanel", {-190, 80}, {270, 300});
    backpackPanel->anchor = Anchor::TopRight;
    backpackPanel->style = Panel::Style::Sheet;
    Place<Text>(*backpackPanel, "Title", {8, 4}).text = "Рюкзак";
    backpackGrid = &Place<Grid>(*backpackPanel, "SeedsGrid", {8, 36});
    backpackGrid->cellSize = {64, 64};
    backpackPanel->shown = false;

    calendarPanel = &Place<Panel>(*root_, "CalendarPanel", {0, 0}, {620, 440});
    calendarPanel->anchor = Anchor::Center;
    calendarPanel->style = Panel::Style::Sheet;
    calendarTitle = &Place<Text>(*calendarPanel, "Title", {12, 8});
    Grid& weekdays = Place<Grid>(*calendarPanel, "Weekdays", {12, 40});
    weekdays.columns = 7;
    weekdays.cellSize = {84, 28};
    for (const char* d : kWeekdays) weekdays.Add<Text>(d).text = d;
    calendarGrid = &Place<Grid>(*calendarPanel, "Days", {12, 72});
    calendarGrid->columns = 7;
    calendarGrid->cellSize = {84, 58};
    Button& closeCalendar = Place<Button>(*calendarPanel, "Close", {520, 8}, {90, 30});
    closeCalendar.label = "Закрыть";
    closeCalendar.AddListener([this] { OpenCloseCalendar(); });
    calendarPanel->shown = false;

    timeHintPanel = &Place<Panel>(*root_, "TimeHintPanel", {0, 0}, {520, 90});
    timeHintPanel->anchor = Anchor::Center;
    timeHintPanel->style = Panel::Style::Sheet;
    Place<Text>(*timeHintPanel, "Text", {12, 12}).text =
        "В этом режиме день сменяется в полночь.\nЭнергия обновляется в выбранный в настройках час.";
    timeHintPanel->shown = false;

    helloPanel = &Place<Panel>(*root_, "HelloPanel", {0, 0}, {520, 130});
    helloPanel->anchor = Anchor::Center;
    helloPanel->style = Panel::Style::Sheet;
    helloText = &Place<Text>(*helloPanel, "Text", {12, 12});
    Button& helloClose = Place<Button>(*helloPanel, "Close", {400, 86}, {110, 34});
    helloClose.label = "Хорошо";
    helloClose.AddListener([] {
        if (TimeManager::instance) TimeManager::instance->CloseHelloPanel();
    });
    helloPanel->shown = false;

    catchUpText = &Place<Text>(*root_, "CatchUp", {540, 60});

    summaryPanel = &Place<Panel>(*root_, "MonthSummary", {0, 0}, {600, 420});
    summaryPanel->anchor = Anchor::Center;
    summaryPanel->style = Panel::Style::Sheet;
    summaryText = &Place<Text>(*summaryPanel, "Text", {16, 16});
    Button& summaryClose = Place<Button>(*summaryPanel, "Close", {470, 370}, {120, 36});
    summaryClose.label = "Дальше";
    summaryClose.AddListener([this] { summaryPanel->shown = false; });
    summaryPanel->shown = false;
}

void HudView::OpenCloseCalendar() {
    if (!calendarPanel) return;
    calendarPanel->shown = !calendarPanel->shown;
    if (TimePanel::instance) TimePanel::instance->isOpen = calendarPanel->shown;
    shownMonthCells_ = -1;  // redraw on opening
}

void HudView::ShowMonthSummary(const MonthSummary& summary) {
    if (!summaryPanel) return;
    std::map<CropsType, int> counts;
    for (CropsType c : summary.cropsQueue) ++counts[c];
    std::string text = "Месяц окончен!\nСобрано за месяц:\n";
    for (const auto& [crop, n] : counts) text += "  " + CropName(crop) + ": " + std::to_string(n) + "\n";
    if (counts.empty()) text += "  ничего\n";
    text += "Всего урожая: " + std::to_string(summary.allCrops);
    summaryText->text = text;
    summaryPanel->shown = true;
    // The month's harvest rains down behind the text, at most forty pictures.
    for (auto& [image, speed] : falling_) summaryPanel->Remove(*image);
    falling_.clear();
    IRandom& random = engine().random();
    std::size_t n = 0;
    for (CropsType c : summary.cropsQueue) {
        if (n++ >= 40) break;
        const CropSO* crop = CropsTable::instance ? CropsTable::CropByType(c) : nullptr;
        if (!crop) continue;
        Image& veg = summaryPanel->Add<Image>("Falling");
        veg.sprite = crop->VegSprite;
        veg.size = {36, 36};
        veg.position = {random.RangeFloat(0, 560), random.RangeFloat(-420, -40)};
        falling_.emplace_back(&veg, random.RangeFloat(60, 160));
    }
}

void HudView::SyncBattery(float dt) {
    const HudState& hud = UIScript::instance->hud;
    // As many charge pictures as the battery holds units.
    const int units = PlayerController::instance ? PlayerController::instance->maxEnergy : 0;
    if (static_cast<int>(chargeImages.size()) != units) {
        chargesPanel->RemoveAllChildren();
        chargeImages.clear();
        for (int i = 0; i < units; ++i) {
            Image& charge = Place<Image>(*chargesPanel, "Charge", {static_cast<float>(i) * 24.0f, 0}, {20, 20});
            charge.sprite = "hud/charge";
            chargeImages.push_back(&charge);
        }
    }
    for (std::size_t i = 0; i < chargeImages.size(); ++i) {
        Image& c = *chargeImages[i];
        if (hud.blinking) {
            c.shown = hud.blinkVisible;
            c.sprite = hud.blinkRed ? "hud/charge_red" : "hud/charge";
        } else {
            c.shown = static_cast<int>(i) < hud.charge;
            c.sprite = "hud/charge";
        }
    }
    if (!summaryPanel->shown) return;
    for (auto& [image, speed] : falling_) {
        image->position.y += speed * dt;
        if (image->position.y > 420) image->position.y = -40;  // round again while the panel is up
    }
}

void HudView::SyncBackpack() {
    const HudState& hud = UIScript::instance->hud;
    backpackPanel->shown = hud.backpackOpen;
    if (!hud.backpackOpen || (backpackBuilt_ && shownSeeds_ == hud.backpackSeeds)) return;
    // Rebuilt only when the seeds change, never under a press.
    backpackBuilt_ = true;
    shownSeeds_ = hud.backpackSeeds;
    backpackGrid->RemoveAllChildren();
    backpackGrid->columns = std::max(1, hud.backpackColumns);
    if (hud.backpackSeeds.empty()) backpackGrid->Add<Text>("Empty").text = "Семян нет:\nзагляните\nв лавку семян";
    for (const auto& [seedCrop, count] : hud.backpackSeeds) {
        const CropsType crop = seedCrop;  // a lambda may not capture a structured binding
        Button& b = backpackGrid->Add<Button>(std::string(EnumName(crop).value_or("?")));
        b.label = CropName(crop) + " ×" + std::to_string(count);
        if (const CropSO* c = CropsTable::instance ? CropsTable::CropByType(crop) : nullptr) b.sprite = c->SeedSprite;
        b.AddListener([crop] {
            if (InventoryManager::instance) InventoryManager::instance->ChooseSeed(crop);
            if (UIScript::instance) UIScript::instance->OpenCloseBackpack();
            if (PlayerController::instance) PlayerController::instance->ChangeTool(2);
        });
    }
}

void HudView::SyncCalendar() {
    TimeManager* time = TimeManager::instance;
    if (!time || !calendarPanel->shown) return;
    const bool forecast = Forecast();
    if (shownMonthCells_ == time->MaxDays && shownDay_ == time->day && shownForecast_ == forecast) return;
    shownMonthCells_ = time->MaxDays;
    shownDay_ = time->day;
    shownForecast_ = forecast;
    const HappeningType today = time->Today();
    calendarTitle->text = "Календарь: день " + std::to_string(time->day + 1) + " из " + std::to_string(time->MaxDays) +
                          (today == HappeningType::None ? "" : ", сегодня: " + EventName(today));
    calendarGrid->RemoveAllChildren();
    const int blanks = time->SkipDaysAmount > 0 ? time->SkipDaysAmount : 0;
    for (int i = 0; i < blanks; ++i) calendarGrid->Add<Panel>("Blank");
    for (int d = 0; d < time->MaxDays; ++d) {
        HappeningType h = time->daysHappenings[static_cast<std::size_t>(d)];
        // Future events stay hidden without the forecast tool; market days
        // are known in advance.
        const bool hidden = !forecast && d >= time->day && h != HappeningType::Marketplace && h != HappeningType::None;
        if (hidden) h = HappeningType::Unknown;
        Panel& cell = calendarGrid->Add<Panel>("Day" + std::to_string(d + 1));
        Text& number = cell.Add<Text>("Number");
        number.text = d < time->day    ? "<color=#8a8a8a>" + std::to_string(d + 1) + " ✓</color>"
                      : d == time->day ? "<color=#2e7d32>" + std::to_string(d + 1) + "</color>"
                                       : std::to_string(d + 1);
        if (h != HappeningType::None) {
            Image& mark = cell.Add<Image>("Event");
            mark.position = {44, 20};
            mark.size = {34, 34};  // a mark inside the 84×58 cell
            if (const WeatherSO* w = WeatherTable::instance ? WeatherTable::WeatherByType(h) : nullptr)
                mark.sprite = w->DaySprite;
        }
    }
}

void HudView::Update(float dt) {
    UIScript* ui = UIScript::instance;
    if (!root_ || !ui) return;
    const HudState& hud = ui->hud;
    PlayerController* player = PlayerController::instance;
    const int max = player ? player->maxEnergy : hud.charge;
    if (hud.blinking)
        batteryText->text = hud.blinkVisible ? "<color=#d32f2f>Энергия: 0/" + std::to_string(max) + "</color>" : "";
    else
        batteryText->text = "Энергия: " + std::to_string(hud.charge) + "/" + std::to_string(max);
    coinsText->text = "Монеты: " + std::to_string(hud.coins);
    if (TimePanel::instance) timeText->text = TimePanel::instance->timeText;
    for (int i = 0; i < 4; ++i) {
        std::string label = kSlotNames[i];
        if (i == 2) label = CropName(hud.seedSlotCrop) + " ×" + std::to_string(hud.seedSlotCount);
        static const ToolUIType kSlotUi[] = {ToolUIType::Hoe, ToolUIType::Watercan, ToolUIType::Seed,
                                             ToolUIType::Scythe};
        const bool buffed = hud.slotIcons.count(kSlotUi[i]) || (i == 2 && hud.backpackBuffed);
        slots[static_cast<std::size_t>(i)]->label =
            (hud.hoverSlot == i ? "▶ " : "") + label + (buffed ? " ★" : "") + " [" + std::to_string(i + 1) + "]";
    }
    if (TimeManager* time = TimeManager::instance) {
        slots[4]->label = "День " + std::to_string(time->day + 1);
        // The small day cell: today's mark, hidden as the calendar hides it.
        slots[4]->sprite.clear();
        if (TimePanel* panel = TimePanel::instance)
            if (panel->lilDay.happening != HappeningType::None || panel->lilDay.showDefault)
                if (const WeatherSO* w =
                        WeatherTable::instance ? WeatherTable::WeatherByType(panel->lilDay.happening) : nullptr)
                    slots[4]->sprite = w->DaySprite;
        helloPanel->shown = time->helloShown;
        helloText->text = time->HelloText;
        catchUpText->text = time->CatchUpText().empty() ? "" : "Прошедшие дни: " + time->CatchUpText();
        if (time->monthsEnded != monthsSeen_) {
            monthsSeen_ = time->monthsEnded;
            // A training's month ends in the training results instead.
            if (!time->lastSummary.isTraining) ShowMonthSummary(time->lastSummary);
        }
    }
    SyncBattery(dt);
    seedShopButton->interactable = hud.seedShopUsable;
    toolShopButton->interactable = hud.toolShopUsable;
    SyncBackpack();
    SyncCalendar();
}

}  // namespace sotka
