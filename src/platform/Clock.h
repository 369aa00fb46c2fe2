#pragma once
// The device clock: local date and time. The game asks it for "now"; tests
// and the scenario runner set it by hand.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sotka {

using TimePoint = std::chrono::system_clock::time_point;

// A broken-down local date and time. Weekday follows the game's numbering:
// Monday 0 to Sunday 6.
struct LocalDateTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 3;  // 1970-01-01 was a Thursday

    bool operator==(const LocalDateTime&) const = default;
};

class IDeviceClock {
public:
    virtual ~IDeviceClock() = default;
    virtual TimePoint Now() const = 0;
};

class SystemClock final : public IDeviceClock {
public:
    TimePoint Now() const override { return std::chrono::system_clock::now(); }
};

// A clock that moves only when told to.
class ManualClock final : public IDeviceClock {
public:
    explicit ManualClock(TimePoint start = {}) : now_(start) {}
    TimePoint Now() const override { return now_; }
    void Set(TimePoint t) { now_ = t; }
    void Advance(std::chrono::duration<double> d) {
        now_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(d);
    }

private:
    TimePoint now_;
};

// Local-time conversions through the C library, so TZ is honoured.
LocalDateTime ToLocal(TimePoint t);
// The moment of a local date and time; fields out of range are normalised
// as mktime does, and moments the time point cannot hold are held at its
// ends.
TimePoint FromLocal(const LocalDateTime& local);
int DaysInMonth(int year, int month);
// "YYYY-MM-DD HH:MM:SS"
std::string FormatDateTime(const LocalDateTime& local);
// Nothing for a text that is no date, or names a year outside
// kMinDateYear..kMaxDateYear, which the time point holds with room to spare.
std::optional<LocalDateTime> ParseDateTime(std::string_view text);
inline constexpr int kMinDateYear = 1900;
inline constexpr int kMaxDateYear = 2200;

}  // namespace sotka
