#pragma once
// The rules that tie the real-time and fast-time modes to the device clock:
// the calendar day changes at local midnight, and energy refills once a day
// at the moment the player picked in the settings.
//
// The rules are static and live for the whole run, across scenes, because
// the settings set the refill moment before any play scene exists. Every
// moment of the day is in seconds since local midnight; every "now" is read
// from `clock`, and times of day are the local time that clock reports. Days
// are counted as local calendar midnights, so a daylight-saving change
// neither loses nor doubles one. Main thread only.

#include <string>

#include "platform/Clock.h"

namespace sotka {

class RealTImeManager final {
public:
    RealTImeManager() = delete;

    // The clock "now" is read from. Not owned: the play scene points it at
    // the engine's device clock, and whoever sets it clears it before that
    // clock goes away. While it is null the rules read the system clock.
    static inline const IDeviceClock* clock = nullptr;

    // The calendar day changes at midnight.
    static constexpr double NextDayTimePoint = 0.0;
    // Seconds since midnight of the daily energy refill; noon until the
    // settings load.
    static inline double EnergyRefillPoint = 43200.0;
    // Set when the player moves the refill moment: the next refill that
    // falls due is withheld once, so that moving the moment back and forth
    // cannot buy extra energy.
    static inline bool skipOne = false;

    static TimePoint Now();
    // Whole seconds and whole minutes since local midnight now.
    static int TotalSeconds();
    static int TotalMinutes();

    // Moves the refill moment. `byPlayer` is false when the settings are
    // restored at start-up (they restore `skipOne` themselves) and true when
    // the player picks another moment.
    static void ChangeDayPoint(double newPoint, bool byPlayer);
    static bool IsSkipOne() { return skipOne; }
    static void Skipped() { skipOne = false; }

    // Midnights passed between `old` and now; 0 when `old` is not in the
    // past (the clock was set back).
    static int DaysGone(TimePoint old);
    // Whether the refill moment has been passed since `old`. However many
    // days went by, it answers a single refill. A due refill consumes
    // `skipOne` and is withheld when it was the only one due.
    static bool IsRefillingEnergy(TimePoint old);
    // Whole minutes until the next refill minute, 1 to 1440; a full day when
    // the clock is on the refill minute itself.
    static int MinutesToEnergyRefill();
    // A minute count as HH:MM, hours not wrapped: 1440 gives "24:00".
    static std::string TimeToString(int minutes);
};

}  // namespace sotka
