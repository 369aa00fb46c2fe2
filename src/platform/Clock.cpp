/*
 * Converts between time points, local calendar fields and text. ParseDateTime checks the shape,
 * then the ranges with DaysInMonth, and finally goes through FromLocal and ToLocal. That round
 * trip means a local time skipped by a daylight-saving change comes back as a different, existing
 * one.
 */
#include "platform/Clock.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace sotka {

LocalDateTime ToLocal(TimePoint t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    LocalDateTime l;
    l.year = tm.tm_year + 1900;
    l.month = tm.tm_mon + 1;
    l.day = tm.tm_mday;
    l.hour = tm.tm_hour;
    l.minute = tm.tm_min;
    l.second = tm.tm_sec;
    // tm_wday counts from Sunday 0: Sunday gives (0 + 6) % 7 = 6, Monday (1 + 6) % 7 = 0.
    l.weekday = (tm.tm_wday + 6) % 7;
    return l;
}

TimePoint FromLocal(const LocalDateTime& local) {
    std::tm tm{};
    tm.tm_year = local.year - 1900;
    tm.tm_mon = local.month - 1;
    tm.tm_mday = local.day;
    tm.tm_hour = local.hour;
    tm.tm_min = local.minute;
    tm.tm_sec = local.second;
    // A negative value lets mktime work out whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    // The time point counts nanoseconds, which hold the years 1678 to 2261
    // only: moments beyond are held at the edge instead of wrapping round.
    using Seconds = std::chrono::duration<std::int64_t>;
    // The cast drops the fraction of a second and one more is taken off, so converting back to the
    // finer unit below cannot overflow.
    constexpr std::int64_t kLimit =
        std::chrono::duration_cast<Seconds>(std::chrono::system_clock::duration::max()).count() - 1;
    const std::int64_t t = std::clamp<std::int64_t>(std::mktime(&tm), -kLimit, kLimit);
    return TimePoint{std::chrono::duration_cast<std::chrono::system_clock::duration>(Seconds{t})};
}

int DaysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    // So 2000 is a leap year and 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

std::string FormatDateTime(const LocalDateTime& l) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", l.year, l.month, l.day, l.hour, l.minute, l.second);
    return buf;
}

std::optional<LocalDateTime> ParseDateTime(std::string_view text) {
    LocalDateTime l;
    char tail = 0;
    const std::string s(text);
    // The final %c catches trailing text: "2024-01-02 03:04:05x" fills 7 fields and is refused, as
    // is a short text that fills fewer than 6.
    if (std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &l.year, &l.month, &l.day, &l.hour, &l.minute, &l.second,
                    &tail) != 6)
        return std::nullopt;
    if (l.year < kMinDateYear || l.year > kMaxDateYear || l.month < 1 || l.month > 12 || l.day < 1 ||
        l.day > DaysInMonth(l.year, l.month) || l.hour > 23 || l.minute > 59 || l.second > 60 || l.hour < 0 ||
        l.minute < 0 || l.second < 0)
        return std::nullopt;
    // Normalise through the clock so the weekday is right.
    return ToLocal(FromLocal(l));
}

}  // namespace sotka
