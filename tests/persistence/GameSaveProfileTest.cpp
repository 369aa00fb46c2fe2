/*
 * Follows a saved game from live values to disk and back. BuildSaveProfile turns SaveSources into
 * a record, SaveJson writes it to a file named by its profile, and LoadJson or LoadFromString
 * reads it again. Reading refuses text of the wrong shape or type, while CheckRanges is a separate
 * step that mends or refuses values whose type is right but whose size is not. Most checks compare
 * whole records, and each test that touches the disk works in a folder of its own. The log is
 * checked along with the result, because its level and wording tell the kinds of failure apart.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "persistence/GameSaveProfile.h"
#include "platform/DataFiles.h"

namespace sotka {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Owns one test's folder. A type in an unnamed namespace belongs to its own source file, and so
// does its counter, which starts at 0; the "sotka-save-" stem keeps these folders apart from those
// of other tests in the same process.
class ScratchDir {
public:
    ScratchDir() {
        static std::atomic<int> counter{0};
        path_ =
            fs::temp_directory_path() / ("sotka-save-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(path_);
    }
    ~ScratchDir() {
        // Takes the error instead of letting remove_all throw it out of the destructor, which
        // would end the test program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Writes the bytes as given and closes the stream before returning. The parent folder must already
// exist, as a failed opening is not reported.
void Put(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// A record with every field off its default, so a field that is dropped or
// swapped on the way shows.
GameSaveProfile FullRecord() {
    GameSaveProfile r;
    r.profile = -2;
    r.money = 17;
    r.energy = 9;
    r.allCrops = 130;
    r.Date = "2023-06-15 13:45:02";
    r.crops = std::vector<std::string>{"Tomato", "Corn", "Tomato"};
    r.tilesData = "SaSoWe";
    r.currentDay = 14;
    r.dayOfWeek = 3;
    r.daysData = std::vector<std::string>{"None", "Rain", "Marketplace"};
    r.seedsData = std::vector<std::string>{"Tomato_12", "Corn_0"};
    r.toolsData = std::vector<std::string>{"Doublehoe_2"};
    r.seedShopButtonData = {true, false, true};
    r.seedShopChangeButton = true;
    r.ambarCropType = 4;
    r.toolShopButtonsData = {false, true};
    r.toolShopChangeButton = true;
    // The three bought arrays have lengths 2, 1 and 3, so a mix-up of any two of them makes the
    // records unequal.
    r.cropBoughtData = std::vector<bool>{false, true};
    r.toolBoughtData = std::vector<bool>{true};
    r.buildingBoughtData = std::vector<bool>{false, false, true};
    r.buildingPrice = 250;
    return r;
}

TEST(GameSaveProfileTest, WritesEveryKeyInRecordOrderCompactly) {
    GameSaveProfile r;
    r.profile = 1;
    r.money = 5;
    r.energy = 10;
    r.allCrops = 2;
    r.Date = "2024-02-29 23:59:58";
    r.crops = std::vector<std::string>{"Tomato"};
    r.tilesData = "Sa";
    r.currentDay = 3;
    r.dayOfWeek = 4;
    r.daysData = std::vector<std::string>{"Rain"};
    r.seedShopButtonData = {true};
    r.ambarCropType = -1;
    r.toolShopChangeButton = true;
    r.cropBoughtData = std::vector<bool>{false, true};
    r.buildingPrice = 30;
    // The exact text pins the order of the keys as well as their names. Arrays that were never
    // set, such as seedsData, are written as [], so being absent is not kept through a save:
    // seedsData would come back present and empty.
    EXPECT_EQ(r.ToJson(),
              R"({"profile":1,"money":5,"energy":10,"allCrops":2,"Date":"2024-02-29 23:59:58","crops":["Tomato"],)"
              R"("tilesData":"Sa","currentDay":3,"dayOfWeek":4,"daysData":["Rain"],"seedsData":[],"toolsData":[],)"
              R"("seedShopButtonData":[true],"seedShopChangeButton":false,"ambarCropType":-1,)"
              R"("toolShopButtonsData":[],"toolShopChangeButton":true,"cropBoughtData":[false,true],)"
              R"("toolBoughtData":[],"buildingBoughtData":[],"buildingPrice":30})");
}

TEST(GameSaveProfileTest, CompactAndIndentedTextsReadBackToTheSameRecord) {
    CapturingLog log;
    const GameSaveProfile r = FullRecord();
    for (const bool indented : {false, true}) {
        const std::string text = r.ToJson(indented);
        // Line breaks appear just in the indented form; otherwise both forms carry the same
        // record.
        EXPECT_EQ(text.find('\n') != std::string::npos, indented);
        const auto back = GameSaveProfile::LoadFromString(text, log);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(*back, r);
    }
    EXPECT_TRUE(log.lines.empty());
}

TEST(GameSaveProfileTest, MissingKeysLeaveDefaultsAndAbsentArrays) {
    CapturingLog log;
    const auto r = GameSaveProfile::LoadFromString(R"({"money": 7, "somethingNew": {"x": 1}})", log);
    ASSERT_TRUE(r);
    // All other fields must equal those of a default record. The unknown key is skipped together
    // with the object under it, so a save with extra keys still loads.
    GameSaveProfile expected;
    expected.money = 7;
    EXPECT_EQ(*r, expected);
    // These seven arrays are optional, and a missing key leaves them without a value rather than
    // empty.
    EXPECT_FALSE(r->crops || r->daysData || r->seedsData || r->toolsData || r->cropBoughtData || r->toolBoughtData ||
                 r->buildingBoughtData);
    EXPECT_TRUE(log.lines.empty());
}

// The inventory and the calendar restore an absent array differently from an
// empty one, so the two must not be merged on the way in.
TEST(GameSaveProfileTest, NullArraysAreAbsentAndEmptyArraysStayEmpty) {
    CapturingLog log;
    const auto r = GameSaveProfile::LoadFromString(
        R"({"crops": null, "seedsData": [], "toolsData": ["Doublehoe_2"], "cropBoughtData": null,)"
        R"( "toolBoughtData": [], "buildingBoughtData": [true], "Date": null, "money": null})",
        log);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->crops);
    // Present and empty is checked in two steps, since reading through an optional without a value
    // is undefined; the assertion stops the test first.
    ASSERT_TRUE(r->seedsData);
    EXPECT_TRUE(r->seedsData->empty());
    EXPECT_EQ(r->toolsData, std::vector<std::string>{"Doublehoe_2"});
    EXPECT_FALSE(r->cropBoughtData);
    ASSERT_TRUE(r->toolBoughtData);
    EXPECT_TRUE(r->toolBoughtData->empty());
    EXPECT_EQ(r->buildingBoughtData, std::vector<bool>{true});
    // For a plain field null means the same as a missing key: the default stays, here empty text
    // and 0.
    EXPECT_EQ(r->Date, "");
    EXPECT_EQ(r->money, 0);
}

TEST(GameSaveProfileTest, AMonthWithoutDaysIsNoSavedMonth) {
    CapturingLog log;
    // The days are an exception among the arrays: an empty list counts as absent too, whereas an
    // empty seedsData stays a present, empty list.
    for (const char* text : {R"({})", R"({"daysData": null})", R"({"daysData": []})"}) {
        const auto r = GameSaveProfile::LoadFromString(text, log);
        ASSERT_TRUE(r) << text;
        EXPECT_FALSE(r->daysData) << text;
    }
}

TEST(GameSaveProfileTest, TextThatIsNoRecordIsWrongFormat) {
    // A hundred thousand nested arrays must be refused like any other wrong text; a reader that
    // called itself once for each level could run out of stack.
    const std::string deep = "{\"crops\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    // Sixty characters of the compact text end just after the first digit of the date, so both the
    // string and the object are left open.
    const std::string truncated = FullRecord().ToJson().substr(0, 60);
    // Numbers are neither wrapped nor rounded: 3000000000 lies above 2147483647, the largest
    // 32-bit integer, and 1.5 is no integer at all. One bad element is enough to refuse the whole
    // record, even inside an array.
    const struct {
        const char* why;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"not JSON", "save me"},
        {"cut short", truncated},
        {"an array", R"([{"money": 5}])"},
        {"a number", "42"},
        {"a string", R"("{}")"},
        {"null", "null"},
        {"number as text", R"({"money": "5"})"},
        {"fraction", R"({"energy": 1.5})"},
        {"beyond 32 bits", R"({"allCrops": 3000000000})"},
        {"below 32 bits", R"({"buildingPrice": -3000000000})"},
        {"bool as number", R"({"seedShopChangeButton": 1})"},
        {"bool as text", R"({"toolShopChangeButton": "true"})"},
        {"string as number", R"({"Date": 20180101})"},
        {"field string as array", R"({"tilesData": ["Sa"]})"},
        {"array as string", R"({"crops": "Tomato"})"},
        {"number in string array", R"({"seedsData": ["Tomato_1", 2]})"},
        {"null in string array", R"({"daysData": ["Rain", null]})"},
        {"numbers in bool array", R"({"cropBoughtData": [0, 1]})"},
        {"object for bool array", R"({"seedShopButtonData": {"0": true}})"},
        {"nested arrays", deep},
        {"invalid UTF-8", "{\"tilesData\": \"\xff\xfe\"}"},
    };
    for (const auto& c : cases) {
        // A new log for each case makes the count of one line exact: a refusal must be reported
        // once, not by several layers in turn.
        CapturingLog log;
        EXPECT_FALSE(GameSaveProfile::LoadFromString(c.text, log)) << c.why;
        ASSERT_EQ(log.lines.size(), 1u) << c.why;
        EXPECT_EQ(log.lines[0].level, LogLevel::Error) << c.why;
        EXPECT_EQ(log.lines[0].text, "Wrong Format") << c.why;
    }
}

TEST(GameSaveProfileTest, MissingFileIsReportedAndGivesNothing) {
    ScratchDir dir;
    CapturingLog log;
    // The folder is missing as well as the file, as it would be before a first save. That is
    // logged as information, while text that can't be read is an error.
    const fs::path file = dir.path() / "saves" / "save1.txt";
    EXPECT_FALSE(GameSaveProfile::LoadJson(file, log));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].level, LogLevel::Info);
    EXPECT_EQ(log.lines[0].text, "File " + file.string() + " Does Not Exists");
}

TEST(GameSaveProfileTest, UnreadableFileIsWrongFormat) {
    ScratchDir dir;
    const fs::path garbage = dir.path() / "save-1.txt";
    Put(garbage, "\x01\x02 not a save");
    // A folder with a save's name does exist, so it must not be reported as missing; it takes the
    // same path as garbage text.
    const fs::path folder = dir.path() / "save2.txt";
    fs::create_directories(folder);
    for (const fs::path& file : {garbage, folder}) {
        CapturingLog log;
        EXPECT_FALSE(GameSaveProfile::LoadJson(file, log)) << file;
        ASSERT_EQ(log.lines.size(), 1u) << file;
        EXPECT_EQ(log.lines[0].level, LogLevel::Error);
        EXPECT_EQ(log.lines[0].text, "Wrong Format");
    }
}

TEST(GameSaveProfileTest, SavingCreatesTheSavesFolderAndNamesTheFileByProfile) {
    ScratchDir dir;
    CapturingLog log;
    // Neither "data" nor "saves" exists yet, so SaveJson has to create both levels.
    const fs::path saves = dir.path() / "data" / "saves";
    GameSaveProfile r = FullRecord();
    // The sign is part of the file name: profile -1 goes to save-1.txt and profile 1 to save1.txt,
    // so the two never overwrite each other.
    r.profile = -1;
    const auto text = r.SaveJson(saves, log);
    ASSERT_TRUE(text);
    // SaveJson hands back the text it wrote, in the indented form.
    EXPECT_EQ(*text, r.ToJson(true));
    EXPECT_EQ(ReadTextFile(saves / "save-1.txt"), *text);
    const auto back = GameSaveProfile::LoadJson(saves / "save-1.txt", log);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, r);
    EXPECT_TRUE(log.lines.empty());
}

TEST(GameSaveProfileTest, SavingTwiceLeavesExactlyTheSecondText) {
    ScratchDir dir;
    CapturingLog log;
    GameSaveProfile first = FullRecord();
    first.profile = 1;
    GameSaveProfile second = first;
    // Without its crops and with money of one digit, the second text is shorter than the first. If
    // the file were overwritten without being cut, the end of the first text would remain.
    second.crops.reset();
    second.money = 3;
    ASSERT_TRUE(first.SaveJson(dir.path(), log));
    const auto text = second.SaveJson(dir.path(), log);
    ASSERT_TRUE(text);
    EXPECT_EQ(ReadTextFile(dir.path() / "save1.txt"), *text);
    // One entry in the folder means that the second save replaced the first and that no helper
    // file stayed behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(GameSaveProfileTest, AFailedSaveIsReportedAndKeepsTheOldFile) {
    ScratchDir dir;
    CapturingLog log;
    // A plain file stands where the folder should be, so the save can't succeed. It must report
    // this once and leave that file's content alone.
    const fs::path notAFolder = dir.path() / "saves";
    Put(notAFolder, "in the way");
    EXPECT_FALSE(FullRecord().SaveJson(notAFolder, log));
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_EQ(ReadTextFile(notAFolder), "in the way");
}

TEST(GameSaveProfileTest, DateTextReadsBackToTheSecond) {
    // The text holds whole seconds only, so the current time is cut to seconds first; otherwise it
    // could not equal the time read back.
    const TimePoint now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const TimePoint moments[] = {now, now - 24h * 200, FromLocal({2018, 1, 4, 0, 0, 0}),
                                 FromLocal({2024, 2, 29, 23, 59, 59}), FromLocal({2030, 12, 31, 12, 0, 1})};
    for (const TimePoint t : moments) {
        const std::string text = GameSaveProfile::DateText(t);
        EXPECT_EQ(GameSaveProfile::ParseDate(text), t) << text;
        // The fraction of a second is dropped, not rounded up.
        EXPECT_EQ(GameSaveProfile::DateText(t + 999ms), text);
    }
    // Single digits are padded with zeros, which keeps the text at a fixed width.
    EXPECT_EQ(GameSaveProfile::DateText(FromLocal({2021, 3, 4, 5, 6, 7})), "2021-03-04 05:06:07");
}

TEST(GameSaveProfileTest, DateTextThatIsNoDateGivesNothing) {
    // Besides the shape, the calendar is checked: 2018 has no February 29, a date the leap year
    // 2024 does have. Hour 24, a date without a time and text after the seconds are refused as
    // well.
    for (const char* text : {"", "yesterday", "2018-01-01", "2018-13-01 00:00:00", "2018-02-29 00:00:00",
                             "2018-01-01 24:00:00", "2018-01-01 00:00:00 extra"})
        EXPECT_FALSE(GameSaveProfile::ParseDate(text)) << text;
}

// Values of the right type but out of range: mended with a warning naming
// the key, or, when no restore could make sense of them, the record refused.
TEST(GameSaveProfileTest, RangeChecksClampOrRefuseNamingTheKey) {
    // Each case damages one field. The flag restorable is the expected result of CheckRanges, key
    // is the name the message must carry, and mended checks the new value; it is null for refused
    // records, where there is nothing to mend.
    const struct {
        const char* name;
        std::function<void(GameSaveProfile&)> damage;
        bool restorable;
        const char* key;
        std::function<bool(const GameSaveProfile&)> mended;
    } cases[] = {
        {"negative money", [](auto& r) { r.money = -100; }, true, "money", [](const auto& r) { return r.money == 0; }},
        {"negative energy", [](auto& r) { r.energy = -5; }, true, "energy",
         [](const auto& r) { return r.energy == 0; }},
        {"too much energy", [](auto& r) { r.energy = 1'000'000; }, true, "energy",
         [](const auto& r) { return r.energy == 10; }},
        {"negative harvest", [](auto& r) { r.allCrops = -1; }, true, "allCrops",
         [](const auto& r) { return r.allCrops == 0; }},
        {"negative seeds",
         [](auto& r) {
             r.seedsData = std::vector<std::string>{"Tomato_-3", "Corn_2"};
         },
         true, "seedsData",
         [](const auto& r) {
             // Only the number after the underscore is raised to 0. The name and the intact
             // neighbour Corn_2 stay as they were, so one bad entry doesn't cost the player the
             // rest.
             return *r.seedsData == std::vector<std::string>{"Tomato_0", "Corn_2"};
         }},
        {"negative tool days", [](auto& r) { r.toolsData = std::vector<std::string>{"Carpetseeder_-1"}; }, true,
         "toolsData", [](const auto& r) { return *r.toolsData == std::vector<std::string>{"Carpetseeder_0"}; }},
        {"a field longer than the field holds", [](auto& r) { r.tilesData = std::string(2 * 20'000, 'A'); }, false,
         "tilesData", nullptr},
        {"a date past the clock's years", [](auto& r) { r.Date = "2300-01-01 00:00:00"; }, false, "Date", nullptr},
        {"a date before them", [](auto& r) { r.Date = "1600-01-01 00:00:00"; }, false, "Date", nullptr},
        {"a date that is none", [](auto& r) { r.Date = "yesterday"; }, false, "Date", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameSaveProfile r;
        r.money = 5;
        r.energy = 7;
        r.Date = "2026-03-10 09:00:00";
        r.tilesData = "ABAB";
        r.seedsData = std::vector<std::string>{"Tomato_3"};
        CapturingLog log;
        // The record passes silently before it is damaged, so the one line logged later comes from
        // the damage. The 10 is the upper limit for energy: 7 passes, and 1'000'000 is brought
        // down to 10.
        EXPECT_TRUE(r.CheckRanges(10, 10001, log));
        EXPECT_TRUE(log.lines.empty());
        c.damage(r);
        EXPECT_EQ(r.CheckRanges(10, 10001, log), c.restorable);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].level, c.restorable ? LogLevel::Warning : LogLevel::Error);
        // The text around the key makes it match as a whole word, in the place where the message
        // names the field.
        EXPECT_NE(log.lines[0].text.find(std::string("'s ") + c.key + " "), std::string::npos) << log.lines[0].text;
        // A std::function made from nullptr tests as false, and calling it would throw.
        if (c.mended) {
            EXPECT_TRUE(c.mended(r));
        }
    }
}

TEST(GameSaveProfileTest, TrainingDateIsJanuary2018ByDayIndex) {
    const struct {
        int day;
        const char* date;
    } cases[] = {{0, "2018-01-01 00:00:00"}, {3, "2018-01-04 00:00:00"}, {30, "2018-01-31 00:00:00"}};
    for (const auto& c : cases) {
        EXPECT_EQ(GameSaveProfile::TrainingDate(c.day), c.date);
        const auto parsed = GameSaveProfile::ParseDate(c.date);
        ASSERT_TRUE(parsed);
        // The index counts from 0 and the calendar from 1, so index 30 is January 31. ToLocal is
        // the counterpart of ParseDate, which reads the text as local time.
        EXPECT_EQ(ToLocal(*parsed).day, c.day + 1);
    }
}

// The flag changes only the profile and isTraining itself. The real date, the bought arrays and
// the price of 80 are filled in either way, so what a training record lacks was left out by
// BuildSaveProfile.
SaveSources LiveSources(bool isTraining) {
    SaveSources s;
    s.profile = isTraining ? -1 : 1;
    s.isTraining = isTraining;
    s.money = 40;
    s.energy = 6;
    s.allCrops = 12;
    s.currentDay = 3;
    s.dayOfWeek = 2;
    s.Date = "2025-05-05 10:11:12";
    s.crops = {"Tomato"};
    s.seedsData = {"Tomato_1"};
    s.toolsData = {"Doublehoe_0"};
    s.tilesData = "SaSo";
    s.daysData = {"None", "Rain"};
    s.seedShopButtonData = {true, true};
    s.seedShopChangeButton = true;
    s.ambar = CropsType::Corn;
    s.toolShopButtonsData = {false};
    s.toolShopChangeButton = true;
    s.cropBoughtData = {true, false};
    s.toolBoughtData = {true};
    s.buildingBoughtData = {false, true};
    s.buildingPrice = 80;
    return s;
}

TEST(GameSaveProfileTest, TrainingRecordHasTheFixedDateAndNoMarketState) {
    const GameSaveProfile r = BuildSaveProfile(LiveSources(true));
    // The source date of 2025 is ignored, and currentDay 3 gives the fourth of January 2018.
    EXPECT_EQ(r.Date, "2018-01-04 00:00:00");
    EXPECT_EQ(r.buildingPrice, 0);
    const std::string text = r.ToJson();
    for (const char* key : {"cropBoughtData", "toolBoughtData", "buildingBoughtData"})
        EXPECT_NE(text.find("\"" + std::string(key) + "\":[]"), std::string::npos) << key;
    // The closing brace shows that the price is exactly 0 and that it is the last key of the
    // record.
    EXPECT_NE(text.find("\"buildingPrice\":0}"), std::string::npos);
    // Everything else is saved as in any other mode.
    EXPECT_EQ(r.profile, -1);
    EXPECT_EQ(r.money, 40);
    EXPECT_EQ(r.currentDay, 3);
    EXPECT_EQ(r.seedsData, std::vector<std::string>{"Tomato_1"});
    EXPECT_EQ(r.tilesData, "SaSo");
}

TEST(GameSaveProfileTest, RecordOutsideTrainingKeepsEverySource) {
    const SaveSources s = LiveSources(false);
    const GameSaveProfile r = BuildSaveProfile(s);
    // Filled field by field and compared as a whole, so a source that is dropped or sent to the
    // wrong field fails the test. A new field in SaveSources needs its line here and in
    // LiveSources.
    GameSaveProfile expected;
    expected.profile = 1;
    expected.money = 40;
    expected.energy = 6;
    expected.allCrops = 12;
    expected.Date = s.Date;
    expected.crops = s.crops;
    expected.tilesData = s.tilesData;
    expected.currentDay = 3;
    expected.dayOfWeek = 2;
    expected.daysData = s.daysData;
    expected.seedsData = s.seedsData;
    expected.toolsData = s.toolsData;
    expected.seedShopButtonData = s.seedShopButtonData;
    expected.seedShopChangeButton = true;
    expected.ambarCropType = ToInt(CropsType::Corn);
    expected.toolShopButtonsData = s.toolShopButtonsData;
    expected.toolShopChangeButton = true;
    expected.cropBoughtData = s.cropBoughtData;
    expected.toolBoughtData = s.toolBoughtData;
    expected.buildingBoughtData = s.buildingBoughtData;
    expected.buildingPrice = 80;
    EXPECT_EQ(r, expected);
}

TEST(GameSaveProfileTest, AmbarWeedIsWrittenAsNoOffer) {
    const struct {
        // Weed and None are both written as -1 and can't be told apart afterwards. Tomato is
        // written as 0, so 0 is a real crop and must not be used to mean no offer.
        CropsType ambar;
        int written;
    } cases[] = {{CropsType::Weed, -1}, {CropsType::None, -1}, {CropsType::Tomato, 0}, {CropsType::Peanut, 13}};
    for (const auto& c : cases) {
        SaveSources s = LiveSources(false);
        s.ambar = c.ambar;
        const GameSaveProfile r = BuildSaveProfile(s);
        EXPECT_EQ(r.ambarCropType, c.written) << NameOrNumber(c.ambar);
        // The comma ends the number; without it, a search for -1 would also accept a value such as
        // -12.
        EXPECT_NE(r.ToJson().find("\"ambarCropType\":" + std::to_string(c.written) + ","), std::string::npos);
    }
}

}  // namespace
}  // namespace sotka
