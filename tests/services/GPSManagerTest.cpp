// The game services and the new-day notification: sign-in with the account
// stored on the device, the training score, the leaderboard screen, and the
// notification planned at the day point and delivered when due.

#include <gtest/gtest.h>

#include "ScopedTimeZone.h"
#include "TestWorld.h"
#include "backend/headless/FakeFarmLeaderboard.h"
#include "calendar/TimeManager.h"
#include "persistence/DeviceRecords.h"
#include "persistence/SaveLoadManager.h"
#include "persistence/SecretBox.h"
#include "persistence/SettingsManager.h"
#include "persistence/SettingsPanel.h"
#include "services/FarmGameServices.h"
#include "services/GPSManager.h"
#include "services/LeaderboardPanel.h"

namespace sotka {
namespace {

// Builds the instant from local wall-clock fields with the seconds at zero, so the result depends
// on the zone in force at the call. The same arguments give different instants under Europe/Moscow
// and UTC, so a test sets its ScopedTimeZone before it calls this.
TimePoint At(int year, int month, int day, int hour, int minute = 0) {
    return FromLocal({year, month, day, hour, minute, 0});
}

TEST(NextDayPointTest, TheDayPointTodayUnlessItHasPassed) {
    test::ScopedTimeZone zone("Europe/Moscow");
    const std::chrono::seconds noon = std::chrono::hours(12);
    EXPECT_EQ(GPSManager::NextDayPoint(At(2026, 3, 10, 9), noon), At(2026, 3, 10, 12));
    EXPECT_EQ(GPSManager::NextDayPoint(At(2026, 3, 10, 13), noon), At(2026, 3, 11, 12));
    // A moment that falls exactly on the day point still counts as today's; the answer moves to
    // tomorrow once the point lies in the past.
    EXPECT_EQ(GPSManager::NextDayPoint(At(2026, 3, 10, 12), noon), At(2026, 3, 10, 12));
    // At 23:00 on 31 December a 6-hour day point has passed, so the step to the next day has to
    // carry through the month and the year to 06:00 on 1 January 2027.
    EXPECT_EQ(GPSManager::NextDayPoint(At(2026, 12, 31, 23), std::chrono::hours(6)), At(2027, 1, 1, 6));
}

TEST(NotificationSchedulerTest, DeliversWhenDueAndReschedulesForTheSameTimeNextDay) {
    test::ScopedTimeZone zone("UTC");
    RecordingNotificationSink sink;
    CapturingLog log;
    NotificationScheduler scheduler(sink, log);
    EXPECT_FALSE(scheduler.CreateNotification());  // not before the channels
    scheduler.Initialize({{"someId", "New day notifications", "Notify you about starting new ingame day"}});
    Notification daily = *scheduler.CreateNotification();
    daily.id = 0;
    daily.title = "day";
    daily.deliveryTime = At(2026, 3, 10, 12);
    // The repeat flag is set on the entry that ScheduleNotification hands back, not on the
    // Notification passed in. The second notification below never gets the flag and so leaves the
    // list once delivered.
    scheduler.ScheduleNotification(daily)->reschedule = true;
    Notification once;
    once.id = -1;
    once.deliveryTime = At(2026, 3, 10, 12);
    scheduler.ScheduleNotification(once);

    EXPECT_EQ(scheduler.CheckDue(At(2026, 3, 10, 11, 59)), 0);
    // An entry is due at its exact delivery minute, not just after it: nothing is shown at 11:59
    // and both are shown at 12:00. The return value is the number delivered by this call.
    EXPECT_EQ(scheduler.CheckDue(At(2026, 3, 10, 12)), 2);
    EXPECT_EQ(sink.shown.size(), 2u);
    ASSERT_EQ(scheduler.Pending().size(), 1u);
    EXPECT_EQ(scheduler.Pending()[0].notification.deliveryTime, At(2026, 3, 11, 12));
    // Days missed while the game was closed bring one notification.
    EXPECT_EQ(scheduler.CheckDue(At(2026, 3, 14, 18)), 1);
    // The next delivery keeps the planned time of day instead of counting 24 hours from the check.
    // Checked at 18:00 on the 14th, the 12:00 of that day has passed, so the entry moves to 12:00
    // on the 15th.
    EXPECT_EQ(scheduler.Pending()[0].notification.deliveryTime, At(2026, 3, 15, 12));
    scheduler.CancelNotification(0);
    EXPECT_TRUE(scheduler.Pending().empty());
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
}

TEST(NotificationSchedulerTest, WithoutANotificationServiceWarnsOnceAndGoesOn) {
    RecordingNotificationSink sink;
    sink.available = false;
    CapturingLog log;
    NotificationScheduler scheduler(sink, log);
    scheduler.Initialize({});
    Notification n;
    n.id = 0;
    n.deliveryTime = At(2026, 3, 10, 12);
    scheduler.ScheduleNotification(n)->reschedule = true;
    scheduler.CheckDue(At(2026, 3, 10, 12));
    scheduler.CheckDue(At(2026, 3, 11, 12));
    // Two due checks ran with the sink unavailable, yet the log holds a single warning, so a
    // device without the service does not fill the log day after day. The repeating entry stays
    // planned all the same.
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
    EXPECT_EQ(scheduler.Pending().size(), 1u);
}

// A play scene with the game services answering through the fake farm
// service; the clock stands at 09:00 in UTC.
class GPSManagerTest : public ::testing::Test {
protected:
    // Builds the engine around fakes the tests can reach, then loads the play scene. The scenes
    // must be registered before LoadScene, and one frame with no elapsed time runs before the
    // tests look at the manager.
    void SetUp() override {
        auto http = std::make_unique<FakeHttpClient>();
        http->handler = [this](const HttpRequest& r) { return farm.Handle(r); };
        // The raw pointer is taken before the unique_ptr is moved away. The services own the
        // object from then on, so fakeHttp and notifications are valid just as long as the engine
        // lives.
        fakeHttp = http.get();
        Services services;
        services.http = std::move(http);
        auto sink = std::make_unique<RecordingNotificationSink>();
        notifications = sink.get();
        services.notifications = std::move(sink);
        services.clock = std::make_unique<ManualClock>(At(2026, 3, 10, 9));
        engine = std::make_unique<Engine>(std::move(services));
        RegisterGameScenes(*engine, GameDataRoot());
        ASSERT_TRUE(engine->LoadScene(1));
        engine->Step(0);
        ASSERT_NE(GPSManager::instance, nullptr);
        // Lines written while the scene starts are dropped, so a later Contains or Count check
        // sees what the test itself caused.
        log().Clear();
    }
    // The engine goes first, while the farm, the data directory and the time zone still exist. Its
    // HTTP handler captures this fixture and calls into farm, so it must not outlive them.
    void TearDown() override { engine.reset(); }
    GPSManager& gps() { return *GPSManager::instance; }
    // The cast is unchecked and relies on the engine using a CapturingLog when SetUp supplies no
    // log of its own.
    CapturingLog& log() { return static_cast<CapturingLog&>(engine->log()); }
    // Writes the account through a second DeviceRecords built on the engine's own preferences, key
    // file and save path, so that the game's sign-in finds it. It has to run before Initialize. A
    // failed assertion here leaves this helper, not the calling test.
    void StoreAccount(std::int32_t id, const std::string& password) {
        SecretBox box(SecretBox::DefaultKeyFile(), engine->log());
        DeviceRecords records(engine->prefs(), engine->log(), box, SaveLoadManager::GetPath(),
                              SaveLoadManager::profile);
        Player p;
        p.Id = id;
        p.Name = "Маша";
        p.Password = password;
        ASSERT_TRUE(records.SavePlayerStruct(p));
    }
    // Requests are answered over later frames, not inside the call that sends them. Five frames at
    // 60 per second, about 0.08 seconds, give the reply time to arrive and its callback time to
    // run.
    void Answer() {
        for (int i = 0; i < 5; ++i) engine->Step(1.0 / 60.0);
    }
    // Creates the account on both the farm and the device with the same password. The password
    // holds a colon and a space on purpose: Basic authorization joins name and password with a
    // colon, so the reader must split at the first one only.
    void SignIn() {
        farm.AddAccount(7, "Маша", "pa:ss word");
        StoreAccount(7, "pa:ss word");
        gps().Initialize();
        Answer();
    }

    // Declared first so that it is in force before SetUp calls At, and is restored last, after the
    // other members are gone.
    test::ScopedTimeZone zone{"UTC"};
    test::TempDataDir data;
    FakeFarmLeaderboard farm;
    FakeHttpClient* fakeHttp = nullptr;
    RecordingNotificationSink* notifications = nullptr;
    std::unique_ptr<Engine> engine;
};

TEST_F(GPSManagerTest, SignInWithoutAStoredAccountFailsWithTheLogLine) {
    gps().Initialize();
    Answer();
    EXPECT_FALSE(GPSManager::isAuthenticated);
    EXPECT_TRUE(
        log().Contains("Google Play Services не подключены. Глобальная статистика и рекорды могут не работать"));
    EXPECT_TRUE(fakeHttp->sent.empty());
}

TEST_F(GPSManagerTest, SignInWithAWrongPasswordFails) {
    farm.AddAccount(7, "Маша", "right");
    StoreAccount(7, "wrong");
    gps().Initialize();
    Answer();
    EXPECT_FALSE(GPSManager::isAuthenticated);
    ASSERT_EQ(fakeHttp->sent.size(), 1u);
    // The password travels in the header only.
    EXPECT_EQ(fakeHttp->sent[0].url, "http://127.0.0.1:8765/api/players/7");
    // The user part of the authorization is the player's id as text, not the name, and the
    // password is sent as stored.
    EXPECT_EQ(fakeHttp->sent[0].Header("Authorization"), BasicAuthorization("7", "wrong"));
}

TEST_F(GPSManagerTest, SignInWithTheStoredAccountSucceedsAndASecondStartOnlySaysSo) {
    SignIn();
    EXPECT_TRUE(GPSManager::isAuthenticated);
    EXPECT_TRUE(GPSManager::IsInitialized());
    auto* panel = SettingsManager::instance->SettingsPanel;
    EXPECT_FALSE(panel->GPGSButton->interactable);
    // The count of requests is kept so that the second Initialize can be shown to send nothing
    // new: an existing sign-in is answered from the local flag with a log line.
    const std::size_t sent = fakeHttp->sent.size();
    gps().Initialize();
    Answer();
    EXPECT_EQ(fakeHttp->sent.size(), sent);
    EXPECT_TRUE(log().Contains("Google Play Services УЖЕ подключены"));
}

TEST_F(GPSManagerTest, ScoreReachesTheLeaderboardOnlyAfterSignInWithTheExactWord) {
    struct Case {
        bool signedIn;
        const char* word;
        bool reaches;
    };
    // The order matters. The signed-out case comes first because sign-in, once done, lasts for the
    // rest of the loop, and the accepted case comes last because the farm's table keeps its entry.
    // The refused words differ from the right one by a capital, a trailing space or by being
    // empty.
    const Case cases[] = {
        {false, "tutorialLeaderboard", false}, {true, "TutorialLeaderboard", false},
        {true, "tutorialLeaderboard ", false}, {true, "", false},
        {true, "tutorialLeaderboard", true},
    };
    for (const Case& c : cases) {
        if (c.signedIn && !GPSManager::isAuthenticated) SignIn();
        GPSManager::ReportScore(42, c.word);
        Answer();
        EXPECT_EQ(farm.Table().size(), c.reaches ? 1u : 0u) << c.signedIn << " " << c.word;
    }
    ASSERT_EQ(farm.Table().size(), 1u);
    EXPECT_EQ(farm.Table()[0].score, 42);
    const HttpRequest& post = fakeHttp->sent.back();
    EXPECT_EQ(post.method, HttpMethod::Post);
    EXPECT_EQ(post.url, "http://127.0.0.1:8765/api/leaderboard/7");
    EXPECT_EQ(post.body, R"({"Score":42})");
    EXPECT_EQ(post.Header("Content-Type"), "application/json; charset=UTF-8");
}

TEST_F(GPSManagerTest, TrainingMonthEndReportsAllCropsCollected) {
    SignIn();
    InventoryManager::instance->AllCropsCollected = 17;
    // No score is reported by hand here. Ending the month has to send AllCropsCollected by itself,
    // which is why the table must show 17.
    TimeManager::instance->SkipToEndMonth();
    Answer();
    ASSERT_EQ(farm.Table().size(), 1u);
    EXPECT_EQ(farm.Table()[0].score, 17);
}

TEST_F(GPSManagerTest, LeaderboardScreenShowsTheTopAndThePlayersOwnEntry) {
    farm.AddAccount(3, "Оля", "x");
    SignIn();
    GPSManager::ReportScore(10, "tutorialLeaderboard");
    Answer();
    // The second player's score goes straight to the fake farm, past the game's client, because
    // the client is signed in as player 7. It therefore does not appear in fakeHttp->sent, and the
    // last request there is still the game's own.
    farm.Handle({HttpMethod::Post,
                 "http://h/api/leaderboard/3",
                 {{"Authorization", BasicAuthorization("3", "x")}},
                 R"({"Score":30})"});
    gps().ShowLeaderBoard();
    LeaderboardPanel& panel = *gps().leaderboardPanel();
    EXPECT_TRUE(panel.IsOpen());
    // The screen opens with the loading text at once, and the table replaces it when the reply
    // comes. This check must stand before Answer.
    EXPECT_EQ(panel.statusText->text, "Загрузка…");
    Answer();
    ASSERT_TRUE(gps().shownPage);
    ASSERT_EQ(gps().shownPage->top.size(), 2u);
    EXPECT_EQ(gps().shownPage->top[0].name, "Оля");
    ASSERT_TRUE(gps().shownPage->me);
    // Scores rank from high to low: 30 puts player 3 first, and the signed-in player's 10 comes
    // second.
    EXPECT_EQ(gps().shownPage->me->rank, 2);
    EXPECT_EQ(panel.rows->children().size(), 2u);
    EXPECT_EQ(panel.meText->text, "Ваше место: 2, результат: 10 овощей");
    EXPECT_EQ(fakeHttp->sent.back().url, "http://127.0.0.1:8765/api/leaderboard?top=10");
}

TEST_F(GPSManagerTest, NewDayNotificationIsPlannedAtTheDayPointAndCancelledWhenOff) {
    // The settings planned it at start: 12:00 is the default day point.
    const auto& pending = gps().NotificationsManager->Pending();
    ASSERT_EQ(pending.size(), 1u);
    // This refers into the scheduler's own list, so it is read before NewDayNotification changes
    // that list; the later checks fetch the entry again.
    const Notification& n = pending[0].notification;
    EXPECT_EQ(n.id, 0);
    EXPECT_EQ(n.title, "Наступил новый день");
    EXPECT_EQ(n.body, "Используйте энергию с умом!");
    EXPECT_EQ(n.largeIcon, "tomato");
    EXPECT_EQ(n.deliveryTime, At(2026, 3, 10, 12));
    EXPECT_TRUE(pending[0].reschedule);
    EXPECT_EQ(gps().NotificationsManager->Channels().at(0).id, "someId");

    static_cast<ManualClock&>(engine->clock()).Set(At(2026, 3, 10, 13));
    // With the clock at 13:00 today's point has passed, so planning again moves the entry from
    // 12:00 on the 10th to 12:00 on the 11th.
    gps().NewDayNotification(true);
    EXPECT_EQ(gps().NotificationsManager->Pending().at(0).notification.deliveryTime, At(2026, 3, 11, 12));

    gps().NewDayNotification(false);
    EXPECT_TRUE(gps().NotificationsManager->Pending().empty());
    EXPECT_TRUE(log().Contains("Cancelled new day notification "));
}

TEST_F(GPSManagerTest, TheNotificationIsDeliveredWhileTheGameRunsAndPlannedForTomorrow) {
    static_cast<ManualClock&>(engine->clock()).Set(At(2026, 3, 10, 12, 0));
    // Seventy frames make about 1.17 seconds, enough for the once-a-second check to run; sixty
    // would sit right on its edge.
    for (int i = 0; i < 70; ++i) engine->Step(1.0 / 60.0);  // the due check runs once a second
    ASSERT_EQ(notifications->shown.size(), 1u);
    EXPECT_EQ(notifications->shown[0].title, "Наступил новый день");
    EXPECT_EQ(gps().NotificationsManager->Pending().at(0).notification.deliveryTime, At(2026, 3, 11, 12));
}

TEST(GPSManagerAloneTest, PlanningBeforeTheChannelsAreDeclaredOnlyLogs) {
    test::TempDataDir data;
    Engine engine;
    // The component stands alone in a bare engine, with no settings to declare the channels.
    // Planning must then log and return, leaving the list empty.
    engine.activeScene()->CreateObject("GPS").AddComponent<GPSManager>();
    GPSManager::instance->NewDayNotification(true);
    EXPECT_TRUE(static_cast<CapturingLog&>(engine.log()).Contains("Notification Manager is not initialized"));
    EXPECT_TRUE(GPSManager::instance->NotificationsManager->Pending().empty());
}

TEST(FarmGameServicesTest, ReadsBothLeaderboardFormsAndRefusesDamagedOnes) {
    const auto array = FarmGameServices::ParsePage(
        R"([{"PlayerId":3,"Name":"Оля","Score":30},{"PlayerId":7,"Name":"Маша","Score":10}])", 7);
    ASSERT_TRUE(array);
    // The plain array carries no ranks, so the rank is the position counted from one, and the
    // player's own entry is found by the id passed in, here 7.
    EXPECT_EQ(array->top[1].rank, 2);
    ASSERT_TRUE(array->me);
    EXPECT_EQ(array->me->playerId, 7);

    const auto object = FarmGameServices::ParsePage(
        R"({"Top":[{"Rank":1,"PlayerId":3,"Name":"Оля","Score":30}],"Me":{"Rank":12,"PlayerId":7,"Name":"Маша","Score":1}})",
        7);
    ASSERT_TRUE(object);
    ASSERT_TRUE(object->me);
    // The object form states its ranks, and they are taken as given. The own entry may lie outside
    // the top: rank 12 beside a list of one.
    EXPECT_EQ(object->me->rank, 12);
    // A null Me is a valid page for a player without an entry. A Me of another kind, such as the 5
    // in the list below, makes the whole page refused.
    EXPECT_FALSE(FarmGameServices::ParsePage(R"({"Top":[],"Me":null})", 7)->me);

    for (const char* bad : {"", "{}", "[1]", R"([{"PlayerId":"3"}])", R"({"Top":[],"Me":5})", "<html>"})
        EXPECT_FALSE(FarmGameServices::ParsePage(bad, 7)) << bad;
}

TEST(FarmGameServicesTest, NoCallbackRunsAfterTheClientIsGone) {
    FakeHttpClient http;
    http.handler = [](const HttpRequest&) { return HttpResponse{200, "[]"}; };
    CapturingLog log;
    bool called = false;
    {
        FarmGameServices client(http, log, "http://127.0.0.1:8765/api/", [] { return Player{}; });
        client.LoadScores("tutorialLeaderboard", 5, [&](std::optional<LeaderboardPage>) { called = true; });
        EXPECT_EQ(http.InFlight(), 1u);
    }
    // Leaving the block destroyed the client, which withdrew its request, so Poll has nothing to
    // deliver. The callback holds a reference to a local variable; a late call would be dangerous
    // wherever that variable had already gone.
    EXPECT_EQ(http.InFlight(), 0u);
    http.Poll();
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace sotka
