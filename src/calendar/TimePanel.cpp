/*
 * Keeps a copy of the month's events and works out which one the small calendar shows for a day,
 * masking some while the forecast tool's count is below 1. CreateDays must run before
 * UpdateLilCalendar, which reads the stored month.
 */
#include "calendar/TimePanel.h"

#include "calendar/TimeManager.h"
#include "economy/InventoryManager.h"

namespace sotka {

namespace {
// Read without touching the inventory: asking it through IsToolWorking would
// add the tool to the player's tools.
bool ForecastWorks() {
    if (!InventoryManager::instance) return false;
    const std::int32_t* days = InventoryManager::instance->toolsInventory.Find(ToolType::Weatherometr);
    return days && *days >= 1;
}
}  // namespace

void TimePanel::Awake() {
    if (!instance) instance = this;
}

void TimePanel::OnDestroy() {
    if (instance == this) instance = nullptr;
    // TimeManager::Init takes a panel only when this pointer is null, so a stale one would never
    // be replaced.
    if (TimeManager::instance && TimeManager::instance->timePanel == this) TimeManager::instance->timePanel = nullptr;
}

void TimePanel::CreateDays(const std::vector<HappeningType>& days, int skipDaysAmount) {
    daysHappenings = days;
    DaysAmount = static_cast<int>(days.size());
    SkipDaysAmount = skipDaysAmount;
}

void TimePanel::UpdateLilCalendar(int day) {
    // With 31 days stored, day 31 is out of range and reads as None.
    const HappeningType event =
        day >= 0 && day < DaysAmount ? daysHappenings[static_cast<std::size_t>(day)] : HappeningType::None;
    // Events numbered below Unknown show even without the tool.
    if (ToInt(event) >= ToInt(HappeningType::Unknown) && !ForecastWorks())
        lilDay = {day, HappeningType::Unknown, false};
    else
        lilDay = {day, event, true};
}

}  // namespace sotka
