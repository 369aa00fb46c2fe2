/*
 * Turns one whole game into a JSON text and back, and decides what a damaged text may still give.
 * On the way out, BuildSaveProfile shapes the gathered values into a record and ToJson writes it.
 * On the way in, LoadJson reads a file and hands its text to LoadFromString, which bounds the
 * size, parses without exceptions and fills the record through the typed Read overloads. That
 * proves types only, so a caller must run CheckRanges before it restores the values. Nothing is
 * shared between calls; the record and the log passed in are all they touch.
 */
#include "persistence/GameSaveProfile.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/AtomicFile.h"
#include "platform/DataFiles.h"
#include "platform/JsonRead.h"

namespace sotka {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

using strict_json::Read;

// Characters of a UTF-8 text, counted by the bytes that start one. Texts read
// from JSON are valid UTF-8, so this is the count the field decoder reads.
std::size_t CountCodePoints(std::string_view text) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 gives 0x80 for them
    // and something else for a byte that starts a character. The two bytes C3 A9 therefore count
    // as one.
    std::size_t n = 0;
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The Element overloads choose the accepted JSON type by the type of `out`. They must stay
// declared above the Read templates: the arguments belong to nlohmann and std, so a later overload
// would not be found when the template is instantiated.
bool Element(const json& value, std::string& out) {
    if (!value.is_string()) return false;
    out = value.get<std::string>();
    return true;
}

// Only true and false pass; the numbers 1 and 0 are refused, unlike in the preference store, where
// bools are kept as integers.
bool Element(const json& value, bool& out) {
    if (!value.is_boolean()) return false;
    out = value.get<bool>();
    return true;
}

// A null element is as wrong as an element of another type: the restore has
// no meaning for a hole in an array.
template <class T>
bool Read(const json& object, const char* key, std::optional<std::vector<T>>& out) {
    // A missing key and a null both leave `out` as it was and still count as success, which is how
    // absent stays distinct from [].
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_array()) return false;
    std::vector<T> values;
    values.reserve(it->size());
    for (const json& element : *it) {
        // Each element is read into a plain T first because std::vector<bool> has no real bool
        // elements that a bool& could bind to.
        T value{};
        if (!Element(element, value)) return false;
        values.push_back(std::move(value));
    }
    // `out` is assigned only after every element has passed, so a bad element never leaves a
    // half-filled array.
    out = std::move(values);
    return true;
}

// For fields where absent and empty mean the same: it goes through the optional overload, and a
// missing key keeps the field's default.
template <class T>
bool Read(const json& object, const char* key, std::vector<T>& out) {
    std::optional<std::vector<T>> values;
    if (!Read(object, key, values)) return false;
    if (values) out = std::move(*values);
    return true;
}

// Writes an absent array as [], so after a save and a load it comes back present and empty, not
// absent.
template <class T>
ordered_json ArrayOf(const std::optional<std::vector<T>>& values) {
    return values ? ordered_json(*values) : ordered_json::array();
}

std::optional<GameSaveProfile> FromJson(const json& j) {
    if (!j.is_object()) return std::nullopt;
    GameSaveProfile r;
    // The chain stops at the first key of a wrong type. The fields read until then are dropped
    // with `r`, so their partial values never reach a caller.
    const bool ok =
        Read(j, "profile", r.profile) && Read(j, "money", r.money) && Read(j, "energy", r.energy) &&
        Read(j, "allCrops", r.allCrops) && Read(j, "Date", r.Date) && Read(j, "crops", r.crops) &&
        Read(j, "tilesData", r.tilesData) && Read(j, "currentDay", r.currentDay) && Read(j, "dayOfWeek", r.dayOfWeek) &&
        Read(j, "daysData", r.daysData) && Read(j, "seedsData", r.seedsData) && Read(j, "toolsData", r.toolsData) &&
        Read(j, "seedShopButtonData", r.seedShopButtonData) &&
        Read(j, "seedShopChangeButton", r.seedShopChangeButton) && Read(j, "ambarCropType", r.ambarCropType) &&
        Read(j, "toolShopButtonsData", r.toolShopButtonsData) &&
        Read(j, "toolShopChangeButton", r.toolShopChangeButton) && Read(j, "cropBoughtData", r.cropBoughtData) &&
        Read(j, "toolBoughtData", r.toolBoughtData) && Read(j, "buildingBoughtData", r.buildingBoughtData) &&
        Read(j, "buildingPrice", r.buildingPrice);
    if (!ok) return std::nullopt;
    // A month of no days cannot be restored; the calendar makes a new one.
    if (r.daysData && r.daysData->empty()) r.daysData.reset();
    return r;
}

}  // namespace

std::string GameSaveProfile::ToJson(bool indented) const {
    // ordered_json keeps the order of insertion, so the order of these assignments is the order of
    // the keys in the text; plain json would sort them by name.
    ordered_json j;
    j["profile"] = profile;
    j["money"] = money;
    j["energy"] = energy;
    j["allCrops"] = allCrops;
    j["Date"] = Date;
    j["crops"] = ArrayOf(crops);
    j["tilesData"] = tilesData;
    j["currentDay"] = currentDay;
    j["dayOfWeek"] = dayOfWeek;
    j["daysData"] = ArrayOf(daysData);
    j["seedsData"] = ArrayOf(seedsData);
    j["toolsData"] = ArrayOf(toolsData);
    j["seedShopButtonData"] = seedShopButtonData;
    j["seedShopChangeButton"] = seedShopChangeButton;
    j["ambarCropType"] = ambarCropType;
    j["toolShopButtonsData"] = toolShopButtonsData;
    j["toolShopChangeButton"] = toolShopChangeButton;
    j["cropBoughtData"] = ArrayOf(cropBoughtData);
    j["toolBoughtData"] = ArrayOf(toolBoughtData);
    j["buildingBoughtData"] = ArrayOf(buildingBoughtData);
    j["buildingPrice"] = buildingPrice;
    // Every text the game puts here is its own ASCII, but a record read from
    // the service may carry anything; never let the serializer throw.
    return j.dump(indented ? 4 : -1, ' ', false, ordered_json::error_handler_t::replace);
}

// Both ways of failing to read, no JSON at all and JSON of the wrong shape, end in the same single
// error line. The size is tested before parsing, so an oversized text costs no parse; exactly
// kMaxTextBytes is still accepted.
std::optional<GameSaveProfile> GameSaveProfile::LoadFromString(std::string_view text, ILog& log) {
    if (text.size() > kMaxTextBytes) {
        log.Error("Wrong Format");
        return std::nullopt;
    }
    const json parsed = json::parse(text, nullptr, false);
    std::optional<GameSaveProfile> record;
    if (!parsed.is_discarded()) record = FromJson(parsed);
    if (!record) log.Error("Wrong Format");
    return record;
}

std::optional<GameSaveProfile> GameSaveProfile::LoadJson(const std::filesystem::path& filepath, ILog& log) {
    std::error_code ec;
    // Only a definite "not there" counts as a missing file. If the check itself fails, `ec` is set
    // and the code goes on to report the file as unreadable.
    if (!std::filesystem::exists(filepath, ec) && !ec) {
        log.Info("File " + filepath.string() + " Does Not Exists");
        return std::nullopt;
    }
    const auto size = std::filesystem::file_size(filepath, ec);
    // `ec` is tested before `size`, which holds no usable value after an error. Asking the size
    // first also keeps a huge file from being loaded into memory.
    const std::optional<std::string> text =
        !ec && size <= kMaxTextBytes ? ReadTextFile(filepath) : std::optional<std::string>{};
    if (!text) {
        log.Error("Wrong Format");
        return std::nullopt;
    }
    return LoadFromString(*text, log);
}

// The file name comes from the record's own `profile`: profile 1 gives save1.txt and profile -2
// gives save-2.txt.
std::optional<std::string> GameSaveProfile::SaveJson(const std::filesystem::path& savesDir, ILog& log) const {
    const std::filesystem::path file = savesDir / ("save" + std::to_string(profile) + ".txt");
    std::string text = ToJson(true);
    std::string error;
    if (!WriteFileAtomically(file, text, &error)) {
        log.Error("The game could not be saved to " + file.string() + ": " + error);
        return std::nullopt;
    }
    return text;
}

// floor rounds towards the past on both sides of 1970, so 12:00:00.9 becomes 12:00:00 and never
// the next second.
std::string GameSaveProfile::DateText(TimePoint t) {
    return FormatDateTime(ToLocal(std::chrono::floor<std::chrono::seconds>(t)));
}

// The year is checked before FromLocal, so the conversion only sees years inside the range.
std::optional<TimePoint> GameSaveProfile::ParseDate(std::string_view text) {
    const std::optional<LocalDateTime> local = ParseDateTime(text);
    if (!local || local->year < kMinYear || local->year > kMaxYear) return std::nullopt;
    return FromLocal(*local);
}

namespace {

// Both bounds are valid values. With a range of 0..7, a 9 becomes 7 and a -2 becomes 0, each with
// a warning, while 7 passes silently.
void Clamp(std::int32_t& value, std::int32_t low, std::int32_t high, const char* key, ILog& log) {
    if (value >= low && value <= high) return;
    const std::int32_t mended = std::clamp(value, low, high);
    log.Warning(std::string("The saved game's ") + key + " holds " + std::to_string(value) + ", outside " +
                std::to_string(low) + ".." + std::to_string(high) + "; it is taken as " + std::to_string(mended));
    value = mended;
}

// "Name_count" entries: a count out of range is clamped; entries that do not
// read as a name and a number are left to the inventory, which skips them.
void ClampCounts(std::optional<std::vector<std::string>>& entries, const char* key, ILog& log) {
    // The count is all that follows the first underscore and must be a number to the last
    // character. "Name_-5" becomes "Name_0"; "Name_5x" stays as it is because parsing stops before
    // the end.
    if (!entries) return;
    for (std::string& entry : *entries) {
        const auto bar = entry.find('_');
        if (bar == std::string::npos) continue;
        const char* first = entry.data() + bar + 1;
        const char* last = entry.data() + entry.size();
        std::int32_t count = 0;
        const auto [end, ec] = std::from_chars(first, last, count);
        if (ec != std::errc{} || end != last) continue;
        const std::int32_t mended = std::clamp<std::int32_t>(count, 0, GameSaveProfile::kMaxCount);
        if (mended == count) continue;
        log.Warning(std::string("The saved game's ") + key + " entry \"" + entry +
                    "\" is out of range; it is taken as " + std::to_string(mended));
        entry = entry.substr(0, bar + 1) + std::to_string(mended);
    }
}

}  // namespace

// Each field code takes two characters, hence the factor 2, and two characters take at most 8
// bytes. With maxFieldCodes 100, a text over 800 bytes is refused at once, one of up to 200 bytes
// cannot be too long, and only those between are counted. Both refusals come before the first
// clamp, so a refused record is left unchanged.
bool GameSaveProfile::CheckRanges(std::int32_t maxEnergy, std::size_t maxFieldCodes, ILog& log) {
    // Four bytes at most per character: longer texts need no decoding.
    const bool fieldTooLong = tilesData.size() > 8 * maxFieldCodes ||
                              (tilesData.size() > 2 * maxFieldCodes && CountCodePoints(tilesData) > 2 * maxFieldCodes);
    if (fieldTooLong) {
        log.Error("The saved game's tilesData holds more than " + std::to_string(maxFieldCodes) +
                  " cells; the record is damaged");
        return false;
    }
    // An empty Date is let through, so whoever restores the record needs a fallback for it.
    if (!Date.empty() && !ParseDate(Date)) {
        log.Error("The saved game's Date \"" + Date.substr(0, 40) + "\" is no date between " +
                  std::to_string(kMinYear) + " and " + std::to_string(kMaxYear) + "; the record is damaged");
        return false;
    }
    Clamp(money, 0, kMaxCount, "money", log);
    Clamp(allCrops, 0, kMaxCount, "allCrops", log);
    // The upper bound is kept at 0 or more because std::clamp is undefined when low is above high.
    Clamp(energy, 0, std::max(0, maxEnergy), "energy", log);
    Clamp(buildingPrice, 0, kMaxCount, "buildingPrice", log);
    ClampCounts(seedsData, "seedsData", log);
    ClampCounts(toolsData, "toolsData", log);
    return true;
}

std::string GameSaveProfile::TrainingDate(int day) {
    LocalDateTime midnight;
    midnight.year = 2018;
    midnight.month = 1;
    // Day indexes start at 0 and days of the month at 1: index 4 gives 2018-01-05, and index 31
    // asks for January 32, which becomes 2018-02-01.
    midnight.day = day + 1;
    // Normalised, so a day index past the month still gives a date that reads back.
    return FormatDateTime(ToLocal(FromLocal(midnight)));
}

GameSaveProfile BuildSaveProfile(const SaveSources& s) {
    GameSaveProfile r;
    r.profile = s.profile;
    r.money = s.money;
    r.energy = s.energy;
    r.allCrops = s.allCrops;
    r.currentDay = s.currentDay;
    r.dayOfWeek = s.dayOfWeek;
    // In training the date carries the tutorial's day, not the clock's.
    r.Date = s.isTraining ? GameSaveProfile::TrainingDate(s.currentDay) : s.Date;
    r.crops = s.crops;
    r.seedsData = s.seedsData;
    r.toolsData = s.toolsData;
    r.tilesData = s.tilesData;
    r.daysData = s.daysData;
    r.seedShopButtonData = s.seedShopButtonData;
    r.seedShopChangeButton = s.seedShopChangeButton;
    // Weed has a CropsType number of its own, so it is turned into -1 here for the restore to read
    // as no offer.
    r.ambarCropType = s.ambar == CropsType::Weed ? -1 : ToInt(s.ambar);
    r.toolShopButtonsData = s.toolShopButtonsData;
    r.toolShopChangeButton = s.toolShopChangeButton;
    // In training the three bought arrays stay absent and the price stays 0, whatever the sources
    // hold.
    if (!s.isTraining) {
        r.cropBoughtData = s.cropBoughtData;
        r.toolBoughtData = s.toolBoughtData;
        r.buildingBoughtData = s.buildingBoughtData;
        r.buildingPrice = s.buildingPrice;
    }
    return r;
}

}  // namespace sotka
