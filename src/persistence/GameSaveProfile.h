#pragma once
// The saved game: the whole state of one game as one JSON text. The same
// text is a mode's save file and, online, the farm's game on the service, so
// its keys, their order and their types never change.
//
// Reading is strict about types: a key that holds a JSON value of another
// type than its field makes the whole text unreadable ("Wrong Format"), so a
// damaged record is never restored half-way. A missing key, or a null, leaves
// the field at its default. Keys the record does not know are ignored.
//
// The arrays that the restore tells apart from an empty one are optional:
// absent (missing or null in the text) means "nothing saved", [] means an
// empty array. Absent arrays are written as [], like every array that holds
// nothing. A saved month without days counts as no saved month, so the
// calendar makes a new one rather than a month of zero days.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/Enums.h"
#include "platform/Clock.h"
#include "platform/Log.h"

namespace sotka {

struct GameSaveProfile {
    std::int32_t profile = 0;  // save profile of the mode that wrote it
    std::int32_t money = 0;
    std::int32_t energy = 0;
    std::int32_t allCrops = 0;
    std::string Date;  // DateText form; see TrainingDate for the training mode
    std::optional<std::vector<std::string>> crops;
    std::string tilesData;
    std::int32_t currentDay = 0;  // written for reference; a restore takes the day from Date
    std::int32_t dayOfWeek = 0;
    std::optional<std::vector<std::string>> daysData;
    std::optional<std::vector<std::string>> seedsData;
    std::optional<std::vector<std::string>> toolsData;
    std::vector<bool> seedShopButtonData;
    bool seedShopChangeButton = false;
    std::int32_t ambarCropType = 0;  // a CropsType value; -1 for no ambar offer
    std::vector<bool> toolShopButtonsData;
    bool toolShopChangeButton = false;
    std::optional<std::vector<bool>> cropBoughtData;      // index = CropsType value
    std::optional<std::vector<bool>> toolBoughtData;      // index = ToolType value
    std::optional<std::vector<bool>> buildingBoughtData;  // index = BuildingType value
    std::int32_t buildingPrice = 0;

    bool operator==(const GameSaveProfile&) const = default;

    // Compact unless `indented`; keys in the order of the fields above.
    std::string ToJson(bool indented = false) const;

    // Nothing, with "Wrong Format" as an error line, when `text` is not a
    // saved game.
    static std::optional<GameSaveProfile> LoadFromString(std::string_view text, ILog& log);
    // Nothing, with an information line, when the file does not exist; as
    // LoadFromString when it cannot be read or holds no saved game.
    static std::optional<GameSaveProfile> LoadJson(const std::filesystem::path& filepath, ILog& log);
    // Writes the indented text to savesDir/"save<profile>.txt", creating the
    // folder when missing, and answers the text; nothing, with an error line,
    // when the file could not be written (the old one is then left whole).
    std::optional<std::string> SaveJson(const std::filesystem::path& savesDir, ILog& log) const;

    // A save file or a farm's record longer than this is damaged: a whole
    // game is a few kilobytes, and the largest field the codec writes is
    // 10 001 cells.
    static constexpr std::size_t kMaxTextBytes = 1 << 20;
    // Counts (coins, harvest, seeds, tool days, prices) above this are
    // damaged data: no game reaches them, and sums stay far from overflow.
    static constexpr std::int32_t kMaxCount = 1'000'000'000;

    // The range check of a record about to be restored. Values that can be
    // mended are clamped into range with a warning naming the key: coins,
    // harvest and building price below 0 or above kMaxCount, energy outside
    // 0..maxEnergy, seed and tool counts outside 0..kMaxCount. A record that
    // cannot be restored answers false with an error line naming the key: a
    // field string of more than `maxFieldCodes` codes, or a Date outside the
    // years the clock can count.
    bool CheckRanges(std::int32_t maxEnergy, std::size_t maxFieldCodes, ILog& log);

    // "YYYY-MM-DD HH:MM:SS" in local time; whole seconds, the fraction is
    // dropped. ParseDate reads it back to the same second (except in the
    // hour that a change from summer time repeats, which the text cannot
    // tell apart).
    static std::string DateText(TimePoint t);
    // Nothing for a text that is no date or lies outside kMinYear..kMaxYear.
    static std::optional<TimePoint> ParseDate(std::string_view text);
    // The years a saved date may name; the clock's arithmetic holds far
    // beyond them, and no device clock stands outside them.
    static constexpr int kMinYear = 1970;
    static constexpr int kMaxYear = 2199;
    // The training month is January 2018: day index `day` is 2018-01-(day+1)
    // at midnight. The training has 31 days, so the date stays in January.
    static std::string TrainingDate(int day);
};

// What the save manager gathers from the live game before a save. Plain
// values, so the record's rules can be tested without a scene.
struct SaveSources {
    std::int32_t profile = 0;
    bool isTraining = false;
    std::int32_t money = 0;
    std::int32_t energy = 0;
    std::int32_t allCrops = 0;
    std::int32_t currentDay = 0;
    std::int32_t dayOfWeek = 0;
    std::string Date;  // ignored in training, which always has its fixed date
    std::vector<std::string> crops;
    std::vector<std::string> seedsData;
    std::vector<std::string> toolsData;
    std::string tilesData;
    std::vector<std::string> daysData;
    std::vector<bool> seedShopButtonData;
    bool seedShopChangeButton = false;
    CropsType ambar = CropsType::Weed;  // Weed stands for no ambar offer
    std::vector<bool> toolShopButtonsData;
    bool toolShopChangeButton = false;
    // Not saved in training, which has no food market and no building shop.
    std::vector<bool> cropBoughtData;
    std::vector<bool> toolBoughtData;
    std::vector<bool> buildingBoughtData;
    std::int32_t buildingPrice = 0;
};

// The record a save writes: the sources as they are, but in training the
// fixed date, no bought arrays and a building price of 0, and the ambar crop
// as its number with Weed written as -1.
GameSaveProfile BuildSaveProfile(const SaveSources& sources);

}  // namespace sotka
