#include "persistence/GameSaveProfile.h"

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

bool Element(const json& value, std::string& out) {
    if (!value.is_string()) return false;
    out = value.get<std::string>();
    return true;
}

bool Element(const json& value, bool& out) {
    if (!value.is_boolean()) return false;
    out = value.get<bool>();
    return true;
}

// A null element is as wrong as an element of another type: the restore has
// no meaning for a hole in an array.
template <class T>
bool Read(const json& object, const char* key, std::optional<std::vector<T>>& out) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_array()) return false;
    std::vector<T> values;
    values.reserve(it->size());
    for (const json& element : *it) {
        T value{};
        if (!Element(element, value)) return false;
        values.push_back(std::move(value));
    }
    out = std::move(values);
    return true;
}

template <class T>
bool Read(const json& object, const char* key, std::vector<T>& out) {
    std::optional<std::vector<T>> values;
    if (!Read(object, key, values)) return false;
    if (values) out = std::move(*values);
    return true;
}

template <class T>
ordered_json ArrayOf(const std::optional<std::vector<T>>& values) {
    return values ? ordered_json(*values) : ordered_json::array();
}

std::optional<GameSaveProfile> FromJson(const json& j) {
    if (!j.is_object()) return std::nullopt;
    GameSaveProfile r;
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

std::optional<GameSaveProfile> GameSaveProfile::LoadFromString(std::string_view text, ILog& log) {
    const json parsed = json::parse(text, nullptr, false);
    std::optional<GameSaveProfile> record;
    if (!parsed.is_discarded()) record = FromJson(parsed);
    if (!record) log.Error("Wrong Format");
    return record;
}

std::optional<GameSaveProfile> GameSaveProfile::LoadJson(const std::filesystem::path& filepath, ILog& log) {
    std::error_code ec;
    if (!std::filesystem::exists(filepath, ec) && !ec) {
        log.Info("File " + filepath.string() + " Does Not Exists");
        return std::nullopt;
    }
    const std::optional<std::string> text = ReadTextFile(filepath);
    if (!text) {
        log.Error("Wrong Format");
        return std::nullopt;
    }
    return LoadFromString(*text, log);
}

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

std::string GameSaveProfile::DateText(TimePoint t) {
    return FormatDateTime(ToLocal(std::chrono::floor<std::chrono::seconds>(t)));
}

std::optional<TimePoint> GameSaveProfile::ParseDate(std::string_view text) {
    const std::optional<LocalDateTime> local = ParseDateTime(text);
    if (!local) return std::nullopt;
    return FromLocal(*local);
}

std::string GameSaveProfile::TrainingDate(int day) {
    LocalDateTime midnight;
    midnight.year = 2018;
    midnight.month = 1;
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
    r.ambarCropType = s.ambar == CropsType::Weed ? -1 : ToInt(s.ambar);
    r.toolShopButtonsData = s.toolShopButtonsData;
    r.toolShopChangeButton = s.toolShopChangeButton;
    if (!s.isTraining) {
        r.cropBoughtData = s.cropBoughtData;
        r.toolBoughtData = s.toolBoughtData;
        r.buildingBoughtData = s.buildingBoughtData;
        r.buildingPrice = s.buildingPrice;
    }
    return r;
}

}  // namespace sotka
