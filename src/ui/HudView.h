#pragma once
// The heads-up display as widgets: the status bar (battery, coins, time),
// the tool bar (four hand tools and the calendar slot), the side column
// (backpack, shops, end of day, settings), the backpack, the big calendar,
// the greeting, the time hint, the catch-up line, the toast line of refused
// actions, the hover card of the cell under the pointer and the month
// summary. It reads the game's state (UIScript's HudState, the calendar,
// the inventory) and touches a widget only when what it shows changed; its
// buttons call the game's own operations, so the screen holds no state of
// its own. Built under the HUD's canvas; works headless too.
//
// Layout: made for a 1280×720 canvas that the kernel scales to the window.
// The three bars are anchored to their edges and reserve them, so the field
// is fitted between them; every dialog is a sheet centred in the window,
// and opening one closes the panels it would cover.

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "calendar/TimeManager.h"
#include "calendar/TimePanel.h"
#include "platform/Widgets.h"
#include "ui/HudData.h"
#include "ui/SoundStarter.h"

namespace sotka {

class HudView final : public SoundStarter {
public:
    explicit HudView(Widget* root, HudData data = {}) : root_(root), data_(std::move(data)) {}

    void Awake() override;
    void Update(float dt) override;

    // The interface scale the pointer position is divided by to land in
    // canvas pixels: the one the layout uses for this window.
    float UiScale();

    // The widgets, for tests and for players' bug reports.
    Panel* topBar = nullptr;
    Text* batteryText = nullptr;
    std::vector<Image*> chargeImages;  // one per unit of energy
    Panel* chargesPanel = nullptr;
    Text* coinsText = nullptr;
    Text* timeText = nullptr;
    Panel* fastPanel = nullptr;
    std::vector<Button*> slots;  // hoe, watering can, seed bag, scythe, calendar
    Panel* sideButtons = nullptr;
    Button* backpackButton = nullptr;
    Panel* backpackPanel = nullptr;
    Grid* backpackGrid = nullptr;
    Button* seedShopButton = nullptr;
    Button* toolShopButton = nullptr;
    Button* settingsButton = nullptr;
    Button* croponomButton = nullptr;  // opens the encyclopedia
    Button* endDayButton = nullptr;
    Button* leaderboardButton = nullptr;
    Panel* calendarPanel = nullptr;
    Grid* calendarGrid = nullptr;
    Text* calendarTitle = nullptr;
    Panel* timeHintPanel = nullptr;
    Button* timeHintClose = nullptr;
    Panel* helloPanel = nullptr;
    Text* helloText = nullptr;
    Panel* catchUpPanel = nullptr;
    Text* catchUpText = nullptr;
    Panel* toastPanel = nullptr;
    Text* toastText = nullptr;
    Panel* cellCard = nullptr;
    Text* cellCardText = nullptr;
    Panel* summaryPanel = nullptr;
    Text* MonthCropsCollectedText = nullptr;
    Text* AllCropsCollectedText = nullptr;
    Panel* Walls = nullptr;
    // Where dropped vegetables start: on the segment between the corners,
    // in the coordinates of Walls.
    Vec2 Lcorner{40, 0};
    Vec2 Rcorner{520, 0};

    // How many times a shown text or picture was rewritten, for the test
    // that a day-end walk does not rebuild the HUD every frame.
    int widgetWrites = 0;

    // The food market and building mode (kept apart for an easy merge).
    Button* marketButton = nullptr;
    Button* buildingModeButton = nullptr;

    void OpenCloseCalendar();
    // Writes the tool slots again in the next update, after something else
    // (the tutorial's highlight) has drawn on them.
    void RedrawSlots() { shown_.slotsInit = false; }
    void ShowMonthSummary(const MonthSummary& summary);
    // Shows the time hint of the real-time mode; false closes it.
    void ShowTimeHint(bool show);
    // Closes the HUD's panels other than `keep`, so that no two cover each
    // other.
    void CloseOthers(const Widget* keep);

private:
    void Build();
    void BuildTopBar();
    void BuildToolBar();
    void BuildSideButtons();
    void BuildDialogs();
    Button& AddButton(Widget& parent, const std::string& name, const std::string& label);
    void SyncStatus();
    void SyncSlots();
    void SyncBattery();
    void SyncBackpack();
    void SyncCalendarSlot();
    void SyncDayTexts();
    void SyncToast();
    void SyncCellCard();
    void SyncFalling(float dt);
    void RefreshCalendar();
    Routine DropCrops(std::deque<CropsType> cropsQueue);
    template <class T, class V>
    void Set(T& field, const V& value) {
        if (field == value) return;
        field = value;
        ++widgetWrites;
    }

    Widget* root_;
    HudData data_;

    // What the widgets show now; a widget is written only when its source
    // differs from these.
    struct Shown {
        int charge = -1, maxEnergy = -1, coins = -1, hoverSlot = -1, seedCount = -1, day = -1, toastSerial = -1;
        int catchUpDone = -1, catchUpTotal = -1;
        bool blinking = false, blinkVisible = true, blinkRed = false, backpackBuffed = false, helloShown = false;
        bool seedShopUsable = true, toolShopUsable = false, backpackOpen = false, slotsInit = false;
        CropsType seedCrop = CropsType::None;
        std::map<ToolUIType, Sprite> slotIcons;
        DayCell lilDay{-2};
        Sprite calendarIcon;
        bool calendarInit = false;
        std::string timeText;
        bool cardShown = false;
        Vector3Int cardCell{};
        TileType cardType = TileType::None;
        bool cardActive = true;
        Vec2 cardPointer{-1, -1};
    } shown_;
    int monthsSeen_ = 0;
    std::vector<std::pair<CropsType, int>> shownSeeds_;
    void BuildMarketButtons(Widget& side);
    void SyncBuildingMode();
    Panel* buildingModeHolder_ = nullptr;
    bool backpackBuilt_ = false;
    // The month summary's vegetables, falling: widget and speed in pixels
    // per second; a vegetable that reached the floor of Walls stops.
    std::vector<std::pair<Image*, float>> falling_;
};

}  // namespace sotka
