/*
 * Holds the player's settings and passes them on to the sound, the day rules, the notification and
 * the panel. Awake reads the record from the store, Start picks the panel and applies the record
 * through LoadSettings, and later changes arrive from the panel through ChangeSettings.
 * NotificationChanged and DayMomentChanged must follow ChangeSettings, because they work from the
 * record held here. Once applied_ is set the skip flag flows the other way, from the rules into
 * the record and the store.
 */
#include "persistence/SettingsManager.h"

#include "calendar/RealTImeManager.h"
#include "calendar/TimeManager.h"
#include "persistence/SettingsPanel.h"
#include "services/GameServices.h"
#include "ui/AudioManager.h"

namespace sotka {
namespace {

const SceneObject& RootOf(const SceneObject& object) {
    const SceneObject* root = &object;
    while (root->parent()) root = root->parent();
    return *root;
}

}  // namespace

void SettingsManager::Awake() {
    if (!RegisterOrDestroy(this)) return;
    engine().KeepAcrossLoads(gameObject());
    settingsProfile.Load(store());
}

void SettingsManager::OnDestroy() { Unregister(this); }

void SettingsManager::Start() {
    // A rejected duplicate must not apply its settings over those of the kept manager.
    if (instance != this) return;
    if (SettingsPanel && &RootOf(SettingsPanel->gameObject()) != &RootOf(gameObject())) {
        engine().log().Error("SettingsManager: the panel on \"" + SettingsPanel->gameObject().name() +
                             "\" is not part of the manager's object and would not survive a scene load");
        SettingsPanel = nullptr;
    }
    // The type is written with its namespace because the member of the same name hides it here.
    if (!SettingsPanel) SettingsPanel = gameObject().GetComponentInChildren<sotka::SettingsPanel>();
    LoadSettings();
    // Music waits for this, so the first song already plays at the player's volume.
    if (AudioManager::instance) AudioManager::instance->Initialize();
}

void SettingsManager::Update(float /*deltaTime*/) { SyncSkipOne(); }

void SettingsManager::LoadSettings() {
    if (IGPSManager::instance) IGPSManager::instance->InitializeNotifications();
    if (SettingsPanel) {
        SettingsPanel->Initialize();
        SettingsPanel->UpdateSettingsPanel(settingsProfile);
    }
    // Restoring the moment is no choice of the player's: the stored flag
    // decides whether a refill is still to be withheld.
    ApplyDayPoint(false);
    // Set after ApplyDayPoint, so the stored flag is what remains in the rules.
    RealTImeManager::skipOne = settingsProfile.skipOne;
    applied_ = true;
    PlanNotification();
    ApplyVolumes();
}

void SettingsManager::ReloadSettings() {
    settingsProfile.Load(store());
    LoadSettings();
}

void SettingsManager::ChangeSettings(const SettingsProfile& profile) {
    settingsProfile = profile;
    // If the panel's copy still holds true after the rules have cleared their flag, false is what
    // gets saved.
    if (applied_) settingsProfile.skipOne = RealTImeManager::skipOne;
    settingsProfile.Save(store());
}

void SettingsManager::NotificationChanged() { PlanNotification(); }

void SettingsManager::DayMomentChanged() {
    settingsProfile.skipOne = true;
    settingsProfile.Save(store());
    ApplyDayPoint(true);
    PlanNotification();
}

std::chrono::seconds SettingsManager::GetDayPoint() {
    if (const auto point = DayPointOf(settingsProfile.newDayPoint)) return *point;
    engine().log().Error("error");
    return std::chrono::hours(12);
}

void SettingsManager::SyncSkipOne() {
    // Before applied_ is set the rules do not yet hold the stored flag, and copying theirs would
    // overwrite it. Afterwards equal flags end the call, so the store is not written on each
    // frame.
    if (!applied_ || settingsProfile.skipOne == RealTImeManager::skipOne) return;
    settingsProfile.skipOne = RealTImeManager::skipOne;
    // Only this key: the rest of the record is what it was when last stored.
    store().SetInt(SettingsProfile::kSkipOneKey, settingsProfile.skipOne ? 1 : 0);
    store().Save();
}

void SettingsManager::ApplyDayPoint(bool byPlayer) {
    // Both receivers take seconds after midnight: 12:00 is 43200.
    const auto seconds = static_cast<double>(GetDayPoint().count());
    RealTImeManager::ChangeDayPoint(seconds, byPlayer);
    if (TimeManager::instance) TimeManager::instance->ChangeDayPoint(seconds);
}

void SettingsManager::PlanNotification() {
    if (IGPSManager::instance) IGPSManager::instance->NewDayNotification(settingsProfile.sendNotifications);
}

void SettingsManager::ApplyVolumes() {
    if (AudioManager::instance)
        AudioManager::instance->ChangeVolume(settingsProfile.masterVolume, settingsProfile.musicVolume,
                                             settingsProfile.effectsVolume);
}

}  // namespace sotka
