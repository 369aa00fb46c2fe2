#include "calendar/TimeManager.h"

#include <algorithm>
#include <chrono>

#include "calendar/RealTImeManager.h"
#include "calendar/TimePanel.h"
#include "economy/InventoryManager.h"
#include "field/SmartTilemap.h"
#include "modes/GameModeManager.h"
#include "persistence/SaveLoadManager.h"
#include "persistence/SettingsManager.h"
#include "platform/Widgets.h"
#include "player/PlayerController.h"
#include "ui/UIScript.h"

namespace sotka {

namespace {

// Weekday of a date in the calendar's numbering, Sunday -1.
int WeekdayNumber(const LocalDateTime& date) { return date.weekday == 6 ? -1 : date.weekday; }

void Lock(bool isStart) {
    if (SaveLoadManager::instance) SaveLoadManager::instance->Sequence(isStart);
}

// The love day never falls on a market day or an event day. The draw is
// repeated until it fits; a source that keeps answering a bad day (only a
// broken one would) gets the first day that fits instead of a hang.
int DrawLoveDay(IRandom& random, int skipDaysAmount) {
    const auto fits = [skipDaysAmount](int a) { return (a + 1 + skipDaysAmount) % 7 != 0 && (a + 1) % 5 != 0; };
    const int first = skipDaysAmount + 8;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int a = random.RangeInt(first, 20);
        if (fits(a)) return a;
    }
    for (int a = first; a < 20; ++a)
        if (fits(a)) return a;
    return first;
}

}  // namespace

void TimeManager::Awake() {
    if (!RegisterOrDestroy(this)) return;
    RealTImeManager::clock = &engine().clock();
}

void TimeManager::OnDestroy() {
    if (instance == this && RealTImeManager::clock == &engine().clock()) RealTImeManager::clock = nullptr;
    Unregister(this);
}

bool TimeManager::Training() const {
    return GameModeManager::instance && GameModeManager::instance->GameMode == GameMode::Training;
}

TimePoint TimeManager::Now() { return engine().clock().Now(); }

HappeningType TimeManager::DayAt(int index) const {
    return index >= 0 && index < static_cast<int>(daysHappenings.size())
               ? daysHappenings[static_cast<std::size_t>(index)]
               : HappeningType::None;
}

HappeningType TimeManager::Today() const { return DayAt(day); }

void TimeManager::Init() {
    RealTImeManager::clock = &engine().clock();
    if (!timePanel) timePanel = TimePanel::instance;
    SessionTime = 0;
}

void TimeManager::ShowMonth() {
    if (!timePanel) return;
    timePanel->CreateDays(daysHappenings, SkipDaysAmount);
    timePanel->UpdateLilCalendar(day);
}

void TimeManager::MarketByToday(bool newOffers) {
    if (Today() == HappeningType::Marketplace) {
        if (UIScript::instance) UIScript::instance->OpenMarketPlace();
        if (newOffers && onMarketTools) onMarketTools();
    } else if (UIScript::instance) {
        UIScript::instance->CloseMarketPlace();
    }
}

void TimeManager::BuildingsShopByToday() {
    // Training leaves the building shop to the tutorial.
    if (Training() || !UIScript::instance) return;
    if (day == 0)
        UIScript::instance->OpenBuildingsShop();
    else
        UIScript::instance->CloseBuildingsShop();
}

void TimeManager::StartTimer() {
    if (!IsTimerWorking) StartRoutine(IngameTimer());
}

void TimeManager::GenerateDays(bool isTraining, bool isNewGame) { BuildMonth(isTraining, isNewGame, Now()); }

void TimeManager::BuildMonth(bool isTraining, bool isNewGame, TimePoint at) {
    if (isTraining) {
        day = 0;
        MaxDays = 31;
        SkipDaysAmount = 0;
    } else {
        const LocalDateTime today = ToLocal(at);
        MaxDays = DaysInMonth(today.year, today.month);
        SkipDaysAmount = FirstDayInMonth(today.year, today.month);
        day = isNewGame ? today.day - 1 : 0;
    }
    daysHappenings.assign(static_cast<std::size_t>(MaxDays), HappeningType::None);

    IRandom& random = engine().random();
    const int loveDay = DrawLoveDay(random, SkipDaysAmount);
    for (int i = 0; i < MaxDays; ++i) {
        const int c = SkipDaysAmount + i + 1;
        HappeningType& h = daysHappenings[static_cast<std::size_t>(i)];
        if (c >= 1 && c % 7 == 0) {
            h = HappeningType::Marketplace;  // every Sunday
        } else if ((i + 1) % 5 == 0) {
            int d = random.RangeInt(0, 4);
            // The tutorial teaches rain and erosion only.
            if (isTraining) d = random.RangeInt(0, 2);
            static constexpr HappeningType kWeather[] = {HappeningType::Rain, HappeningType::Erosion,
                                                         HappeningType::Wind, HappeningType::Insects};
            h = kWeather[d];
        } else if (i == loveDay) {
            h = HappeningType::Love;
        }
    }

    ShowMonth();
    MarketByToday(true);
    BuildingsShopByToday();
    isLoaded = true;
    tmpDate = Now();
    StartTimer();
}

std::vector<std::string> TimeManager::GetDaysData() const {
    std::vector<std::string> out;
    out.reserve(daysHappenings.size());
    for (HappeningType h : daysHappenings) out.push_back(NameOrNumber(h));
    return out;
}

void TimeManager::SetDaysWithData(const std::optional<std::vector<std::string>>& daysData, TimePoint date,
                                  int savedDay) {
    const LocalDateTime saved = ToLocal(date);
    // A month without days, or whose saved date lies beyond its days, could
    // never reach its end; it counts as missing.
    // No month is longer than 31 days.
    const bool usable =
        daysData && !daysData->empty() && daysData->size() <= 31 && saved.day <= static_cast<int>(daysData->size());
    if (!usable) {
        if (daysData)
            engine().log().Warning("The saved calendar has " + std::to_string(daysData->size()) +
                                   " days for the date " + FormatDateTime(saved) + "; a new month is made");
        GenerateDays(Training(), false);
        return;
    }
    MaxDays = static_cast<int>(daysData->size());
    day = saved.day - 1;
    DayOfWeek = WeekdayNumber(saved);
    if (savedDay >= 0 && savedDay < MaxDays && savedDay != day) {
        // Days ended by hand run ahead of the clock, and a month ended by
        // hand starts again at day 0 behind it; a restart must give the day
        // that was saved, as the field keeps what those days did.
        DayOfWeek = ((DayOfWeek + savedDay - day) % 7 + 7) % 7;
        day = savedDay;
    }
    SkipDaysAmount = FirstDayInMonth(saved.year, saved.month);
    daysHappenings.assign(static_cast<std::size_t>(MaxDays), HappeningType::None);
    for (int i = 0; i < MaxDays; ++i) {
        const std::string& name = (*daysData)[static_cast<std::size_t>(i)];
        if (auto h = ParseEnum<HappeningType>(name))
            daysHappenings[static_cast<std::size_t>(i)] = *h;
        else
            engine().log().Warning("The saved calendar names no day event \"" + name + "\" on day " +
                                   std::to_string(i + 1) + "; it is a plain day");
    }

    ShowMonth();
    BuildingsShopByToday();
    // The saved tool offers stay.
    MarketByToday(false);
    isLoaded = true;
    tmpDate = date;
    StartTimer();
}

void TimeManager::AddDay() {
    // The refill comes first: a day with nothing to grow ends, and saves,
    // before StartRoutine returns.
    if (PlayerController::instance) PlayerController::instance->RestoreEnergy();
    lastDay = StartRoutine(DayPointRoutine());
}

Routine TimeManager::DayPointRoutine() {
    ++day;
    DayOfWeek = NextDay(DayOfWeek);
    // Makes a new month at day 0.
    if (day >= MaxDays) EndMonth();
    if (onSeedsNewDay) onSeedsNewDay();
    if (timePanel) timePanel->UpdateLilCalendar(day);
    if (InventoryManager::instance) InventoryManager::instance->BrokeTools();
    if (UIScript::instance) UIScript::instance->UpdateToolsImages();
    MarketByToday(true);
    BuildingsShopByToday();
    // The event of the day just ended; a month's last day has none, as the
    // new month starts at 0.
    if (day >= 1 && SmartTilemap::instance) co_await SmartTilemap::instance->EndDayEvent(DayAt(day - 1));
    if (SmartTilemap::instance) co_await SmartTilemap::instance->NewDay();
}

void TimeManager::EndMonth() {
    if (InventoryManager::instance) InventoryManager::instance->toolsInventory[ToolType::Weatherometr] = 0;
    GenerateDays(false, false);

    MonthSummary summary;
    summary.isTraining = Training();
    summary.sessionSeconds = static_cast<int>(SessionTime);
    if (InventoryManager* inv = InventoryManager::instance) {
        summary.cropsQueue = inv->cropsCollectedQueue;
        summary.allCrops = inv->AllCropsCollected;
        summary.cropsCollected = inv->cropsCollected;
        // The training results keep counting the whole tutorial's harvest.
        // Elsewhere the counter goes with the queue: a restore counts the
        // queue, so a restart must find the two equal.
        if (!summary.isTraining) {
            inv->cropsCollectedQueue = {};
            inv->cropsCollected = 0;
        }
    }
    ++monthsEnded;
    lastSummary = summary;
    if (onMonthEnd) onMonthEnd(lastSummary);
}

void TimeManager::SkipToEndMonth() {
    DayOfWeek = NextDay(LastDayInMonth(day, MaxDays, DayOfWeek));
    EndMonth();
}

void TimeManager::CalculateTimeSpan(TimePoint date) { StartRoutine(CalculateTimeSpanRoutine(date)); }

Routine TimeManager::CalculateTimeSpanRoutine(TimePoint date) {
    int n = RealTImeManager::DaysGone(date);
    const bool refill = RealTImeManager::IsRefillingEnergy(date);
    // A withheld refill has cleared the skip: the store must know before
    // anything else happens, or a restart would withhold another one.
    if (SettingsManager::instance) SettingsManager::instance->SyncSkipOne();
    if (refill) {
        if (PlayerController::instance) PlayerController::instance->RestoreEnergy();
        helloShown = true;
        if (HelloPanel) HelloPanel->shown = true;
        HelloText = "Здравствуй Фермер, энергия обновлена\nдо обновления энергии осталось " +
                    RealTImeManager::TimeToString(RealTImeManager::MinutesToEnergyRefill());
    }
    if (n <= 0) co_return;
    Lock(true);
    if (n > kMaxCatchUpDays) {
        // Only the last days of a long absence are played: the calendar
        // starts again from the month of the first of them.
        const TimePoint from = Now() - std::chrono::days(kMaxCatchUpDays);
        engine().log().Info(std::to_string(n) + " days have passed; the calendar moves on to " +
                            FormatDateTime(ToLocal(from)) + " and plays the last " + std::to_string(kMaxCatchUpDays));
        BuildMonth(false, true, from);
        DayOfWeek = WeekdayNumber(ToLocal(from));
        n = kMaxCatchUpDays;
    }
    catchUpTotal = n;
    for (catchUpDone = 0; catchUpDone < n; ++catchUpDone) {
        co_await DayPointRoutine();
        // A frame between days, so the window shows the progress; the day's
        // growth has unlocked the player, who must wait for the last day.
        Lock(true);
        co_await NextFrame{};
    }
    catchUpDone = 0;
    catchUpTotal = 0;
    Lock(false);
}

Routine TimeManager::IngameTimer() {
    IsTimerWorking = true;
    if (Training()) co_return;
    for (;;) {
        if (isLoaded) {
            // The moment is taken before the catch-up, which plays over many
            // frames: a midnight passing meanwhile is left to the next look.
            const TimePoint lookedAt = Now();
            co_await CalculateTimeSpanRoutine(tmpDate);
            tmpDate = lookedAt;
        }
        const int m = RealTImeManager::TotalMinutes();
        if (timePanel) {
            const int minutes = m % 60;
            timePanel->timeText = std::to_string(m / 60) + (minutes < 10 ? ":0" : ":") + std::to_string(minutes);
        }
        co_await WaitSeconds{3};
    }
}

void TimeManager::ChangeDayPoint(double /*timespan*/) {}

void TimeManager::CloseHelloPanel() {
    helloShown = false;
    if (HelloPanel) HelloPanel->shown = false;
}

std::string TimeManager::CatchUpText() const {
    if (catchUpTotal <= 0) return {};
    const int k = std::min(catchUpDone + 1, catchUpTotal);
    return "день " + std::to_string(k) + " из " + std::to_string(catchUpTotal);
}

int TimeManager::FirstDayInMonth(int year, int month) {
    using namespace std::chrono;
    const sys_days first{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} / 1};
    const unsigned iso = weekday{first}.iso_encoding();  // Monday 1 to Sunday 7
    return iso == 7 ? -1 : static_cast<int>(iso) - 1;
}

}  // namespace sotka
