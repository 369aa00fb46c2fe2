#pragma once
// The key-value preference store: the player's settings, the online account
// and the local records. Keys are UTF-8 text; each value keeps the type it
// was set with (int, float or string), and asking for another type answers
// the caller's default, so a renamed or retyped setting never reads garbage.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "platform/Clock.h"
#include "platform/Log.h"

namespace sotka {

using PreferenceValue = std::variant<int, float, std::string>;
// Sorted by key, so dumps and the file come out in a stable order.
using PreferenceEntries = std::map<std::string, PreferenceValue, std::less<>>;

class IPreferenceStore {
public:
    virtual ~IPreferenceStore() = default;

    // Setting a key replaces both its value and its type.
    void SetInt(std::string_view key, int value) { SetValue(key, value); }
    void SetFloat(std::string_view key, float value) { SetValue(key, value); }
    void SetString(std::string_view key, std::string value) { SetValue(key, PreferenceValue(std::move(value))); }

    // A missing key, or one holding another type, answers the default.
    int GetInt(std::string_view key, int defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = "") const;
    bool HasKey(std::string_view key) const;

    virtual void SetValue(std::string_view key, PreferenceValue value) = 0;
    virtual void DeleteKey(std::string_view key) = 0;
    virtual void DeleteAll() = 0;
    // Puts every change so far on disk; answers whether they all are.
    virtual bool Save() = 0;
    virtual const PreferenceEntries& Entries() const = 0;

    // Every entry, sorted by key: ints as JSON integers, floats as JSON
    // numbers (null when not finite, which JSON cannot hold), strings as
    // strings. The scenario runner prints this.
    nlohmann::json ToJson() const;
};

// Holds the entries for the life of the object only; for tests and the
// headless runner.
class MemoryPreferenceStore final : public IPreferenceStore {
public:
    void SetValue(std::string_view key, PreferenceValue value) override;
    void DeleteKey(std::string_view key) override;
    void DeleteAll() override { entries_.clear(); }
    bool Save() override { return true; }
    const PreferenceEntries& Entries() const override { return entries_; }

private:
    PreferenceEntries entries_;
};

// One JSON file, read once when the store is made and rewritten whole, with
// WriteFileAtomically, after every change. Preferences change rarely (a
// setting, an account, a finished training), so a crash never loses one;
// setting a value the key already holds writes nothing.
//
// A file that cannot be read is moved aside (SetAsideUnreadable) with a
// warning in the log and the store starts empty. If it cannot even be moved,
// the store works in memory only for this run, so the file is never
// overwritten. A failed write is logged and retried with the next change or
// Save().
//
// The file keeps the three types apart:
//   {"floats": {"master": 1.0}, "ints": {"player_id": 7}, "strings": {...}}
// so a float that happens to be whole stays a float; a float that is not
// finite is written as "nan", "inf" or "-inf".
class FilePreferenceStore final : public IPreferenceStore {
public:
    // `log` must outlive the store; `clock` only dates the name of a file
    // that is moved aside.
    FilePreferenceStore(std::filesystem::path file, ILog& log, const IDeviceClock& clock);

    // A key or string that is not valid UTF-8 cannot go into the file: it is
    // refused with a warning and the store stays as it was.
    void SetValue(std::string_view key, PreferenceValue value) override;
    void DeleteKey(std::string_view key) override;
    void DeleteAll() override;
    bool Save() override;
    const PreferenceEntries& Entries() const override { return entries_; }

    const std::filesystem::path& File() const { return file_; }

private:
    bool Write();

    std::filesystem::path file_;
    ILog& log_;
    PreferenceEntries entries_;
    bool unsaved_ = false;  // a change that is not on disk yet
    bool writable_ = true;  // false when an unreadable file could not be moved aside
};

// AppDataDir()/prefs.json
std::filesystem::path DefaultPreferencesFile();

}  // namespace sotka
