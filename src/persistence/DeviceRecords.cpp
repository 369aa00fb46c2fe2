/*
 * Keeps the account in the preference store, the created farm in a JSON file, and string and bool
 * arrays as numbered preferences per profile. Passwords pass through SecretBox on the way in and
 * out, so callers handle plain text while the store receives the sealed form. Loading also
 * upgrades: a password found unsealed is sealed and written back. The array methods share
 * CountKey, ElementKey and StoredCount, so saving and loading must agree on the same name and
 * profile.
 */
#include "persistence/DeviceRecords.h"

#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/DataFiles.h"

namespace sotka {

DeviceRecords::DeviceRecords(IPreferenceStore& prefs, ILog& log, SecretBox& secrets, std::filesystem::path savesDir,
                             int profile)
    : prefs_(prefs), log_(log), secrets_(secrets), savesDir_(std::move(savesDir)), profile_(profile) {}

// On failure `sealed` keeps its former content, so callers must check the result before using it.
bool DeviceRecords::SealInto(const std::string& plain, std::string& sealed) {
    std::optional<std::string> protectedText = secrets_.Protect(plain);
    if (!protectedText) return false;
    sealed = std::move(*protectedText);
    return true;
}

// The other fields are stored even when sealing fails, and the account then loads with an empty
// password. True means that the password was sealed and the store was saved.
bool DeviceRecords::SavePlayerStruct(const Player& player) {
    std::string password;
    const bool sealed = SealInto(player.Password, password);
    prefs_.SetInt("player_id", player.Id);
    prefs_.SetString("player_email", player.Email);
    // An old password must not stay beside a new account it does not belong to.
    if (sealed)
        prefs_.SetString("player_password", std::move(password));
    else
        prefs_.DeleteKey("player_password");
    prefs_.SetInt("player_confirmed", player.IsConfirmed ? 1 : 0);
    prefs_.SetString("player_name", player.Name);
    prefs_.SetInt("player_farm_id", player.FarmId);
    const bool saved = prefs_.Save();
    return sealed && saved;
}

Player DeviceRecords::LoadPlayerStruct() {
    Player player;
    if (!prefs_.HasKey("player_id")) return player;
    player.Id = prefs_.GetInt("player_id");
    player.Email = prefs_.GetString("player_email");
    const std::string stored = prefs_.GetString("player_password");
    // A password that cannot be revealed becomes empty text; the rest of the account still loads.
    player.Password = secrets_.Reveal(stored).value_or("");
    player.IsConfirmed = prefs_.GetInt("player_confirmed") == 1;
    player.Name = prefs_.GetString("player_name");
    player.FarmId = prefs_.GetInt("player_farm_id");
    // A password an older version kept in the clear is sealed now.
    if (!stored.empty() && !SecretBox::IsProtected(stored)) {
        std::string sealed;
        if (SealInto(player.Password, sealed)) {
            prefs_.SetString("player_password", std::move(sealed));
            prefs_.Save();
        }
    }
    return player;
}

bool DeviceRecords::SaveFarmStruct(const Farm& farm) {
    Farm stored = farm;
    // `stored` begins as a copy with the plain password, and a failed seal leaves it there.
    // Returning before the write keeps that text out of the file, and an earlier farm file stays
    // untouched.
    if (!SealInto(farm.Password, stored.Password)) return false;
    const std::filesystem::path file = FarmFile();
    std::string error;
    if (!WriteFileAtomically(file, stored.ToJson(), &error)) {
        log_.Error("The farm could not be saved to " + file.string() + ": " + error);
        return false;
    }
    return true;
}

std::optional<Farm> DeviceRecords::LoadFarmStruct() {
    const std::filesystem::path file = FarmFile();
    std::error_code ec;
    // The error_code overload does not throw; a path that cannot be examined gives false and is
    // treated as a missing file.
    if (!std::filesystem::exists(file, ec)) {
        log_.Warning("File " + file.string() + " Does Not Exists");
        return std::nullopt;
    }
    const std::optional<std::string> text = ReadTextFile(file);
    std::optional<Farm> farm = text ? Farm::FromJson(*text) : std::nullopt;
    if (!farm) {
        // An unreadable record counts as no file at all.
        log_.Warning("File " + file.string() + " Does Not Exists");
        return std::nullopt;
    }
    // Must be worked out before the next line replaces the sealed text with the plain one. After
    // that, every non-empty password would look unsealed and the file would be rewritten on each
    // load.
    const bool clear = !farm->Password.empty() && !SecretBox::IsProtected(farm->Password);
    farm->Password = secrets_.Reveal(farm->Password).value_or("");
    // A farm password an older version kept in the clear is sealed now.
    if (clear) SaveFarmStruct(*farm);
    return farm;
}

// For the name "Seeds" and profile 2 the count is under "SeedsAmount_2" and the elements under
// "Seeds0_2", "Seeds1_2" and so on, so profiles do not share arrays.
std::string DeviceRecords::CountKey(std::string_view name) const {
    return std::string(name) + "Amount_" + std::to_string(profile_);
}

std::string DeviceRecords::ElementKey(std::string_view name, std::size_t index) const {
    return std::string(name) + std::to_string(index) + "_" + std::to_string(profile_);
}

void DeviceRecords::SaveStringArray(const std::vector<std::string>& values, std::string_view name) {
    // The count decides how much is read back. When an array shrinks from 5 to 3, the keys of
    // elements 3 and 4 remain but are no longer read. Save is not called here.
    prefs_.SetInt(CountKey(name), static_cast<int>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) prefs_.SetString(ElementKey(name, i), values[i]);
}

void DeviceRecords::SaveBoolArray(const std::vector<bool>& values, std::string_view name) {
    prefs_.SetInt(CountKey(name), static_cast<int>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) prefs_.SetInt(ElementKey(name, i), values[i] ? 1 : 0);
}

// Nothing returned means no usable count; 0 means an array stored as empty, and a negative count
// is taken as 0. LoadBoolArray relies on the difference, LoadStringArray treats both alike.
std::optional<std::size_t> DeviceRecords::StoredCount(std::string_view name) const {
    const std::string key = CountKey(name);
    if (!prefs_.HasKey(key)) return std::nullopt;
    const int count = prefs_.GetInt(key);
    if (count <= 0) return 0;
    // Elements without a key of their own read as empty or false, but a
    // damaged count must not make a huge array.
    if (count > kMaxStoredArray) {
        log_.Warning("The preference " + key + " holds a count of " + std::to_string(count) + ", above " +
                     std::to_string(kMaxStoredArray) + "; the array is taken as not stored");
        return std::nullopt;
    }
    return static_cast<std::size_t>(count);
}

std::optional<std::vector<std::string>> DeviceRecords::LoadStringArray(std::string_view name) const {
    const std::size_t count = StoredCount(name).value_or(0);
    if (count == 0) return std::nullopt;
    std::vector<std::string> values(count);
    for (std::size_t i = 0; i < count; ++i) values[i] = prefs_.GetString(ElementKey(name, i));
    return values;
}

std::vector<bool> DeviceRecords::LoadBoolArray(std::string_view name, int desiredLength) const {
    const std::optional<std::size_t> count = StoredCount(name);
    // desiredLength applies only here: with 5 and no stored count the result is five false values,
    // while a stored count of 3 gives three. A negative length gives an empty array, since
    // converting it to size_t would make it huge.
    if (!count) return std::vector<bool>(desiredLength > 0 ? static_cast<std::size_t>(desiredLength) : 0, false);
    std::vector<bool> values(*count);
    for (std::size_t i = 0; i < *count; ++i) values[i] = prefs_.GetInt(ElementKey(name, i)) == 1;
    return values;
}

}  // namespace sotka
