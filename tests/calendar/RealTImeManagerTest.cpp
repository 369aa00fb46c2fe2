#include <chrono>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>

#include "ScopedTimeZone.h"
#include "calendar/RealTImeManager.h"

namespace sotka {
namespace {

using namespace std::chrono_literals;

// Taken while the program starts, before any test touches the rules: the
// members are constant-initialised, so they already hold their start values.
const double startRefillPoint = RealTImeManager::EnergyRefillPoint;
const bool startSkipOne = RealTImeManager::skipOne;

constexpr double kMidnight = 0.0;
constexpr double kNoon = 12 * 3600.0;

using test::ScopedTimeZone;

// A local moment written "YYYY-MM-DD HH:MM:SS", optionally with ".mmm".
TimePoint At(std::string_view text) {
    const std::size_t dot = text.find('.');
    const std::optional<LocalDateTime> local = ParseDateTime(text.substr(0, dot));
    if (!local) {
        ADD_FAILURE() << "bad moment in a test: " << text;
        return {};
    }
    const auto millis = dot == std::string_view::npos ? 0 : std::stoi(std::string(text.substr(dot + 1)));
    return FromLocal(*local) + std::chrono::milliseconds(millis);
}

// Every test starts from a noon refill without a pending skip, on a clock it
// sets by hand, in UTC so no local daylight-saving jump falls inside a case.
class RealTImeManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        RealTImeManager::clock = &deviceClock;
        RealTImeManager::ChangeDayPoint(kNoon, false);
        RealTImeManager::Skipped();
    }
    void TearDown() override {
        // Other suites share the rules and see them as the program started.
        RealTImeManager::clock = nullptr;
        RealTImeManager::ChangeDayPoint(startRefillPoint, false);
        RealTImeManager::skipOne = startSkipOne;
    }

    ScopedTimeZone utc{"UTC"};
    ManualClock deviceClock;
};

TEST_F(RealTImeManagerTest, ProgramStartsWithNoonRefillAndNoSkip) {
    EXPECT_EQ(startRefillPoint, 43200.0);
    EXPECT_FALSE(startSkipOne);
    EXPECT_EQ(RealTImeManager::NextDayTimePoint, 0.0);
}

TEST_F(RealTImeManagerTest, OnlyAPlayersChoiceOfRefillMomentSetsTheSkip) {
    RealTImeManager::ChangeDayPoint(6 * 3600.0, false);
    EXPECT_EQ(RealTImeManager::EnergyRefillPoint, 21600.0);
    EXPECT_FALSE(RealTImeManager::IsSkipOne());

    RealTImeManager::ChangeDayPoint(18 * 3600.0, true);
    EXPECT_EQ(RealTImeManager::EnergyRefillPoint, 64800.0);
    EXPECT_TRUE(RealTImeManager::IsSkipOne());

    // Loading the settings again restores the flag separately; the move
    // itself must not drop a skip the player still owes.
    RealTImeManager::ChangeDayPoint(kMidnight, false);
    EXPECT_EQ(RealTImeManager::EnergyRefillPoint, 0.0);
    EXPECT_TRUE(RealTImeManager::IsSkipOne());

    RealTImeManager::Skipped();
    EXPECT_FALSE(RealTImeManager::IsSkipOne());
}

TEST_F(RealTImeManagerTest, TimeOfDayDropsTheFraction) {
    const struct {
        const char* now;
        int seconds;
        int minutes;
    } cases[] = {
        {"2026-01-15 00:00:00", 0, 0},
        {"2026-01-15 13:45:30.750", 49530, 825},
        {"2026-01-15 23:59:59.999", 86399, 1439},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now);
        deviceClock.Set(At(c.now));
        EXPECT_EQ(RealTImeManager::TotalSeconds(), c.seconds);
        EXPECT_EQ(RealTImeManager::TotalMinutes(), c.minutes);
    }
}

// A zone half an hour off whole hours puts local midnight where no UTC
// reading of the clock would find it.
TEST_F(RealTImeManagerTest, DaysAndRefillsFollowLocalMidnightNotUtc) {
    const ScopedTimeZone india{"IST-5:30"};
    const auto utcDay = std::chrono::sys_days{std::chrono::year{2026} / 1 / 15};
    const TimePoint old = utcDay + 18h;     // 23:30 local
    deviceClock.Set(utcDay + 18h + 45min);  // 00:15 local, next day
    RealTImeManager::ChangeDayPoint(kMidnight, false);

    EXPECT_EQ(RealTImeManager::TotalMinutes(), 15);
    EXPECT_EQ(RealTImeManager::DaysGone(old), 1);
    EXPECT_TRUE(RealTImeManager::IsRefillingEnergy(old));
}

// Summer time in Berlin starts on 29 March 2026 (a day of 23 hours) and ends
// on 25 October 2026 (25 hours): each still holds one midnight and one noon.
TEST_F(RealTImeManagerTest, ADaylightSavingChangeNeitherLosesNorDoublesAMidnight) {
    const ScopedTimeZone berlin{"Europe/Berlin"};
    const struct {
        const char* old;
        const char* now;
        double point;
        int crossings;
    } cases[] = {
        {"2026-03-28 23:30:00", "2026-03-29 23:45:00", kMidnight, 1},
        {"2026-10-24 23:30:00", "2026-10-25 23:15:00", kMidnight, 1},
        {"2026-03-28 23:30:00", "2026-03-30 00:15:00", kMidnight, 2},
        {"2026-03-28 11:30:00", "2026-03-29 11:45:00", kNoon, 1},
        {"2026-10-24 12:30:00", "2026-10-25 12:15:00", kNoon, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.old) + " -> " + c.now);
        deviceClock.Set(At(c.now));
        RealTImeManager::ChangeDayPoint(c.point, false);
        if (c.point == kMidnight) {
            EXPECT_EQ(RealTImeManager::DaysGone(At(c.old)), c.crossings);
        }
        EXPECT_EQ(RealTImeManager::IsRefillingEnergy(At(c.old)), c.crossings >= 1);
    }
}

TEST_F(RealTImeManagerTest, DaysGoneCountsMidnightsPassed) {
    const struct {
        const char* old;
        const char* now;
        int days;
    } cases[] = {
        {"2026-01-15 23:00:00", "2026-01-16 01:00:00", 1},
        {"2026-01-15 01:00:00", "2026-01-16 23:00:00", 1},
        {"2026-01-15 23:00:00", "2026-01-15 23:30:00", 0},
        // A midnight that old sits on has already been counted.
        {"2026-01-15 00:00:00", "2026-01-15 23:59:59.999", 0},
        {"2026-01-15 10:00:00", "2026-01-16 10:00:00", 1},
        {"2026-01-15 23:59:59.900", "2026-01-16 00:00:00.100", 1},
        // Days without play, across a month end.
        {"2026-01-28 10:00:00", "2026-02-02 09:00:00", 5},
        {"2026-01-28 10:00:00", "2026-02-02 11:00:00", 5},
        // The clock was set back: nothing has passed.
        {"2026-01-15 10:00:00", "2026-01-15 10:00:00", 0},
        {"2026-01-16 23:00:00", "2026-01-15 01:00:00", 0},
        {"2026-01-20 10:00:00", "2026-01-15 10:00:00", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.old) + " -> " + c.now);
        deviceClock.Set(At(c.now));
        EXPECT_EQ(RealTImeManager::DaysGone(At(c.old)), c.days);
    }
}

TEST_F(RealTImeManagerTest, IsRefillingEnergyWhenTheRefillMomentWasPassed) {
    const struct {
        const char* why;
        double point;
        const char* old;
        const char* now;
        bool skipBefore;
        bool refill;
        bool skipAfter;
    } cases[] = {
        {"reached on the refill minute", kNoon, "2026-01-15 11:59:00", "2026-01-15 12:00:00", false, true, false},
        {"saved on the moment, same day", kNoon, "2026-01-15 12:00:00", "2026-01-15 12:30:00", false, false, false},
        {"passed after midnight", kNoon, "2026-01-15 13:00:00", "2026-01-16 12:00:00", false, true, false},
        {"a minute short next day", kNoon, "2026-01-15 13:00:00", "2026-01-16 11:59:00", false, false, false},
        {"midnight refill, saved at midnight", kMidnight, "2026-01-15 00:00:00", "2026-01-15 15:00:00", false, false,
         false},
        {"midnight refill, passed", kMidnight, "2026-01-15 23:00:00", "2026-01-16 01:00:00", false, true, false},
        {"saved a quarter second after it", kNoon, "2026-01-15 12:00:00.250", "2026-01-16 11:59:59.900", false, false,
         false},
        {"saved a quarter second before it", kNoon, "2026-01-15 11:59:59.750", "2026-01-15 12:00:00", false, true,
         false},
        // Saved on the moment, then the day wrapped before reaching it again:
        // the saved moment itself counts as passed.
        {"saved on the moment, wrapped", kNoon, "2026-01-15 12:00:00", "2026-01-16 11:00:00", false, true, false},
        {"days without play give one answer", kNoon, "2026-01-10 13:00:00", "2026-01-15 11:00:00", false, true, false},
        {"skip waits for a due refill", kNoon, "2026-01-15 12:00:00", "2026-01-15 12:30:00", true, false, true},
        {"skip takes one of several", kNoon, "2026-01-10 13:00:00", "2026-01-15 11:00:00", true, true, false},
        {"clock set back keeps the skip", kNoon, "2026-01-16 11:00:00", "2026-01-15 12:30:00", true, false, true},
        {"clock set back, no refill", kNoon, "2026-01-16 11:00:00", "2026-01-15 12:30:00", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        RealTImeManager::ChangeDayPoint(c.point, false);
        RealTImeManager::skipOne = c.skipBefore;
        deviceClock.Set(At(c.now));
        EXPECT_EQ(RealTImeManager::IsRefillingEnergy(At(c.old)), c.refill);
        EXPECT_EQ(RealTImeManager::IsSkipOne(), c.skipAfter);
    }
}

TEST_F(RealTImeManagerTest, SkipWithholdsTheFirstDueRefillAndGrantsTheNext) {
    RealTImeManager::ChangeDayPoint(kNoon, true);

    deviceClock.Set(At("2026-01-15 12:00:00"));
    EXPECT_FALSE(RealTImeManager::IsRefillingEnergy(At("2026-01-15 11:59:00")));
    EXPECT_FALSE(RealTImeManager::IsSkipOne());

    deviceClock.Set(At("2026-01-16 12:00:00"));
    EXPECT_TRUE(RealTImeManager::IsRefillingEnergy(At("2026-01-16 11:59:00")));
}

TEST_F(RealTImeManagerTest, MinutesToEnergyRefillCountsToTheNextRefillMinute) {
    const struct {
        double point;
        const char* now;
        int minutes;
    } cases[] = {
        {kNoon, "2026-01-15 11:30:00", 30},
        {kNoon, "2026-01-15 12:10:00", 1430},
        {kNoon, "2026-01-15 12:00:00", 1440},
        {kNoon, "2026-01-15 12:00:59", 1440},
        {kNoon, "2026-01-15 11:59:59", 1},
        {kNoon, "2026-01-15 00:00:00", 720},
        {kMidnight, "2026-01-15 23:59:00", 1},
        {kMidnight, "2026-01-15 00:00:30", 1440},
        // A moment between minutes counts from the minute it falls in.
        {43230.9, "2026-01-15 12:00:10", 1440},
        {43230.9, "2026-01-15 11:59:50", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.point) + " at " + c.now);
        RealTImeManager::ChangeDayPoint(c.point, false);
        deviceClock.Set(At(c.now));
        EXPECT_EQ(RealTImeManager::MinutesToEnergyRefill(), c.minutes);
    }
}

TEST(RealTImeManagerTextTest, TimeToStringPadsHoursAndMinutesButNeverWraps) {
    const struct {
        int minutes;
        const char* text;
    } cases[] = {
        {0, "00:00"},   {9, "00:09"},   {10, "00:10"},   {65, "01:05"},
        {599, "09:59"}, {600, "10:00"}, {1430, "23:50"}, {1440, "24:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(RealTImeManager::TimeToString(c.minutes), c.text) << c.minutes;
}

TEST_F(RealTImeManagerTest, WithoutAClockTheRulesReadTheSystemClock) {
    RealTImeManager::clock = nullptr;
    const TimePoint now = std::chrono::system_clock::now();
    // Three whole days, and a fourth midnight only if one falls between the
    // two readings of the system clock.
    const int days = RealTImeManager::DaysGone(now - 72h);
    EXPECT_GE(days, 3);
    EXPECT_LE(days, 4);
    EXPECT_TRUE(RealTImeManager::IsRefillingEnergy(now - 25h));
    EXPECT_FALSE(RealTImeManager::IsRefillingEnergy(now + 1h));
}

}  // namespace
}  // namespace sotka
