/*
 * Connects the settings and the leaderboard screen to a game-services client, and the new-day
 * setting to the notification scheduler. Awake builds the scheduler, a default client if none was
 * given, and the panel, so it must run before the other calls can do their work. Initialize starts
 * the sign-in whose answer sets the static isAuthenticated, which gates score reports but not
 * viewing the table. Notifications need InitializeNotifications before NewDayNotification, and
 * Update then drives their delivery checks.
 */
#include "services/GPSManager.h"

#include "persistence/DeviceRecords.h"
#include "persistence/SaveLoadManager.h"
#include "persistence/SecretBox.h"
#include "persistence/SettingsManager.h"
#include "persistence/SettingsPanel.h"
#include "services/FarmGameServices.h"
#include "services/LeaderboardPanel.h"
#include "ui/DebugManager.h"

namespace sotka {

GPSManager::GPSManager(ServicesSettings settings, std::unique_ptr<IGameServicesClient> client, Widget* panelParent)
    : settings_(std::move(settings)), client_(std::move(client)), panelParent_(panelParent) {}

GPSManager::~GPSManager() = default;

void GPSManager::Awake() {
    // A duplicate must leave before touching the static fields below, or it would sign out the
    // manager already registered.
    if (!RegisterOrDestroy(this)) return;
    isAuthenticated = false;
    IGPSManager::instance = this;
    tutorialLeaderboard = settings_.tutorialLeaderboard;
    engine().KeepAcrossLoads(gameObject());
    scheduler_ = std::make_unique<NotificationScheduler>(engine().notifications(), engine().log());
    NotificationsManager = scheduler_.get();
    if (!client_) {
        // The account reader captures the engine, not this manager, and builds its records anew on
        // each call. An account stored after Awake is therefore found by the next sign-in.
        Engine* eng = &engine();
        client_ = std::make_unique<FarmGameServices>(eng->http(), eng->log(), settings_.farmServiceAddress, [eng] {
            SecretBox secrets(SecretBox::DefaultKeyFile(), eng->log());
            DeviceRecords records(eng->prefs(), eng->log(), secrets, SaveLoadManager::GetPath(),
                                  SaveLoadManager::profile);
            return records.LoadPlayerStruct();
        });
    }
    if (panelParent_) panel_ = std::make_unique<LeaderboardPanel>(*panelParent_);
}

void GPSManager::OnDestroy() {
    // A duplicate turned away in Awake also ends here, and must not clear the registration of the
    // first manager.
    if (instance != this) return;
    // The client goes first: its requests in flight die with it.
    client_.reset();
    instance = nullptr;
    if (IGPSManager::instance == this) IGPSManager::instance = nullptr;
}

void GPSManager::Update(float dt) {
    if (!scheduler_) return;
    sinceDueCheck_ += dt;
    if (sinceDueCheck_ < 1.0f) return;
    // The remainder is dropped, not carried over: one frame of 5 seconds causes one check, not
    // five.
    sinceDueCheck_ = 0;
    scheduler_->CheckDue(engine().clock().Now());
}

void GPSManager::InGameLog(const std::string& line) {
    if (DebugManager::instance)
        DebugManager::instance->Log(line);
    else
        engine().log().Info(line);
}

void GPSManager::Initialize() {
    if (isAuthenticated) {
        InGameLog("Google Play Services УЖЕ подключены");
        return;
    }
    // One sign-in at a time: a second press while the first is asked adds
    // nothing.
    if (signingIn_ || !client_) return;
    // Set before Authenticate, because the client may answer inside that call; set afterwards, the
    // flag would stay true and block every later attempt.
    signingIn_ = true;
    client_->SetDebugLogging(true);
    client_->Activate();
    std::weak_ptr<bool> alive = alive_;
    client_->Authenticate([this, alive](bool success) {
        // The weak pointer is tested before any member is touched, since the manager may be gone
        // by the time the answer comes. The same guard is used in ShowLeaderBoard.
        if (alive.expired()) return;
        signingIn_ = false;
        isAuthenticated = success;
        if (SettingsManager::instance && SettingsManager::instance->SettingsPanel)
            SettingsManager::instance->SettingsPanel->GPGSUpdated(success);
        if (!success)
            InGameLog("Google Play Services не подключены. Глобальная статистика и рекорды могут не работать");
    });
}

void GPSManager::ReportScore(std::int64_t score, const std::string& what) {
    // The text compared is a fixed key used by callers; the id passed to the client is the static
    // tutorialLeaderboard, which Awake takes from the settings. Other keys are silently ignored.
    if (!isAuthenticated || what != "tutorialLeaderboard" || !instance || !instance->client_) return;
    instance->client_->ReportScore(score, tutorialLeaderboard, nullptr);
}

void GPSManager::ShowLeaderBoard() {
    if (!client_) return;
    if (panel_) panel_->ShowLoading();
    std::weak_ptr<bool> alive = alive_;
    // An answer of nothing is passed on too, so the panel can replace its loading text with the
    // failure text.
    client_->LoadScores(tutorialLeaderboard, settings_.leaderboardTop,
                        [this, alive](std::optional<LeaderboardPage> page) {
                            if (alive.expired()) return;
                            shownPage = page;
                            if (panel_) panel_->Fill(page, isAuthenticated);
                        });
}

void GPSManager::InitializeNotifications() {
    if (!scheduler_) return;
    scheduler_->Initialize({{kChannelId, kChannelName, kChannelDescription}});
    scheduler_->DismissAllDisplayedNotifications();
}

// For a dayPoint of 45000 seconds the split gives 12:30:00. At 09:00 the result is today's 12:30,
// at 13:00 tomorrow's; at exactly 12:30:00 it is the present moment, as the comparison is strict.
TimePoint GPSManager::NextDayPoint(TimePoint now, std::chrono::seconds dayPoint) {
    LocalDateTime midnight = ToLocal(now);
    midnight.hour = midnight.minute = midnight.second = 0;
    // Whole local hours, so a day with a clock change still gets 12:00.
    const auto total = dayPoint.count();
    midnight.hour = static_cast<int>(total / 3600);
    midnight.minute = static_cast<int>(total % 3600 / 60);
    midnight.second = static_cast<int>(total % 60);
    TimePoint at = FromLocal(midnight);
    if (now > at) at = AddLocalDays(at, 1);
    return at;
}

void GPSManager::NewDayNotification(bool isOn) {
    if (!scheduler_ || !scheduler_->IsInitialized()) {
        InGameLog("Notification Manager is not initialized");
        return;
    }
    // Cancelling id 0 first makes the call repeatable: a changed day point replaces the old plan
    // instead of adding a second one, and switching off needs nothing more.
    scheduler_->CancelNotification(0);
    if (isOn) {
        // Noon stands in when no settings manager exists.
        const std::chrono::seconds point =
            SettingsManager::instance ? SettingsManager::instance->GetDayPoint() : std::chrono::hours(12);
        CreateNotification(0, kNewDayTitle, kNewDayBody, NextDayPoint(engine().clock().Now(), point), true);
    } else {
        InGameLog("Cancelled new day notification ");
    }
}

void GPSManager::CreateNotification(int id, const std::string& title, const std::string& body, TimePoint time,
                                    bool isReshedule) {
    if (!scheduler_) return;
    std::optional<Notification> n = scheduler_->CreateNotification();
    if (!n) return;
    n->id = id;
    n->title = title;
    n->body = body;
    n->deliveryTime = time;
    n->largeIcon = kIcon;
    // The fields must be filled before this line, as the notification is moved away here. The
    // reschedule flag belongs to the pending record, so it can be set only if scheduling returned
    // one.
    if (PendingNotification* pending = scheduler_->ScheduleNotification(std::move(*n)))
        pending->reschedule = isReshedule;
}

void GPSManager::CreateNotification() {
    CreateNotification(-1, "Test notification", "I'm here", engine().clock().Now() + std::chrono::seconds(15), false);
}

}  // namespace sotka
