#pragma once
// The in-game calendar: the month's days with their events, the current day,
// and the passage from one day to the next. In training days are advanced by
// hand; in the other modes a timer follows the device clock, replays every
// midnight that has passed as a new day and refills energy at the refill
// moment (the rules of RealTImeManager).
//
// Lifetimes: one live instance per play scene. The timer routine is started
// by the first month built or restored and runs for the life of the scene;
// every routine here is owned by this component and dies with it. Other
// components are reached through their instances at the moment of use, so a
// missing one is simply skipped.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/Enums.h"
#include "platform/Clock.h"
#include "platform/Scene.h"

namespace sotka {

class TimePanel;
class Widget;

// What a month leaves behind when it ends, for the month summary outside
// training and for the training results and leaderboard score in training.
struct MonthSummary {
    std::deque<CropsType> cropsQueue;  // the month's harvest, in harvest order
    int allCrops = 0;                  // AllCropsCollected
    int cropsCollected = 0;
    int sessionSeconds = 0;  // SessionTime in whole seconds
    bool isTraining = false;
};

class TimeManager final : public Component {
public:
    static inline TimeManager* instance = nullptr;

    // Index of the current day in the month, 0 being the first day.
    int day = 0;
    // Weekday of the current day, Monday 0 to Saturday 5; Sunday is -1 when
    // taken from a date and 6 when reached by stepping. Only the saved game
    // reads it back.
    int DayOfWeek = 0;
    // Until a month is built the field rules see a plain 31-day month.
    int MaxDays = 31;
    // Weekday of the month's first day in the numbering above, Sunday -1:
    // the blank cells before day 1 in a Monday-first grid.
    int SkipDaysAmount = 0;
    std::vector<HappeningType> daysHappenings = std::vector<HappeningType>(31, HappeningType::None);
    // Seconds since the play scene started.
    float SessionTime = 0;
    // A month exists; the timer catches up only then.
    bool isLoaded = false;
    bool IsTimerWorking = false;
    // The moment up to which the device clock has been taken into account.
    TimePoint tmpDate{};

    // The greeting after an energy refill by the clock. The panel comes with
    // the scene and may be absent; helloShown says whether it is up.
    Widget* HelloPanel = nullptr;
    bool helloShown = false;
    std::string HelloText;

    // Progress of a clock catch-up, for "day k of n" on screen; both 0 when
    // none runs. catchUpDone counts the days already replayed.
    int catchUpDone = 0;
    int catchUpTotal = 0;

    // How many months have ended in this scene, and what the last one left.
    int monthsEnded = 0;
    MonthSummary lastSummary;

    // Taken in Init from the scene's time panel when there is one; cleared by
    // the panel when it goes.
    TimePanel* timePanel = nullptr;

    // Bound by the scene's authoring; an unbound hook does nothing.
    // The seed shop's new offers and change button of a new day.
    std::function<void()> onSeedsNewDay;
    // The tool shop's new offers on a market day.
    std::function<void()> onMarketTools;
    // The month's end screens: the summary outside training, the training
    // results and the leaderboard score in training.
    std::function<void(const MonthSummary&)> onMonthEnd;

    void Awake() override;
    void OnDestroy() override;
    void Update(float dt) override { SessionTime += dt; }

    void Init();
    // Builds a month. In training: 31 days from a Monday, starting at day 0.
    // Otherwise: the device clock's current month, starting today for a new
    // game and at day 0 for a month that follows another.
    void GenerateDays(bool isTraining, bool isNewGame);
    // The month as event names, one per day.
    std::vector<std::string> GetDaysData() const;
    // Restores a saved month; `date` is the saved moment, whose day of the
    // month is the current day. A missing or unusable month is replaced by a
    // new one starting at day 0. The timer's next look replays the days from
    // `date` to now.
    // `savedDay` is the day index the record was saved on: in fast time the
    // player may have ended days by hand, ahead of the date, and those days
    // are kept (-1: take the day from the date alone).
    void SetDaysWithData(const std::optional<std::vector<std::string>>& daysData, TimePoint date, int savedDay = -1);

    // One day forward by hand: the day's routine, and the energy refilled.
    void AddDay();
    // One new day: shops, tools, market, the ended day's event and the
    // field's growth. Energy is left alone.
    Routine DayPointRoutine();
    void EndMonth();
    // Ends the month at once; its remaining days are not played.
    void SkipToEndMonth();

    // The most days a clock catch-up plays. After a longer absence the
    // calendar moves on to the first of the last days, unplayed, so that
    // an old or damaged date cannot lock the game for long.
    static constexpr int kMaxCatchUpDays = 31;

    // Starts the clock catch-up from `date`.
    void CalculateTimeSpan(TimePoint date);
    // Refills energy when the refill moment has passed since `date`, then
    // replays every midnight passed as a new day with interaction locked.
    Routine CalculateTimeSpanRoutine(TimePoint date);
    // Looks at the clock every 3 seconds; ends at once in training.
    Routine IngameTimer();
    // The settings' refill moment lives with RealTImeManager; nothing to do
    // here.
    void ChangeDayPoint(double timespan);

    void CloseHelloPanel();
    // "день k из n" while a catch-up replays day k of n, else empty.
    std::string CatchUpText() const;

    HappeningType Today() const;
    // The last day started by hand.
    RoutineRef lastDay;

    // Weekdays, with the truncating remainder of the language: a Sunday of
    // -1 stays as it is.
    static int NextDay(int d) { return (d + 1) % 7; }
    // Weekday of the month's first day: Monday 0 to Saturday 5, Sunday -1.
    static int FirstDayInMonth(int year, int month);
    static int LastDayInMonth(int currentday, int maxDays, int currentDayofWeek) {
        return (currentDayofWeek + maxDays % 7 - currentday % 7 - 1) % 7;
    }

private:
    bool Training() const;
    TimePoint Now();
    // GenerateDays for the month of the moment `at`.
    void BuildMonth(bool isTraining, bool isNewGame, TimePoint at);
    HappeningType DayAt(int index) const;
    void ShowMonth();
    void MarketByToday(bool newOffers);
    void BuildingsShopByToday();
    void StartTimer();
};

}  // namespace sotka
