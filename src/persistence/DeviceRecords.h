#pragma once
// What the device keeps besides the saved games: the online account in the
// preference store, the last created farm in online.txt in the saves folder,
// and arrays stored element by element in the preference store under keys
// of the current save profile.
//
// Both passwords are kept sealed by a SecretBox; a password stored in the
// clear by an older version is still read, and sealed in place as it is. A password that cannot be sealed
// is not kept at all (the save answers false) and one that can no longer be
// opened reads as empty text; the player then types it again.
//
// The store, the log and the box must outlive this object. The saves folder
// and the profile are taken as given: the save manager's GetPath() and
// profile.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "online/FarmRecords.h"
#include "persistence/SecretBox.h"
#include "platform/Log.h"
#include "platform/Preferences.h"

namespace sotka {

class DeviceRecords {
public:
    DeviceRecords(IPreferenceStore& prefs, ILog& log, SecretBox& secrets, std::filesystem::path savesDir, int profile);

    // The six "player_..." keys. False when the password could not be sealed
    // (the other fields are stored, the password key is removed) or the
    // store could not be written.
    bool SavePlayerStruct(const Player& player);
    // Id 0 and empty fields when no account is stored.
    Player LoadPlayerStruct();

    // online.txt as compact JSON, replaced whole; false when it could not be
    // written (logged) or the password could not be sealed (nothing written).
    bool SaveFarmStruct(const Farm& farm);
    // Nothing, with a warning, when there is no file; text that is no farm
    // record counts as no file.
    std::optional<Farm> LoadFarmStruct();

    std::filesystem::path FarmFile() const { return savesDir_ / "online.txt"; }

    // Count under name + "Amount_" + profile, element i under
    // name + i + "_" + profile; bools as the integers 1 and 0.
    void SaveStringArray(const std::vector<std::string>& values, std::string_view name);
    void SaveBoolArray(const std::vector<bool>& values, std::string_view name);
    // Nothing when the count is missing or 0; a missing element reads as
    // empty text.
    std::optional<std::vector<std::string>> LoadStringArray(std::string_view name) const;
    // `desiredLength` falses when the count is missing; else the stored
    // count, each element true exactly when it holds 1.
    std::vector<bool> LoadBoolArray(std::string_view name, int desiredLength) const;

    std::string CountKey(std::string_view name) const;
    std::string ElementKey(std::string_view name, std::size_t index) const;

private:
    // The stored count, or nothing when missing or beyond what the store
    // can hold (a damaged count must not make a huge array).
    std::optional<std::size_t> StoredCount(std::string_view name) const;
    // The longest preference array read back; the game stores a few dozen.
    static constexpr int kMaxStoredArray = 1 << 16;
    bool SealInto(const std::string& plain, std::string& sealed);

    IPreferenceStore& prefs_;
    ILog& log_;
    SecretBox& secrets_;
    std::filesystem::path savesDir_;
    int profile_;
};

}  // namespace sotka
