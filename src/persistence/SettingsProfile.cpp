/*
 * Moves the settings record to and from a preference store, one key per field. Load takes its
 * fallbacks from Defaults, so a missing key and an empty store give the same values. Save, Load
 * and Clear must agree on the keys, or a setting would be lost or outlive a wipe.
 */
#include "persistence/SettingsProfile.h"

#include <algorithm>
#include <cmath>

namespace sotka {
namespace {

// The finite test is needed because NaN fails both of clamp's comparisons and would come through;
// 1.7 becomes 1, while infinity gives the fallback.
float ReadVolume(const IPreferenceStore& store, std::string_view key, float fallback) {
    const float v = store.GetFloat(key, fallback);
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : fallback;
}

// A stored 2 reads as false even when the fallback is true.
bool ReadFlag(const IPreferenceStore& store, std::string_view key, bool fallback) {
    return store.GetInt(key, fallback ? 1 : 0) == 1;
}

}  // namespace

SettingsProfile SettingsProfile::Defaults() {
    SettingsProfile p;
    p.effectsVolume = 0.5f;
    p.masterVolume = 1.0f;
    p.musicVolume = 0.5f;
    p.newDayPoint = 2;
    p.sendNotifications = true;
    p.skipOne = false;
    return p;
}

bool SettingsProfile::Save(IPreferenceStore& store) const {
    store.SetFloat(kEffectsVolumeKey, effectsVolume);
    store.SetFloat(kMasterVolumeKey, masterVolume);
    store.SetFloat(kMusicVolumeKey, musicVolume);
    store.SetInt(kNewDayPointKey, newDayPoint);
    store.SetInt(kSendNotificationsKey, sendNotifications ? 1 : 0);
    store.SetInt(kSkipOneKey, skipOne ? 1 : 0);
    return store.Save();
}

void SettingsProfile::Load(const IPreferenceStore& store) {
    const SettingsProfile d = Defaults();
    effectsVolume = ReadVolume(store, kEffectsVolumeKey, d.effectsVolume);
    masterVolume = ReadVolume(store, kMasterVolumeKey, d.masterVolume);
    musicVolume = ReadVolume(store, kMusicVolumeKey, d.musicVolume);
    newDayPoint = store.GetInt(kNewDayPointKey, d.newDayPoint);
    sendNotifications = ReadFlag(store, kSendNotificationsKey, d.sendNotifications);
    skipOne = ReadFlag(store, kSkipOneKey, d.skipOne);
}

void SettingsProfile::Clear(IPreferenceStore& store) {
    for (std::string_view key :
         {kEffectsVolumeKey, kMasterVolumeKey, kMusicVolumeKey, kNewDayPointKey, kSendNotificationsKey, kSkipOneKey})
        store.DeleteKey(key);
}

std::optional<std::chrono::hours> DayPointOf(int newDayPoint) {
    // Checked before the multiplication, so a huge stored index cannot overflow it; 3 gives 18
    // hours.
    if (newDayPoint < 0 || newDayPoint > 3) return std::nullopt;
    return std::chrono::hours(6 * newDayPoint);
}

}  // namespace sotka
