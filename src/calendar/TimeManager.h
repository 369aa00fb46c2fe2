#pragma once
// The in-game calendar: the month's days with their events and the current
// day, and the passage to the next day.

#include <vector>

#include "catalogue/Enums.h"
#include "platform/Scene.h"

namespace sotka {

class TimeManager final : public Component {
public:
    static inline TimeManager* instance = nullptr;

    int day = 0;
    int MaxDays = 31;
    std::vector<HappeningType> daysHappenings = std::vector<HappeningType>(31, HappeningType::None);
    float SessionTime = 0;

    void Awake() override { RegisterOrDestroy(this); }
    void OnDestroy() override { Unregister(this); }
    void Update(float dt) override { SessionTime += dt; }

    // One day forward by hand: the day's routine, and the energy refilled.
    void AddDay();
    Routine DayPointRoutine();
    HappeningType Today() const;
    RoutineRef lastDay;
};

}  // namespace sotka
