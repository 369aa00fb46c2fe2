#pragma once
// The game's one contact with the game services (sign-in, the training
// leaderboard and its screen) and with the local notification scheduler
// (the new-day notification). Lives for the whole run: the first one made
// registers and is kept across scene loads; a later one removes its object.
//
// Sign-in is started by the player only (the settings panel); until it has
// succeeded no score is sent. Signed-in state lasts for the run.
//
// The scheduler is owned here and reached as NotificationsManager; the due
// check runs once a second of frame time while the game runs.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/GameServicesClient.h"
#include "platform/Notifications.h"
#include "platform/Scene.h"
#include "services/GameServices.h"
#include "services/ServicesSettings.h"

namespace sotka {

class LeaderboardPanel;
class Widget;

class GPSManager final : public Component, public IGPSManager {
public:
    static inline GPSManager* instance = nullptr;
    static inline bool isAuthenticated = false;
    static inline std::string tutorialLeaderboard = "tutorialLeaderboard";

    // The notification channel and the new-day notification.
    static constexpr const char* kChannelId = "someId";
    static constexpr const char* kChannelName = "New day notifications";
    static constexpr const char* kChannelDescription = "Notify you about starting new ingame day";
    static constexpr const char* kNewDayTitle = "Наступил новый день";
    static constexpr const char* kNewDayBody = "Используйте энергию с умом!";
    static constexpr const char* kIcon = "tomato";

    // `client` null: the farm service's game services over the engine's
    // HTTP client and the account stored on the device. `panelParent`, when
    // given, holds the leaderboard screen and must live as long as this
    // component (a Canvas on the same object).
    explicit GPSManager(ServicesSettings settings = {}, std::unique_ptr<IGameServicesClient> client = nullptr,
                        Widget* panelParent = nullptr);
    ~GPSManager() override;

    NotificationScheduler* NotificationsManager = nullptr;

    void Awake() override;
    void OnDestroy() override;
    void Update(float dt) override;

    // IGPSManager
    void Initialize() override;
    bool IsAuthenticated() const override { return isAuthenticated; }
    void InitializeNotifications() override;
    void NewDayNotification(bool isOn) override;

    static void ReportScore(std::int64_t score, const std::string& what);
    void ShowLeaderBoard();
    static bool IsInitialized() { return isAuthenticated; }
    static void ExitFromGPS() {}

    void CreateNotification(int id, const std::string& title, const std::string& body, TimePoint time,
                            bool isReshedule);
    void CreateNotification();

    // The next moment of the day point: today at midnight plus `dayPoint`,
    // or tomorrow when that has passed.
    static TimePoint NextDayPoint(TimePoint now, std::chrono::seconds dayPoint);

    // The leaderboard screen's last answer, for tests and the headless runner.
    std::optional<LeaderboardPage> shownPage;
    LeaderboardPanel* leaderboardPanel() { return panel_.get(); }
    IGameServicesClient& client() { return *client_; }

private:
    void InGameLog(const std::string& line);

    ServicesSettings settings_;
    std::unique_ptr<IGameServicesClient> client_;
    Widget* panelParent_;
    std::unique_ptr<LeaderboardPanel> panel_;
    std::unique_ptr<NotificationScheduler> scheduler_;
    float sinceDueCheck_ = 0;
    bool signingIn_ = false;
    // Dropped with the component, so no answer reaches a dead manager.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sotka
