#pragma once
// What the settings ask of the game services and the new-day notification.
// The manager that talks to the platform registers itself as
// IGPSManager::instance when it is created (a component deriving from this
// interface can use RegisterOrDestroy, whose `instance` is this one). Until
// one has registered, and in scenes and tests without one, `instance` is
// null and callers do nothing.
//
// Main thread only. The sign-in answers later, through
// SettingsManager::instance->SettingsPanel->GPGSUpdated(success).

namespace sotka {

class IGPSManager {
public:
    static inline IGPSManager* instance = nullptr;

    virtual ~IGPSManager() = default;

    // Starts the sign-in to the game services; only the player starts it.
    virtual void Initialize() = 0;
    // Whether the player is signed in, for this run only.
    virtual bool IsAuthenticated() const = 0;
    // Declares the notification channel; once, before the first plan.
    virtual void InitializeNotifications() = 0;
    // Plans the next new-day notification at the settings' day point, or
    // cancels it.
    virtual void NewDayNotification(bool isOn) = 0;
};

// For a build without game services: never signed in, plans nothing.
class NullGPSManager final : public IGPSManager {
public:
    void Initialize() override {}
    bool IsAuthenticated() const override { return false; }
    void InitializeNotifications() override {}
    void NewDayNotification(bool /*isOn*/) override {}
};

}  // namespace sotka
