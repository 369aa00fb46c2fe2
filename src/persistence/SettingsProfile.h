#pragma once
// The player's settings as one plain record, and its six keys in the
// preference store. The record knows nothing of sound or the clock: the
// settings manager applies it.

#include <chrono>
#include <optional>
#include <string_view>

#include "platform/Preferences.h"

namespace sotka {

class SettingsProfile {
public:
    static constexpr std::string_view kEffectsVolumeKey = "effectsVolume";
    static constexpr std::string_view kMasterVolumeKey = "masterVolume";
    static constexpr std::string_view kMusicVolumeKey = "musicVolume";
    static constexpr std::string_view kNewDayPointKey = "newDayPoint";
    static constexpr std::string_view kSendNotificationsKey = "sendNotifications";
    static constexpr std::string_view kSkipOneKey = "skipOne";

    // A new record is all zero and false until Load fills it; a copy takes
    // all six values.
    float effectsVolume = 0;  // 0 to 1
    float masterVolume = 0;   // 0 to 1
    float musicVolume = 0;    // 0 to 1
    // Index into the day-point table (DayPointOf); kept as stored, so an
    // unknown index survives a save and keeps meaning 12:00.
    int newDayPoint = 0;
    bool sendNotifications = false;
    // The next energy refill is withheld once.
    bool skipOne = false;

    // What Load gives for an empty store.
    static SettingsProfile Defaults();

    // Writes the six keys: volumes as floats, the rest as ints, booleans as
    // 1 or 0. Answers whether the store has them all on disk; a store that
    // could not write has logged why and retries with its next change.
    bool Save(IPreferenceStore& store) const;
    // Reads the six keys; a missing key (or one of another type) gives its
    // default, and a boolean is true exactly when its key holds 1. A volume
    // that is not a number gives its default and one outside 0 to 1 is
    // brought back into it: the file can be edited by hand, and a wild
    // volume would reach the speakers.
    void Load(const IPreferenceStore& store);
    // Deletes the six keys and nothing else.
    static void Clear(IPreferenceStore& store);

    bool operator==(const SettingsProfile&) const = default;
};

// The day point of a day-point index, after local midnight: 0 → 00:00,
// 1 → 06:00, 2 → 12:00, 3 → 18:00; nothing for any other index.
std::optional<std::chrono::hours> DayPointOf(int newDayPoint);

}  // namespace sotka
