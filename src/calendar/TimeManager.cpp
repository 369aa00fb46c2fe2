#include "calendar/TimeManager.h"

#include "economy/InventoryManager.h"
#include "field/SmartTilemap.h"
#include "player/PlayerController.h"
#include "ui/UIScript.h"

namespace sotka {

HappeningType TimeManager::Today() const {
    return day >= 0 && day < static_cast<int>(daysHappenings.size()) ? daysHappenings[static_cast<std::size_t>(day)]
                                                                     : HappeningType::None;
}

void TimeManager::AddDay() {
    lastDay = StartRoutine(DayPointRoutine());
    if (PlayerController::instance) PlayerController::instance->RestoreEnergy();
}

Routine TimeManager::DayPointRoutine() {
    ++day;
    // The month's end and its new calendar come with the full calendar; for
    // now a month simply starts over.
    if (day >= MaxDays) day = 0;
    if (InventoryManager::instance) InventoryManager::instance->BrokeTools();
    if (UIScript::instance) UIScript::instance->UpdateToolsImages();
    SmartTilemap* field = SmartTilemap::instance;
    if (!field) co_return;
    if (day >= 1) co_await field->EndDayEvent(daysHappenings[static_cast<std::size_t>(day - 1)]);
    co_await field->NewDay();
}

}  // namespace sotka
