#pragma once
// What the calendar panel shows, as plain state: the month's events for the
// big calendar, the small cell of the current day and the time of day. The
// desktop renderer draws it; a headless scene has nobody looking.
//
// The first panel created is the one the calendar talks to; a second one
// stays in the scene unused.

#include <string>
#include <vector>

#include "catalogue/Enums.h"
#include "platform/Scene.h"

namespace sotka {

// One calendar cell: a day number (a day index, -1 for a blank cell) and the
// event picture; a plain day shows its picture only when showDefault is set.
struct DayCell {
    int dayNumber = -1;
    HappeningType happening = HappeningType::None;
    bool showDefault = false;

    bool operator==(const DayCell&) const = default;
};

class TimePanel final : public Component {
public:
    static inline TimePanel* instance = nullptr;

    // The month, as the calendar built it.
    std::vector<HappeningType> daysHappenings;
    int DaysAmount = 0;
    // Weekday of the month's first day, Sunday -1; BlankCells() of them
    // precede day 1 in the Monday-first grid.
    int SkipDaysAmount = 0;
    // The small cell of the current day.
    DayCell lilDay;
    // The time of day, h:mm, written by the calendar's timer.
    std::string timeText;
    bool isOpen = false;

    TimePanel() { receivesFrames_ = false; }
    void Awake() override;
    void OnDestroy() override;

    void CreateDays(const std::vector<HappeningType>& days, int skipDaysAmount);
    // Without the forecast tool the small cell hides what is coming: every
    // weather event and the love day show the unknown picture.
    void UpdateLilCalendar(int day);
    int BlankCells() const { return SkipDaysAmount > 0 ? SkipDaysAmount : 0; }
};

}  // namespace sotka
