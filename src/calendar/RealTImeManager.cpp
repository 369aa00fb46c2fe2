#include "calendar/RealTImeManager.h"

#include <chrono>
#include <cmath>

namespace sotka {
namespace {

// Local wall-clock time as seconds on a uniform count of days: the local
// date's day number times 86400 plus the local time of day, keeping the
// fraction (a refill moment can be passed by less than a second). Days are
// counted on this scale, not on the real elapsed time, so that a day of 23 or
// 25 hours at a daylight-saving change still holds exactly one midnight.
double LocalSeconds(TimePoint t) {
    // Whole seconds are taken by flooring so the fraction is never negative.
    const auto whole = std::chrono::floor<std::chrono::seconds>(t);
    const LocalDateTime local = ToLocal(whole);
    const std::chrono::sys_days date{std::chrono::year{local.year} / local.month / local.day};
    const std::chrono::duration<double> fraction = t - whole;
    return static_cast<double>(date.time_since_epoch().count()) * 86400.0 + local.hour * 3600.0 + local.minute * 60.0 +
           local.second + fraction.count();
}

double SecondsSinceMidnight(double localSeconds) {
    const double days = std::floor(localSeconds / 86400.0);
    return localSeconds - days * 86400.0;
}

// How many times the day moment `point` came round after `old` up to `now`.
// Whole local days between them each hold one; the remainder holds one more
// when the time of day moved onto or over `point`, wrapping past midnight or
// not. When the clock went back in local time only (the hour repeated at the
// end of summer time), no moment came round.
int Crossings(TimePoint old, TimePoint now, double point) {
    if (now <= old) return 0;
    const double localOld = LocalSeconds(old);
    const double localNow = LocalSeconds(now);
    if (localNow <= localOld) return 0;
    const int days = static_cast<int>((localNow - localOld) / 86400.0);
    const double tOld = SecondsSinceMidnight(localOld);
    const double tNow = SecondsSinceMidnight(localNow);
    const bool reachedSameDay = tOld < point && tNow >= point;
    const bool reachedAfterMidnight = tOld > point && tNow < tOld && tNow >= point;
    const bool reachedBeforeMidnight = tOld <= point && tNow < point && tNow < tOld;
    return days + (reachedSameDay || reachedAfterMidnight || reachedBeforeMidnight ? 1 : 0);
}

}  // namespace

TimePoint RealTImeManager::Now() {
    static const SystemClock systemClock;
    return clock ? clock->Now() : systemClock.Now();
}

int RealTImeManager::TotalSeconds() { return static_cast<int>(SecondsSinceMidnight(LocalSeconds(Now()))); }

int RealTImeManager::TotalMinutes() { return TotalSeconds() / 60; }

void RealTImeManager::ChangeDayPoint(double newPoint, bool byPlayer) {
    EnergyRefillPoint = newPoint;
    if (byPlayer) skipOne = true;
}

int RealTImeManager::DaysGone(TimePoint old) { return Crossings(old, Now(), NextDayTimePoint); }

bool RealTImeManager::IsRefillingEnergy(TimePoint old) {
    int due = Crossings(old, Now(), EnergyRefillPoint);
    if (due >= 1 && skipOne) {
        skipOne = false;
        --due;
    }
    return due >= 1;
}

int RealTImeManager::MinutesToEnergyRefill() {
    const int now = TotalMinutes();
    const int refill = static_cast<int>(EnergyRefillPoint) / 60;
    return refill > now ? refill - now : refill + 1440 - now;
}

std::string RealTImeManager::TimeToString(int minutes) {
    std::string text = minutes < 600 ? "0" : "";
    text += std::to_string(minutes / 60);
    text += ':';
    if (minutes % 60 <= 9) text += '0';
    text += std::to_string(minutes % 60);
    return text;
}

}  // namespace sotka
