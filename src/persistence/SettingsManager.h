#pragma once
// The player's settings for the whole run: the current record, applied to
// sound, to the real-time rules and to the new-day notification. The first
// SettingsManager created becomes `instance` and is kept across scene loads;
// one in a later scene removes its object (and so its panel).
//
// The record is read from the preference store when the manager is created
// and applied on its first frame, before which no music plays. Every change
// is written to the store at once.
//
// The stored skip flag follows the real-time rules' flag: when the rules use
// up a withheld refill, the stored flag is cleared too (checked each frame),
// so a restart does not withhold another. Keep the manager's object shown,
// or that check and the first-frame start-up never run.

#include <chrono>

#include "persistence/SettingsProfile.h"
#include "platform/Preferences.h"
#include "platform/Scene.h"

namespace sotka {

class SettingsPanel;

class SettingsManager final : public Component {
public:
    static inline SettingsManager* instance = nullptr;

    // `store` must outlive the manager; null means the engine's store.
    explicit SettingsManager(IPreferenceStore* store = nullptr) : store_(store) {}

    // The panel the menus show. It must belong to the manager's object, or
    // it would be gone after the next scene load: the first frame refuses
    // any other (logged) and, when none is set, takes the panel on the
    // manager's object or its children. Cleared when the panel goes.
    class SettingsPanel* SettingsPanel = nullptr;
    // The current record, owned here.
    SettingsProfile settingsProfile;

    void Awake() override;
    void Start() override;
    void Update(float deltaTime) override;
    void OnDestroy() override;

    // Applies the current record to the panel, the day point, the skip
    // flag, the notification and the volumes.
    void LoadSettings();
    // Reads the record from the store again and applies it; for after the
    // store has been wiped under the manager.
    void ReloadSettings();
    // The current record becomes a copy of `profile`, saved at once. Once
    // the settings are applied its skip flag is the rules' own, whatever the
    // copy held: a panel's working copy may be older than the last refill or
    // day-moment change.
    void ChangeSettings(const SettingsProfile& profile);
    void NotificationChanged();
    // The player picked another day moment: the next refill is withheld.
    void DayMomentChanged();
    // The record's day point after midnight; an unknown index writes "error"
    // to the platform log, every time, and gives 12:00.
    std::chrono::seconds GetDayPoint();
    // Stores the rules' skip flag when it differs from the record's. Runs
    // each frame; may also be called straight after the rules change it.
    void SyncSkipOne();

    IPreferenceStore& store() { return store_ ? *store_ : engine().prefs(); }

private:
    void ApplyDayPoint(bool byPlayer);
    void PlanNotification();
    void ApplyVolumes();

    IPreferenceStore* store_;
    bool applied_ = false;  // LoadSettings has run: the rules hold the record's flag
};

}  // namespace sotka
