#pragma once
// The heads-up display as widgets: the battery, the coins, the fast panel,
// the backpack, the shop and day buttons, the calendar panels, the greeting,
// the catch-up progress and the month summary. It reads the game's state
// each frame (UIScript's HudState, the calendar, the inventory) and its
// buttons call the game's own operations, so the screen never holds state
// of its own. Built under the HUD's canvas; works headless too.

#include <vector>

#include "calendar/TimeManager.h"
#include "platform/Widgets.h"
#include "ui/SoundStarter.h"

namespace sotka {

class HudView final : public SoundStarter {
public:
    explicit HudView(Widget* root) : root_(root) {}

    void Awake() override;
    void Update(float dt) override;

    // The widgets, for tests and for players' bug reports.
    Text* batteryText = nullptr;
    std::vector<Image*> chargeImages;  // one per unit of energy
    Panel* chargesPanel = nullptr;
    Text* coinsText = nullptr;
    Text* timeText = nullptr;
    std::vector<Button*> slots;  // hoe, watering can, seed bag, scythe, calendar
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
    Panel* helloPanel = nullptr;
    Text* helloText = nullptr;
    Text* catchUpText = nullptr;
    Panel* summaryPanel = nullptr;
    Text* summaryText = nullptr;

    void OpenCloseCalendar();
    void ShowMonthSummary(const MonthSummary& summary);

private:
    void Build();
    void SyncBackpack();
    void SyncCalendar();
    Widget* root_;
    int shownMonthCells_ = -1;
    int shownDay_ = -1;
    bool shownForecast_ = false;
    int monthsSeen_ = 0;
    std::vector<std::pair<CropsType, int>> shownSeeds_;
    // The month summary's vegetables, falling: widget and speed in pixels
    // per second.
    std::vector<std::pair<Image*, float>> falling_;
    void SyncBattery(float dt);
    bool backpackBuilt_ = false;
};

}  // namespace sotka
