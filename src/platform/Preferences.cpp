/*
 * Stores typed key-value entries, in memory alone or backed by a JSON file. The typed getters and
 * the JSON dump are built on Entries(), so both stores share them. The file store reads its file
 * once on construction, and either takes in all of it or sets it aside and starts empty. After
 * that each change goes into the map first and then through Write(), which puts the whole map on
 * disk. A flag remembers a change that has not reached the disk, so that a later call tries again.
 */
#include "platform/Preferences.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/AppData.h"
#include "platform/AtomicFile.h"
#include "platform/DataFiles.h"

namespace sotka {
namespace {

using nlohmann::json;

// Null stands both for a missing key and for a value of another type, which is how the getters
// fall back to the default in either case. The pointer leads into the store's own map, so it must
// be used before the entry changes.
template <typename T>
const T* Stored(const IPreferenceStore& store, std::string_view key) {
    const auto& entries = store.Entries();
    const auto it = entries.find(key);
    return it == entries.end() ? nullptr : std::get_if<T>(&it->second);
}

// The file's names for the floats that JSON numbers cannot hold.
json FloatToFile(float value) {
    // The serializer would write these as null, which FloatFromFile refuses, and the whole file
    // would be set aside on the next start.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return value;
}

std::optional<float> FloatFromFile(const json& value) {
    if (value.is_number()) {
        // Out of float range (a hand edit) would make the conversion undefined.
        const double d = value.get<double>();
        // For example 1e39 is a good double but too large for a float, so it is refused.
        if (std::fabs(d) > std::numeric_limits<float>::max()) return std::nullopt;
        return static_cast<float>(d);
    }
    // Comparing with a JSON value of another type is simply false, so null, booleans and objects
    // fall through to the refusal.
    if (value == "nan") return std::numeric_limits<float>::quiet_NaN();
    if (value == "inf") return std::numeric_limits<float>::infinity();
    if (value == "-inf") return -std::numeric_limits<float>::infinity();
    return std::nullopt;
}

std::optional<int> IntFromFile(const json& value) {
    // Unsigned is asked first because is_number_integer is true for it as well. A number written
    // as 7.0 is neither, so it is refused, and so is 2147483648, one past the largest int.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return static_cast<int>(v);
    } else if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) return static_cast<int>(v);
    }
    return std::nullopt;
}

json ToFileJson(const PreferenceEntries& entries) {
    // All three sections are written even when empty.
    json file = {{"floats", json::object()}, {"ints", json::object()}, {"strings", json::object()}};
    for (const auto& [key, value] : entries) {
        if (const int* i = std::get_if<int>(&value)) {
            file["ints"][key] = *i;
        } else if (const float* f = std::get_if<float>(&value)) {
            file["floats"][key] = FloatToFile(*f);
        } else {
            file["strings"][key] = std::get<std::string>(value);
        }
    }
    return file;
}

// Reads the whole file or nothing: a file with one bad entry is not ours to
// trust, and it is moved aside rather than half taken in. Answers the reason
// when the text is refused.
std::optional<std::string> FromFileText(const std::string& text, PreferenceEntries& entries) {
    // With exceptions turned off, a syntax error comes back as a discarded value.
    const json file = json::parse(text, nullptr, false);
    if (file.is_discarded()) return "not JSON";
    if (!file.is_object()) return "not a JSON object";
    for (const auto& [section, values] : file.items()) {
        if (section != "ints" && section != "floats" && section != "strings")
            return "unknown section \"" + section + "\"";
        if (!values.is_object()) return "section \"" + section + "\" is not an object";
        for (const auto& [key, value] : values.items()) {
            std::optional<PreferenceValue> parsed;
            if (section == "ints") {
                if (auto i = IntFromFile(value)) parsed = *i;
            } else if (section == "floats") {
                if (auto f = FloatFromFile(value)) parsed = *f;
            } else if (value.is_string()) {
                parsed = value.get<std::string>();
            }
            // Cutting the last letter turns the section name into the type name, as in "volume" is
            // not a valid int.
            if (!parsed) return "\"" + key + "\" is not a valid " + section.substr(0, section.size() - 1);
            // The same key can stand in two sections, but the map holds one value for a key. This
            // also needs `entries` to be empty at the start.
            if (!entries.emplace(key, std::move(*parsed)).second) return "\"" + key + "\" appears twice";
        }
    }
    return std::nullopt;
}

// Equal to the bit for floats, so storing -0.0 over 0.0, or one NaN over
// another, is a change.
bool SameValue(const PreferenceValue& a, const PreferenceValue& b) {
    const float* fa = std::get_if<float>(&a);
    const float* fb = std::get_if<float>(&b);
    if (fa && fb) return std::bit_cast<std::uint32_t>(*fa) == std::bit_cast<std::uint32_t>(*fb);
    // Values of different types are unequal here, so int 1 over float 1.0 is a change.
    return a == b;
}

bool IsUtf8(std::string_view text) {
    try {
        (void)json(text).dump();
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

}  // namespace

int IPreferenceStore::GetInt(std::string_view key, int defaultValue) const {
    const int* value = Stored<int>(*this, key);
    return value ? *value : defaultValue;
}

float IPreferenceStore::GetFloat(std::string_view key, float defaultValue) const {
    const float* value = Stored<float>(*this, key);
    return value ? *value : defaultValue;
}

std::string IPreferenceStore::GetString(std::string_view key, std::string_view defaultValue) const {
    const std::string* value = Stored<std::string>(*this, key);
    return value ? *value : std::string(defaultValue);
}

bool IPreferenceStore::HasKey(std::string_view key) const { return Entries().find(key) != Entries().end(); }

json IPreferenceStore::ToJson() const {
    json out = json::object();
    for (const auto& [key, value] : Entries()) {
        std::visit([&out, &k = key](const auto& v) { out[k] = v; }, value);
    }
    return out;
}

void MemoryPreferenceStore::SetValue(std::string_view key, PreferenceValue value) {
    entries_.insert_or_assign(std::string(key), std::move(value));
}

void MemoryPreferenceStore::DeleteKey(std::string_view key) {
    // Found first and erased by iterator, so no string has to be built from the key.
    if (const auto it = entries_.find(key); it != entries_.end()) entries_.erase(it);
}

FilePreferenceStore::FilePreferenceStore(std::filesystem::path file, ILog& log, const IDeviceClock& clock)
    : file_(std::move(file)), log_(log) {
    std::error_code ec;
    // Looks at the link itself, so a link whose target is gone is not taken for a first run. Other
    // failures go on to the read below.
    const auto status = std::filesystem::symlink_status(file_, ec);
    if (status.type() == std::filesystem::file_type::not_found) return;  // the first run

    std::string reason = "cannot be read";
    if (const auto text = ReadTextFile(file_)) {
        const auto refused = FromFileText(*text, entries_);
        if (!refused) return;
        reason = *refused;
        // Entries read before the bad one are already in the map and must go.
        entries_.clear();
    }
    std::string error;
    if (const auto aside = SetAsideUnreadable(file_, ToLocal(clock.Now()), &error)) {
        log_.Warning("Preferences " + file_.string() + " unreadable (" + reason + "); kept as " + aside->string() +
                     ", starting with defaults");
    } else {
        writable_ = false;
        log_.Error("Preferences " + file_.string() + " unreadable (" + reason + ") and not moved aside (" + error +
                   "); changes are kept for this run only");
    }
}

void FilePreferenceStore::SetValue(std::string_view key, PreferenceValue value) {
    const std::string* text = std::get_if<std::string>(&value);
    // One bad text would make the dump of the whole map fail, and with it every later save.
    if (!IsUtf8(key) || (text && !IsUtf8(*text))) {
        log_.Warning("Preference not stored: key or text is not UTF-8");
        return;
    }
    const auto it = entries_.find(key);
    // While an earlier write is outstanding, even an equal value goes on to Write() and retries
    // it.
    if (it != entries_.end() && SameValue(it->second, value) && !unsaved_) return;
    if (it != entries_.end()) {
        it->second = std::move(value);
    } else {
        entries_.emplace(std::string(key), std::move(value));
    }
    Write();
}

void FilePreferenceStore::DeleteKey(std::string_view key) {
    const auto it = entries_.find(key);
    // Deleting a missing key still retries an outstanding write.
    if (it == entries_.end() && !unsaved_) return;
    if (it != entries_.end()) entries_.erase(it);
    Write();
}

void FilePreferenceStore::DeleteAll() {
    if (entries_.empty() && !unsaved_) return;
    entries_.clear();
    Write();
}

bool FilePreferenceStore::Save() { return !unsaved_ || Write(); }

bool FilePreferenceStore::Write() {
    // Set before anything can fail and cleared only after the file is written, so each early
    // return leaves the change marked as unsaved.
    unsaved_ = true;
    // From the first change on, Save() then answers false for the rest of the run.
    if (!writable_) return false;
    std::string text;
    try {
        text = ToFileJson(entries_).dump(2) + "\n";
    } catch (const nlohmann::json::exception& e) {
        // Only UTF-8 text is let in, so this is a fault; still never throw out of a setter.
        log_.Error(std::string("Preferences not saved: ") + e.what());
        return false;
    }
    std::string error;
    if (!WriteFileAtomically(file_, text, &error)) {
        log_.Error("Preferences not saved: " + error);
        return false;
    }
    unsaved_ = false;
    return true;
}

std::filesystem::path DefaultPreferencesFile() { return AppDataDir() / "prefs.json"; }

}  // namespace sotka
