// The calendar: month layouts, the day cycle, the month end, saving and
// restoring a month, and the clock timer with its catch-up, on the virtual
// frame clock and a hand-set device clock in UTC.

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ScopedTimeZone.h"
#include "TestWorld.h"
#include "calendar/RealTImeManager.h"
#include "calendar/TimeManager.h"
#include "calendar/TimePanel.h"
#include "modes/GameModeManager.h"
#include "persistence/SaveLoadManager.h"
#include "persistence/SettingsManager.h"
#include "persistence/SettingsProfile.h"
#include "ui/UIScript.h"

namespace sotka {
namespace {

using test::TestWorld;

using test::ScopedTimeZone;

// A local moment written "YYYY-MM-DD HH:MM:SS".
TimePoint At(std::string_view text) {
    // A malformed date only records a failure and yields the default TimePoint, so the test runs
    // on with a wrong moment and still ends as failed. The text has no fraction part here, so
    // moments have whole seconds.
    const std::optional<LocalDateTime> local = ParseDateTime(text);
    if (!local) {
        ADD_FAILURE() << "bad moment in a test: " << text;
        return {};
    }
    return FromLocal(*local);
}

// Day numbers (1-based) of every day carrying one of `events`.
std::set<int> DaysWith(const std::vector<HappeningType>& days, std::set<HappeningType> events) {
    // Vector indices start at 0 and dates at 1: an event at index 16 comes out as 17. An empty
    // month, or one without these events, gives an empty set.
    std::set<int> out;
    for (std::size_t i = 0; i < days.size(); ++i)
        if (events.count(days[i])) out.insert(static_cast<int>(i) + 1);
    return out;
}

// The kinds a month outside training may draw. The training row of the layout test expects just
// rain and erosion.
const std::set<HappeningType> kAllWeather = {HappeningType::Rain, HappeningType::Erosion, HappeningType::Wind,
                                             HappeningType::Insects};

// Builds a whole game world for each test and joins it to two clocks. Frames run on the engine's
// virtual time, while dates come from the hand-set device clock, so running frames does not move
// the date and a test has to set or advance it. The static refill rules outlive the world and are
// therefore saved and put back.
class TimeManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Read before the next lines overwrite them, since TearDown hands exactly these values
        // back to later tests.
        refillPoint0 = RealTImeManager::EnergyRefillPoint;
        skipOne0 = RealTImeManager::skipOne;
        RealTImeManager::ChangeDayPoint(12 * 3600.0, false);
        // ChangeDayPoint with false leaves a pending skip in place, so clearing one needs this
        // separate call.
        RealTImeManager::Skipped();
        // A second panel is not created if the world already brought one; either way the pointer
        // below refers to the current instance.
        if (!TimePanel::instance) w.engine.activeScene()->CreateObject("TimePanel").AddComponent<TimePanel>();
        panel = TimePanel::instance;
        tm().Init();
        w.Fill(TileType::Rocks);  // only the cells a test sets take part in a day
        // The handlers add to fixture members for the whole test, and building or restoring a
        // month may call them too. Tests therefore compare against a count taken beforehand, or
        // clear the list.
        tm().onSeedsNewDay = [this] { ++seedOffers; };
        tm().onMarketTools = [this] { ++toolOffers; };
        tm().onMonthEnd = [this](const MonthSummary& s) { summaries.push_back(s); };
    }
    void TearDown() override {
        RealTImeManager::ChangeDayPoint(refillPoint0, false);
        RealTImeManager::skipOne = skipOne0;
    }

    TimeManager& tm() { return *TimeManager::instance; }
    // The cast is unchecked: it holds only while the TestWorld's engine runs on a ManualClock.
    ManualClock& clock() { return static_cast<ManualClock&>(w.engine.clock()); }
    HudState& hud() { return UIScript::instance->hud; }
    GameModeManager& mode() { return *GameModeManager::instance; }

    // The device clock set to `now` and a month built there: the timer has
    // nothing to catch up afterwards.
    void MonthAt(std::string_view now, bool isTraining = false, bool isNewGame = true) {
        // The clock has to be set first, because GenerateDays takes the month's length, first
        // weekday and, in a new game, the current day from it.
        clock().Set(At(now));
        tm().GenerateDays(isTraining, isNewGame);
    }
    // One day by hand, run to its end.
    void StepDay() {
        // AddDay only starts the day; its work is spread over frames. Waiting for the routine and
        // for the player's unlock keeps the checks that follow from seeing a half-finished day. A
        // failed ASSERT leaves this helper alone, so the calling test goes on.
        tm().AddDay();
        ASSERT_TRUE(w.loop.RunUntil([this] { return tm().lastDay.Done() && PlayerController::canInteract; }));
    }
    // Runs frames until `done` holds, for at most `seconds` of virtual time.
    // The timer never lets the loop fall idle, so the limit is the way out.
    bool RunUntilFor(const std::function<bool()>& done, double seconds = 10) {
        // The condition is tested before the first frame, so one that already holds runs no frames
        // at all. It is evaluated once more for the return value, so a condition with side effects
        // must bear being called twice on the same frame.
        const double end = w.engine.Time() + seconds;
        while (!done() && w.engine.Time() < end) w.loop.StepOnce();
        return done();
    }

    ScopedTimeZone utc{"UTC"};  // before the world: its start-up reads the clock
    // Members are destroyed in reverse order, so the world is gone before the UTC zone is lifted.
    TestWorld w;
    TimePanel* panel = nullptr;
    int seedOffers = 0;
    int toolOffers = 0;
    std::vector<MonthSummary> summaries;
    double refillPoint0 = 0;
    bool skipOne0 = false;
};

// Weekdays run from Monday as 0, but Sunday has two values: -1 when taken from a date and 6 when
// reached by stepping from Saturday. Both lead to Monday: NextDay gives 0 for -1 and for 6. Code
// that compares weekdays must allow for both.
TEST(TimeManagerWeekdays, FunctionsKeepTheTruncatingRemainder) {
    for (auto [d, next] : {std::pair{-1, 0}, {0, 1}, {5, 6}, {6, 0}}) EXPECT_EQ(TimeManager::NextDay(d), next) << d;

    const struct {
        int year, month, first;
    } firsts[] = {
        {2018, 1, 0},   // Monday
        {2022, 1, 5},   // Saturday
        {2023, 1, -1},  // Sunday
        {2023, 10, -1}, {2020, 1, 2}, {2024, 2, 3}, {2000, 3, 2}, {2023, 6, 3},
    };
    for (const auto& c : firsts) EXPECT_EQ(TimeManager::FirstDayInMonth(c.year, c.month), c.first) << c.year << c.month;

    // The day is a 0-based index and dayOfWeek belongs to that day. Negative results name the same
    // weekday seven lower: Saturday 17 June 2023 gives 4 and Sunday 18 June gives -3, both meaning
    // Friday the 30th.
    const struct {
        int day, maxDays, dayOfWeek, last;
    } lasts[] = {
        {0, 31, 0, 2},     // 1 January 2018, a Monday: the 31st is a Wednesday
        {16, 30, 5, 4},    // Saturday 17 June 2023: the 30th is a Friday
        {0, 30, 3, 4},     // Thursday 1 June 2023
        {5, 28, 0, -6},    // a negative sum stays negative
        {17, 30, -1, -3},  // a Sunday taken from a date
    };
    for (const auto& c : lasts)
        EXPECT_EQ(TimeManager::LastDayInMonth(c.day, c.maxDays, c.dayOfWeek), c.last)
            << c.day << " " << c.maxDays << " " << c.dayOfWeek;
}

// Markets fall on Sundays, the first on day 7 minus the skip: skip 5 gives the 2nd, skip -1 gives
// the 8th, so a month that opens on a Sunday has no market on the 1st. Weather takes the multiples
// of 5 that are not markets, which is why the Saturday month lacks the 30th. The single love day
// falls on neither.
TEST_F(TimeManagerTest, MonthsAreLaidOutByTheirFirstWeekday) {
    const struct {
        const char* name;
        const char* today;
        bool training;
        int maxDays, skip;
        std::set<int> markets, weather, loveDays;
        std::set<HappeningType> weatherKinds;
    } months[] = {
        // clang-format off
        {"training", "2023-06-17 10:00:00", true, 31, 0, {7, 14, 21, 28}, {5, 10, 15, 20, 25, 30},
         {9, 11, 12, 13, 16, 17, 18, 19}, {HappeningType::Rain, HappeningType::Erosion}},
        {"Monday", "2018-01-10 10:00:00", false, 31, 0, {7, 14, 21, 28}, {5, 10, 15, 20, 25, 30},
         {9, 11, 12, 13, 16, 17, 18, 19}, kAllWeather},
        {"Saturday", "2022-01-10 10:00:00", false, 31, 5, {2, 9, 16, 23, 30}, {5, 10, 15, 20, 25},
         {14, 17, 18, 19}, kAllWeather},
        {"Sunday", "2023-01-10 10:00:00", false, 31, -1, {8, 15, 22, 29}, {5, 10, 20, 25, 30},
         {9, 11, 12, 13, 14, 16, 17, 18, 19}, kAllWeather},
        {"Wednesday", "2020-01-10 10:00:00", false, 31, 2, {5, 12, 19, 26}, {10, 15, 20, 25, 30},
         {11, 13, 14, 16, 17, 18}, kAllWeather},
        {"Thursday, 30 days", "2023-06-10 10:00:00", false, 30, 3, {4, 11, 18, 25}, {5, 10, 15, 20, 30},
         {12, 13, 14, 16, 17, 19}, kAllWeather},
        {"Monday, 28 days", "2021-02-10 10:00:00", false, 28, 0, {7, 14, 21, 28}, {5, 10, 15, 20, 25},
         {9, 11, 12, 13, 16, 17, 18, 19}, kAllWeather},
        // clang-format on
    };
    for (const auto& m : months) {
        SCOPED_TRACE(m.name);
        std::set<int> loveSeen;
        std::set<HappeningType> weatherSeen;
        // The love day and the weather kinds are drawn at random, so each month is built many
        // times and the results are pooled. With nine love days equally likely, the chance of
        // missing a given one in 200 draws is about 6 in 100 billion.
        for (int draw = 0; draw < 200; ++draw) {
            // Without a new game the month starts at index 0 whatever the date, as the check on
            // the day below expects.
            MonthAt(m.today, m.training, /*isNewGame=*/false);
            ASSERT_EQ(tm().MaxDays, m.maxDays);
            ASSERT_EQ(static_cast<int>(tm().daysHappenings.size()), m.maxDays);
            ASSERT_EQ(tm().SkipDaysAmount, m.skip);
            ASSERT_EQ(tm().day, 0);
            const auto& days = tm().daysHappenings;
            ASSERT_EQ(DaysWith(days, {HappeningType::Marketplace}), m.markets);
            ASSERT_EQ(DaysWith(days, kAllWeather), m.weather);
            const std::set<int> love = DaysWith(days, {HappeningType::Love});
            ASSERT_EQ(love.size(), 1u);
            loveSeen.insert(*love.begin());
            // Unknown stands for a hidden event on the panel's small cell and must not appear in
            // the month itself.
            ASSERT_EQ(DaysWith(days, {HappeningType::Unknown}), std::set<int>{});
            for (int d : m.weather) weatherSeen.insert(days[static_cast<std::size_t>(d - 1)]);
        }
        // Equality works both ways: every listed day has to turn up in some draw, and no other day
        // may.
        EXPECT_EQ(loveSeen, m.loveDays);
        EXPECT_EQ(weatherSeen, m.weatherKinds);
        // The panel shows the month it was given.
        EXPECT_EQ(panel->daysHappenings, tm().daysHappenings);
        EXPECT_EQ(panel->SkipDaysAmount, m.skip);
        // A month starting on Sunday has skip -1, which must not become a negative number of
        // blanks: it gives 0, as a Monday start does.
        EXPECT_EQ(panel->BlankCells(), m.skip > 0 ? m.skip : 0);
        EXPECT_EQ(panel->lilDay.dayNumber, 0);
    }
}

TEST_F(TimeManagerTest, ANewGameStartsTodayWithTheBuildingShopHiddenUntilTheNextMonth) {
    for (bool alwaysOpen : {false, true}) {
        SCOPED_TRACE(alwaysOpen ? "always open" : "normal");
        mode().IsBuildingsShopAlwaysOpen = alwaysOpen;
        // Set to shown beforehand, so a hidden shop afterwards can only come from building the
        // month.
        hud().buildingShopShown = true;
        MonthAt("2023-06-17 10:00:00");
        EXPECT_EQ(tm().day, 16);
        EXPECT_EQ(tm().MaxDays, 30);
        EXPECT_EQ(tm().SkipDaysAmount, 3);
        EXPECT_EQ(hud().buildingShopShown, alwaysOpen);
        EXPECT_EQ(panel->lilDay.dayNumber, 16);
    }
    // Fourteen midnights later it is the 1st of July: the catch-up crosses
    // into the new month, which opens the shop.
    mode().IsBuildingsShopAlwaysOpen = false;
    clock().Set(At("2023-07-01 00:30:00"));
    // No catch-up is running before the timer's first look, so catchUpTotal alone would end the
    // wait at once. The 31 days show that July has replaced June.
    ASSERT_TRUE(RunUntilFor([this] { return tm().MaxDays == 31 && tm().catchUpTotal == 0; }));
    EXPECT_EQ(tm().day, 0);
    EXPECT_EQ(tm().MaxDays, 31);
    EXPECT_EQ(tm().SkipDaysAmount, 5);
    EXPECT_EQ(summaries.size(), 1u);
    EXPECT_TRUE(hud().buildingShopShown);
}

// A day's event runs when the day is left, except on the last day, where leaving ends the month
// instead. Both cases put erosion on the starting day over one soil cell: from the 29th it turns
// to sand, from the 30th it stays soil.
TEST_F(TimeManagerTest, TheLastDaysEventNeverRunsAndTheMonthEndsOnStepping) {
    const struct {
        const char* name;
        const char* start;  // the day whose erosion may run
        int eroded;         // index of that day
        TileType cell;
        bool monthEnds;
    } cases[] = {
        {"29th to 30th", "2023-06-29 18:00:00", 28, TileType::Sand, false},
        {"30th to the 1st", "2023-06-30 18:00:00", 29, TileType::Soil, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        summaries.clear();
        const int ended0 = tm().monthsEnded;
        MonthAt(c.start);
        ASSERT_EQ(tm().day, c.eroded);
        // Overwrites whatever was generated for that day, so the outcome does not depend on the
        // draw.
        tm().daysHappenings[static_cast<std::size_t>(c.eroded)] = HappeningType::Erosion;
        w.Set(0, 0, TileType::Soil);
        InventoryManager& inv = w.inventory();
        // Four tells the two paths apart: an ordinary step uses up one and leaves 3, while a month
        // end takes them all.
        inv.toolsInventory[ToolType::Weatherometr] = 4;
        inv.cropsCollectedQueue = {CropsType::Tomato, CropsType::Corn};
        inv.cropsCollected = 2;
        inv.AllCropsCollected = 7;

        clock().Set(At(c.start) + std::chrono::hours(7));  // 01:00 next day
        // The day must have changed as well, because catchUpTotal is also 0 before the timer has
        // noticed midnight.
        ASSERT_TRUE(RunUntilFor([&] { return tm().day != c.eroded && tm().catchUpTotal == 0; }));
        EXPECT_EQ(w.Cell(0, 0).type, c.cell);
        EXPECT_EQ(tm().monthsEnded - ended0, c.monthEnds ? 1 : 0);
        if (!c.monthEnds) {
            EXPECT_EQ(tm().day, c.eroded + 1);
            EXPECT_EQ(inv.toolsInventory[ToolType::Weatherometr], 3);
            continue;
        }
        // July 2023 starts on a Saturday: its first market is the 2nd.
        EXPECT_EQ(tm().day, 0);
        EXPECT_EQ(tm().MaxDays, 31);
        EXPECT_EQ(tm().SkipDaysAmount, 5);
        EXPECT_EQ(tm().daysHappenings[1], HappeningType::Marketplace);
        EXPECT_EQ(inv.toolsInventory[ToolType::Weatherometr], 0);
        ASSERT_EQ(summaries.size(), 1u);
        const MonthSummary& s = summaries[0];
        EXPECT_FALSE(s.isTraining);
        // The summary still holds the crops while the inventory's queue is empty just below, so it
        // has to be filled before the inventory is cleared.
        EXPECT_EQ(s.cropsQueue, (std::deque<CropsType>{CropsType::Tomato, CropsType::Corn}));
        EXPECT_EQ(s.allCrops, 7);
        EXPECT_EQ(s.cropsCollected, 2);
        EXPECT_TRUE(inv.cropsCollectedQueue.empty());
        // Outside training the counter goes with the month's queue, which is
        // all a restore can count.
        EXPECT_EQ(inv.cropsCollected, 0);
        EXPECT_EQ(tm().lastSummary.cropsQueue, s.cropsQueue);
    }
}

TEST_F(TimeManagerTest, ATrainingMonthEndKeepsTheHarvestAndLeavesTheBuildingShopAlone) {
    mode().GameMode = GameMode::Training;
    hud().buildingShopShown = false;
    MonthAt("2023-06-10 10:00:00", /*isTraining=*/true);
    // Index 30 is the last day of the 31-day training month, so a single step ends it.
    tm().day = 30;
    tm().DayOfWeek = 2;
    // The summary drops the fraction: 75.8 seconds are reported as 75, where rounding would give
    // 76.
    tm().SessionTime = 75.8f;
    w.inventory().cropsCollectedQueue = {CropsType::Tomato};
    w.inventory().cropsCollected = 1;
    w.inventory().AllCropsCollected = 12;
    w.player().SetEnergy(0, false);
    StepDay();

    EXPECT_EQ(w.player().curEnergy, w.player().maxEnergy);  // by hand, energy comes back
    EXPECT_EQ(tm().DayOfWeek, 3);
    // The next month is the device clock's.
    EXPECT_EQ(tm().day, 0);
    // The training month had 31 days; 30 is the length of June, which the device clock shows.
    EXPECT_EQ(tm().MaxDays, 30);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_TRUE(summaries[0].isTraining);
    EXPECT_EQ(summaries[0].sessionSeconds, 75);
    EXPECT_EQ(summaries[0].allCrops, 12);
    EXPECT_EQ(summaries[0].cropsCollected, 1);
    EXPECT_EQ(w.inventory().cropsCollectedQueue, std::deque<CropsType>{CropsType::Tomato});
    EXPECT_FALSE(hud().buildingShopShown);
}

TEST_F(TimeManagerTest, ANewDayRefreshesShopsToolsMarketAndTheSmallCell) {
    MonthAt("2023-06-03 10:00:00");  // a Saturday; the 4th is a market day
    // Sets the weekday to match Saturday the 3rd, since stepping advances the stored value rather
    // than reading it from the date.
    tm().DayOfWeek = 5;
    w.inventory().toolsInventory[ToolType::Weatherometr] = 2;
    // Seeds are offered on each new day, tools only on a market day. Two steps therefore add two
    // seed offers but one tool offer, and the usable shop switches from tools back to seeds.
    const int seeds0 = seedOffers, tools0 = toolOffers;

    StepDay();
    EXPECT_EQ(tm().day, 3);
    EXPECT_EQ(tm().DayOfWeek, 6);  // stepping reaches Sunday as 6
    EXPECT_EQ(seedOffers - seeds0, 1);
    EXPECT_EQ(toolOffers - tools0, 1);
    EXPECT_TRUE(hud().toolShopUsable);
    EXPECT_FALSE(hud().seedShopUsable);
    EXPECT_EQ(w.inventory().toolsInventory[ToolType::Weatherometr], 1);
    EXPECT_EQ(panel->lilDay, (DayCell{3, HappeningType::Marketplace, true}));

    StepDay();
    EXPECT_EQ(tm().DayOfWeek, 0);
    EXPECT_EQ(seedOffers - seeds0, 2);
    EXPECT_EQ(toolOffers - tools0, 1);
    EXPECT_FALSE(hud().toolShopUsable);
    EXPECT_TRUE(hud().seedShopUsable);
    EXPECT_EQ(w.inventory().toolsInventory[ToolType::Weatherometr], 0);
}

// Without the tool, an empty day and a market day are shown as they are, while rain and love both
// appear as Unknown with the flag false. With the tool in stock, the real event is shown.
TEST_F(TimeManagerTest, TheSmallCellHidesComingEventsWithoutTheForecastTool) {
    const struct {
        HappeningType event;
        bool forecast;
        DayCell shown;
    } cases[] = {
        {HappeningType::None, false, {4, HappeningType::None, true}},
        {HappeningType::Marketplace, false, {4, HappeningType::Marketplace, true}},
        {HappeningType::Rain, false, {4, HappeningType::Unknown, false}},
        {HappeningType::Love, false, {4, HappeningType::Unknown, false}},
        {HappeningType::Rain, true, {4, HappeningType::Rain, true}},
        {HappeningType::Love, true, {4, HappeningType::Love, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(*EnumName(c.event)) + (c.forecast ? " with forecast" : ""));
        std::vector<HappeningType> days(30, HappeningType::None);
        days[4] = c.event;
        w.inventory().toolsInventory[ToolType::Weatherometr] = c.forecast ? 3 : 0;
        // A skip of -1 also checks that the panel draws no blank cells for a month starting on
        // Sunday.
        panel->CreateDays(days, -1);
        panel->UpdateLilCalendar(4);
        EXPECT_EQ(panel->lilDay, c.shown);
        EXPECT_EQ(panel->BlankCells(), 0);
    }
}

TEST_F(TimeManagerTest, ASavedMonthComesBackWithItsDateAndWithoutNewToolOffers) {
    MonthAt("2023-06-18 10:00:00");  // a Sunday, market day
    const std::vector<HappeningType> month = tm().daysHappenings;
    const std::vector<std::string> data = tm().GetDaysData();
    ASSERT_EQ(data.size(), 30u);
    EXPECT_EQ(data[17], "Marketplace");
    for (std::size_t i = 0; i < data.size(); ++i) EXPECT_EQ(data[i], *EnumName(month[i]));

    // Another month, of 31 days and with other market dates, is built in between, so the checks
    // below cannot pass on values left over from June.
    MonthAt("2022-01-05 10:00:00");
    // Switched off first, so that only the restore can make it usable again: the 18th is a market
    // day.
    hud().toolShopUsable = false;
    const int tools0 = toolOffers;
    clock().Set(At("2023-06-18 10:00:00"));
    tm().SetDaysWithData(data, At("2023-06-18 10:00:00"));

    EXPECT_EQ(tm().daysHappenings, month);
    EXPECT_EQ(tm().MaxDays, 30);
    EXPECT_EQ(tm().day, 17);
    // The weekday comes from the saved date here, so Sunday is -1, not the 6 that stepping would
    // give.
    EXPECT_EQ(tm().DayOfWeek, -1);
    EXPECT_EQ(tm().SkipDaysAmount, 3);
    EXPECT_TRUE(hud().toolShopUsable);
    EXPECT_EQ(toolOffers, tools0);
    EXPECT_EQ(panel->daysHappenings, month);
    EXPECT_EQ(panel->lilDay.dayNumber, 17);
    EXPECT_TRUE(tm().isLoaded);
    // One timer serves every month built and restored.
    EXPECT_EQ(tm().RunningRoutines(), 1u);
}

// A month that cannot be used as a whole is replaced, while a single unknown name costs only its
// own day. Sixteen entries are one too few for the 17th, whose index is 16. Data that is missing
// altogether brings no warning, but data that is present and bad does.
TEST_F(TimeManagerTest, AMissingOrBrokenSavedMonthIsReplacedByANewOne) {
    std::vector<std::string> thirty(30, "None");
    std::vector<std::string> unknownName = thirty;
    unknownName[2] = "Tornado";
    unknownName[3] = "Rain";
    const struct {
        const char* name;
        std::optional<std::vector<std::string>> data;
        bool replaced;
        bool warns;
    } cases[] = {
        {"missing", std::nullopt, true, false},
        {"empty", std::vector<std::string>{}, true, true},
        {"shorter than its date", std::vector<std::string>(16, "None"), true, true},
        {"unknown day name", unknownName, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty log, or a warning from the previous one would count for it.
        w.log().Clear();
        clock().Set(At("2023-06-17 10:00:00"));
        tm().SetDaysWithData(c.data, At("2023-06-17 10:00:00"));
        bool warned = false;
        for (const auto& line : w.log().lines) warned |= line.level == LogLevel::Warning;
        EXPECT_EQ(warned, c.warns);
        EXPECT_EQ(tm().MaxDays, 30);
        ASSERT_EQ(tm().daysHappenings.size(), 30u);
        if (c.replaced) {
            // A fresh month of the clock, from its first day.
            EXPECT_EQ(tm().day, 0);
            EXPECT_EQ(DaysWith(tm().daysHappenings, {HappeningType::Marketplace}), (std::set<int>{4, 11, 18, 25}));
        } else {
            EXPECT_EQ(tm().day, 16);
            EXPECT_EQ(tm().daysHappenings[2], HappeningType::None);
            EXPECT_EQ(tm().daysHappenings[3], HappeningType::Rain);
        }
    }
}

// The skip finds the weekday of the last day and steps once. For 17 June 2023 that is 4, then 5.
// For Sunday the 18th it is -3, then -2, which lies seven below 5 and means the same Saturday.
TEST_F(TimeManagerTest, SkippingToTheMonthEndSetsTheWeekdayAfterTheLastDay) {
    const struct {
        const char* date;
        int dayOfWeek;
    } cases[] = {
        {"2023-06-17 10:00:00", 5},  // 1 July 2023 is a Saturday
        {"2023-06-01 10:00:00", 5},
        {"2018-01-10 10:00:00", 3},   // 1 February 2018 is a Thursday
        {"2023-06-18 10:00:00", -2},  // from a Sunday the remainder stays negative
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        MonthAt(c.date);
        clock().Set(At(c.date));
        // Saving and restoring the month with its own date makes the stored day and weekday match
        // that date, and both feed the calculation.
        tm().SetDaysWithData(tm().GetDaysData(), At(c.date));
        const int ended0 = tm().monthsEnded;
        tm().SkipToEndMonth();
        EXPECT_EQ(tm().DayOfWeek, c.dayOfWeek);
        EXPECT_EQ(tm().monthsEnded, ended0 + 1);
        EXPECT_EQ(tm().day, 0);
    }
}

TEST_F(TimeManagerTest, ThreeMidnightsWithoutPlayReplayThreeDaysWithThePlayerLockedOut) {
    MonthAt("2023-06-10 20:00:00");
    // Empties the 10th to the 13th, so no random weather can touch the plant. The month must be
    // saved after this, because the restore brings back the saved events.
    for (int i = 9; i <= 12; ++i) tm().daysHappenings[static_cast<std::size_t>(i)] = HappeningType::None;
    const std::vector<std::string> data = tm().GetDaysData();
    w.Set(0, 0, TileType::WateredTomatoSeed);  // grows on each of the three days
    w.player().SetEnergy(0, false);
    const int saves0 = SaveLoadManager::instance->saveCount;

    clock().Set(At("2023-06-13 13:00:00"));
    // The saved date lies three midnights behind the clock, and this gap is what the timer
    // replays. The restore itself still lands on the 10th, as the next checks show.
    tm().SetDaysWithData(data, At("2023-06-10 20:00:00"));
    EXPECT_EQ(tm().day, 9);
    EXPECT_EQ(tm().DayOfWeek, 5);

    std::set<std::string> progress;
    bool unlockedDuringCatchUp = false;
    bool started = false;
    // Looks at the state before every frame, so even a single unlocked frame within the catch-up
    // would be caught. The started flag separates the idle frames before it from its end, and the
    // frame limit stops a timer that never begins.
    for (int frame = 0; frame < 100000; ++frame) {
        if (tm().catchUpTotal > 0) {
            started = true;
            EXPECT_EQ(tm().catchUpTotal, 3);
            progress.insert(tm().CatchUpText());
            unlockedDuringCatchUp |= PlayerController::canInteract;
        } else if (started) {
            break;
        }
        w.loop.StepOnce();
    }
    ASSERT_TRUE(started);
    EXPECT_FALSE(unlockedDuringCatchUp);
    EXPECT_EQ(progress, (std::set<std::string>{"день 1 из 3", "день 2 из 3", "день 3 из 3"}));
    EXPECT_TRUE(PlayerController::canInteract);
    EXPECT_EQ(tm().CatchUpText(), "");
    EXPECT_EQ(tm().day, 12);
    EXPECT_EQ(tm().DayOfWeek, 1);  // a Tuesday
    // One growth stage for each replayed day takes the watered seed to the third stage.
    EXPECT_EQ(w.Cell(0, 0).type, TileType::Tomato_3);
    // Each day's event and growth save, and so does the end of the catch-up.
    EXPECT_EQ(SaveLoadManager::instance->saveCount - saves0, 3 * 2 + 1);
    // Noon was passed: one refill and the greeting.
    EXPECT_EQ(w.player().curEnergy, w.player().maxEnergy);
    EXPECT_TRUE(tm().helloShown);
    // Three noons were passed, yet the greeting comes once. From 13:00 to the next noon is 1380
    // minutes, hence 23:00.
    EXPECT_EQ(tm().HelloText, "Здравствуй Фермер, энергия обновлена\nдо обновления энергии осталось 23:00");
    tm().CloseHelloPanel();
    EXPECT_FALSE(tm().helloShown);

    // The next looks find nothing more to do.
    w.loop.RunFor(10);
    EXPECT_EQ(tm().day, 12);
}

// A save dated long ago (or a damaged date) must not replay thousands of
// days: the catch-up plays the last month's worth, a frame apart, and lands
// on today.
TEST_F(TimeManagerTest, ALongAbsencePlaysOnlyTheLastDaysAFrameApartAndLandsOnToday) {
    MonthAt("2000-01-10 20:00:00");
    const std::vector<std::string> data = tm().GetDaysData();
    clock().Set(At("2026-03-10 13:00:00"));
    tm().SetDaysWithData(data, At("2000-01-10 20:00:00"));
    // Holds the frame number at which each new value of catchUpDone was first seen. Two days
    // played in one frame would leave the set smaller than the number of days.
    std::set<std::uint64_t> framesOfDays;
    int lastDone = -1;
    ASSERT_TRUE(RunUntilFor(
        [&] {
            // The counter starts at 0 and lastDone at -1, so the first day is recorded too, and
            // the wait cannot end before the catch-up has begun.
            if (tm().catchUpTotal > 0 && tm().catchUpDone != lastDone) {
                lastDone = tm().catchUpDone;
                framesOfDays.insert(w.engine.FrameCount());
            }
            return tm().catchUpTotal == 0 && lastDone >= 0;
        },
        60));
    // The total goes back to 0 once the last day is done, so the highest count seen during the
    // catch-up is one below the limit.
    EXPECT_EQ(lastDone, TimeManager::kMaxCatchUpDays - 1);
    EXPECT_EQ(framesOfDays.size(), static_cast<std::size_t>(TimeManager::kMaxCatchUpDays));
    EXPECT_EQ(tm().MaxDays, 31);
    EXPECT_EQ(tm().day, 9);  // 10 March
    EXPECT_TRUE(PlayerController::canInteract);
}

// A refill withheld by the skip clears it; a kill before the next frame
// must not find the skip still stored, or it would withhold another refill.
TEST_F(TimeManagerTest, AWithheldRefillClearsTheStoredSkipInTheSameFrame) {
    MonthAt("2023-06-10 11:00:00");
    IPreferenceStore& prefs = w.engine.prefs();
    // The skip is written to the store and then loaded into the rules, so both copies hold it
    // before the refill falls due.
    prefs.SetInt(std::string(SettingsProfile::kSkipOneKey), 1);
    if (SettingsManager::instance) SettingsManager::instance->ReloadSettings();
    ASSERT_TRUE(RealTImeManager::skipOne);
    clock().Set(At("2023-06-10 12:30:00"));
    // Stops before another frame runs once the flag in the rules is clear, so a store updated a
    // frame later would fail the next check. The default of -1 there tells a missing key from a
    // stored 0.
    ASSERT_TRUE(RunUntilFor([] { return !RealTImeManager::skipOne; }));
    EXPECT_EQ(prefs.GetInt(std::string(SettingsProfile::kSkipOneKey), -1), 0);
}

TEST_F(TimeManagerTest, AMidnightPassingDuringACatchUpIsLeftToTheNextLook) {
    MonthAt("2023-06-09 23:00:00");
    w.Set(0, 0, TileType::WateredTomatoSeed);  // the replayed day takes frames
    clock().Set(At("2023-06-10 23:59:59"));
    // The second midnight has to arrive while the first day is still being replayed, so the clock
    // moves only once the catch-up is under way. That catch-up keeps its one day and ends on the
    // 10th; the timer's next look adds the 11th.
    ASSERT_TRUE(RunUntilFor([this] { return tm().catchUpTotal > 0; }));
    clock().Set(At("2023-06-11 00:00:05"));
    ASSERT_TRUE(RunUntilFor([this] { return tm().catchUpTotal == 0; }));
    EXPECT_EQ(tm().day, 9);
    w.loop.RunFor(3.0);
    EXPECT_EQ(tm().day, 10);
}

// Midnights move the day and noons fill the energy, independently of each other. From 23:00 to
// 01:00 one day passes without a refill; from 11:00 to 12:30 there is a refill on the same day.
// Two noons in the last case still give one refill.
TEST_F(TimeManagerTest, TheTimerReplaysMidnightsAndRefillsByTheRefillMoment) {
    const struct {
        const char* old;
        const char* now;
        int days;
        bool refill;
    } cases[] = {
        {"2023-06-10 23:00:00", "2023-06-11 01:00:00", 1, false},
        {"2023-06-10 11:00:00", "2023-06-10 12:30:00", 0, true},
        {"2023-06-10 12:30:00", "2023-06-10 23:30:00", 0, false},
        {"2023-06-10 12:30:00", "2023-06-09 13:00:00", 0, false},  // the clock was set back
        {"2023-06-10 13:00:00", "2023-06-12 12:00:00", 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.old) + " to " + c.now);
        MonthAt(c.old);
        const int day0 = tm().day;
        w.player().SetEnergy(0, false);
        // Hidden again for each case, or the greeting from an earlier refill would be taken for a
        // new one.
        tm().helloShown = false;
        clock().Set(At(c.now));
        w.loop.RunFor(3.5);  // one look at the least
        ASSERT_TRUE(RunUntilFor([this] { return tm().catchUpTotal == 0; }));
        EXPECT_EQ(tm().day, day0 + c.days);
        EXPECT_EQ(w.player().curEnergy, c.refill ? w.player().maxEnergy : 0);
        EXPECT_EQ(tm().helloShown, c.refill);
        EXPECT_TRUE(PlayerController::canInteract);
    }
}

TEST_F(TimeManagerTest, TheRunningTimerNoticesMidnightWithinThreeSecondsAndShowsTheTime) {
    MonthAt("2023-06-10 23:59:58");
    // Only virtual time passes here. The device clock stays at 23:59:58, so the timer looks but
    // finds no midnight.
    w.loop.RunFor(3.5);
    EXPECT_EQ(tm().day, 9);
    EXPECT_EQ(panel->timeText, "23:59");

    clock().Advance(std::chrono::seconds(5));  // 00:00:03
    w.loop.RunFor(3.0);
    EXPECT_EQ(tm().day, 10);
    // The panel leaves the hour unpadded but pads the minutes, unlike TimeToString, which would
    // give 00:00.
    EXPECT_EQ(panel->timeText, "0:00");
    // Several more looks at the same moment must not count that midnight again.
    w.loop.RunFor(9.0);
    EXPECT_EQ(tm().day, 10);

    for (auto [now, text] : {std::pair{"2023-06-11 09:05:30", "9:05"}, {"2023-06-11 12:10:00", "12:10"}}) {
        clock().Set(At(now));
        tm().tmpDate = clock().Now();
        w.loop.RunFor(3.0);
        EXPECT_EQ(panel->timeText, text);
    }
}

TEST_F(TimeManagerTest, InTrainingTheTimerEndsAtOnceAndTheClockIsIgnored) {
    mode().GameMode = GameMode::Training;
    // Removes routines left from the set-up and clears the flag, so the two checks after MonthAt
    // describe only the timer started there: the flag is set, yet no routine stays running.
    tm().StopAllRoutines();
    tm().IsTimerWorking = false;
    MonthAt("2023-06-10 10:00:00", /*isTraining=*/true);
    EXPECT_TRUE(tm().IsTimerWorking);
    EXPECT_EQ(tm().RunningRoutines(), 0u);

    w.player().SetEnergy(0, false);
    // Three midnights and three noons pass on the device clock, which outside training would move
    // the day and refill the energy.
    clock().Set(At("2023-06-13 13:00:00"));
    w.loop.RunFor(10);
    EXPECT_EQ(tm().day, 0);
    EXPECT_EQ(w.player().curEnergy, 0);
    EXPECT_FALSE(tm().helloShown);
}

TEST_F(TimeManagerTest, SessionTimeCountsFramesFromInit) {
    w.loop.RunFor(2.0);
    EXPECT_GT(tm().SessionTime, 1.9f);
    tm().Init();
    EXPECT_EQ(tm().SessionTime, 0.0f);
    w.loop.RunFor(1.5);
    // Time is added in whole frames, so the total may differ slightly from the requested span.
    // Without the reset in Init it would be near 3.5.
    EXPECT_NEAR(tm().SessionTime, 1.5f, 0.05f);
}

}  // namespace
}  // namespace sotka
