/*
 * Stores accounts, farms and arrays through DeviceRecords and reads them back, checking both the
 * values and the raw traces left in the preferences, the log and the files. Account fields and
 * arrays go to an in-memory preference store, the farm goes to a file, and both kinds of password
 * pass through a SecretBox whose key lies in a file of its own. Records() builds a new
 * DeviceRecords over the fixture's shared parts at each call, so such a read depends on what was
 * stored. A later run of the game is played by a second SecretBox on the same key file. The last
 * two tests need no storage and check the JSON form of the records alone.
 */
#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "online/FarmRecords.h"
#include "persistence/DeviceRecords.h"
#include "persistence/SecretBox.h"
#include "platform/DataFiles.h"
#include "platform/Preferences.h"

namespace sotka {
namespace {

namespace fs = std::filesystem;

// Owns a folder for one test and deletes it at the end. The process id keeps test programs running
// side by side apart, and the counter separates the folders made within one process.
class ScratchDir {
public:
    ScratchDir() {
        static std::atomic<int> counter{0};
        path_ = fs::temp_directory_path() /
                ("sotka-device-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(path_);
    }
    ~ScratchDir() {
        // With an error code, a file that can't be deleted is ignored; the throwing overload would
        // end the program if it threw from this destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The temporary stream closes at the end of the statement, so the text is in the file before the
// next read. It makes no folders, which is why callers create Saves() first.
void Put(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// Looks through keys as well as string values, so a secret that ended up in a key's name is found
// too. Values of other types are passed over, as get_if gives null for them.
bool AnyPreferenceContains(const IPreferenceStore& prefs, const std::string& text) {
    for (const auto& [key, value] : prefs.Entries()) {
        if (key.find(text) != std::string::npos) return true;
        if (const auto* s = std::get_if<std::string>(&value); s && s->find(text) != std::string::npos) return true;
    }
    return false;
}

Player SomeAccount() { return Player{42, "anna@example.org", "s3cret-Пароль", true, "Anna", 7}; }

// Every field is off its default, so equality with a loaded farm fails if one is lost on the way.
Farm SomeFarm() {
    Farm f;
    f.Id = 12;
    f.Name = "Green";
    f.Password = "farm-pass-9";
    f.JsonString = R"({"profile":2,"money":5})";
    f.Coins = 3;
    f.Crops = 4;
    f.Field = "SaSo";
    f.FarmPostDate = "2024-01-01T10:00:00";
    f.PartsPostDate = "2024-01-01T09:00:00";
    return f;
}

class DeviceRecordsTest : public ::testing::Test {
protected:
    fs::path KeyFile() const { return dir.path() / "device.key"; }
    fs::path Saves() const { return dir.path() / "saves"; }
    DeviceRecords Records(int profile = 1) { return DeviceRecords(prefs, log, box, Saves(), profile); }

    // The order of these members matters: box is built from KeyFile(), which needs dir, and from
    // log, so both must come before it.
    ScratchDir dir;
    MemoryPreferenceStore prefs;
    CapturingLog log;
    SecretBox box{KeyFile(), log};
};

// A first start is a normal state: the result equals a default Player and nothing is logged.
TEST_F(DeviceRecordsTest, NoStoredAccountGivesAnEmptyPlayer) {
    EXPECT_EQ(Records().LoadPlayerStruct(), Player{});
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(DeviceRecordsTest, StoredAccountComesBackWithAllSixFields) {
    // The second account is written over the first in the same store. Its empty texts, false and
    // zero would let any leftover of the first account show.
    for (const Player& player : {SomeAccount(), Player{3, "b@c.d", "", false, "", 0}}) {
        ASSERT_TRUE(Records().SavePlayerStruct(player));
        EXPECT_EQ(Records().LoadPlayerStruct(), player);
    }
    EXPECT_EQ(prefs.GetInt("player_id"), 3);
    EXPECT_EQ(prefs.GetInt("player_confirmed"), 0);
    EXPECT_EQ(prefs.GetString("player_email"), "b@c.d");
}

TEST_F(DeviceRecordsTest, ConfirmedIsTrueOnlyForOne) {
    const struct {
        int stored;
        bool confirmed;
    } cases[] = {{1, true}, {0, false}, {2, false}, {-1, false}};
    // The flag is kept as an integer, and only exactly 1 reads as true; 2 and -1 do not count as
    // set.
    for (const auto& c : cases) {
        prefs.SetInt("player_id", 5);
        prefs.SetInt("player_confirmed", c.stored);
        EXPECT_EQ(Records().LoadPlayerStruct().IsConfirmed, c.confirmed) << c.stored;
    }
}

TEST_F(DeviceRecordsTest, AccountPasswordIsNeverStoredInTheClearYetComesBackNextRun) {
    const Player player = SomeAccount();
    ASSERT_TRUE(Records().SavePlayerStruct(player));
    const std::string stored = prefs.GetString("player_password");
    EXPECT_TRUE(stored.starts_with(SecretBox::kPrefix)) << stored;
    EXPECT_FALSE(AnyPreferenceContains(prefs, player.Password));
    // The log is searched as well, since a message quoting the password would reveal it just as
    // the store would.
    for (const LogLine& line : log.lines) EXPECT_EQ(line.text.find(player.Password), std::string::npos);

    // A later run reads the key from its file.
    CapturingLog nextLog;
    // This box shares only the key file with the first one, so getting the password back shows
    // that the key was really written to disk.
    SecretBox nextBox(KeyFile(), nextLog);
    EXPECT_EQ(DeviceRecords(prefs, nextLog, nextBox, Saves(), 1).LoadPlayerStruct().Password, player.Password);
    EXPECT_TRUE(nextLog.lines.empty());
}

// Loading is also a write here: a stored password without the prefix is returned as it is and its
// sealed form replaces it in the store. The second load then takes the sealed path and must give
// the same text.
TEST_F(DeviceRecordsTest, PlainTextPasswordOfAnOlderVersionIsReadAndSealedInPlace) {
    prefs.SetInt("player_id", 9);
    prefs.SetString("player_password", "old plain");
    EXPECT_EQ(Records().LoadPlayerStruct().Password, "old plain");
    EXPECT_TRUE(prefs.GetString("player_password").starts_with(SecretBox::kPrefix));
    EXPECT_FALSE(AnyPreferenceContains(prefs, "old plain"));
    EXPECT_EQ(fs::status(KeyFile()).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    EXPECT_EQ(Records().LoadPlayerStruct().Password, "old plain");
}

TEST_F(DeviceRecordsTest, LostKeyLeavesTheAccountWithoutItsPassword) {
    ASSERT_TRUE(Records().SavePlayerStruct(SomeAccount()));
    fs::remove(KeyFile());
    CapturingLog nextLog;
    // A new box has to look for the key on disk, as the next run would. Only the password is lost;
    // the other five fields stay readable, at the cost of one warning.
    SecretBox nextBox(KeyFile(), nextLog);
    DeviceRecords next(prefs, nextLog, nextBox, Saves(), 1);
    Player expected = SomeAccount();
    expected.Password = "";
    EXPECT_EQ(next.LoadPlayerStruct(), expected);
    EXPECT_EQ(nextLog.Count(LogLevel::Warning), 1u);
    // Typing it again works: a new key is made.
    ASSERT_TRUE(next.SavePlayerStruct(SomeAccount()));
    EXPECT_EQ(next.LoadPlayerStruct(), SomeAccount());
}

TEST_F(DeviceRecordsTest, DamagedKeyIsReplacedWithAWarning) {
    ASSERT_TRUE(Records().SavePlayerStruct(SomeAccount()));
    Put(KeyFile(), "short");
    CapturingLog nextLog;
    SecretBox nextBox(KeyFile(), nextLog);
    DeviceRecords next(prefs, nextLog, nextBox, Saves(), 1);
    EXPECT_EQ(next.LoadPlayerStruct().Password, "");
    ASSERT_TRUE(next.SavePlayerStruct(SomeAccount()));
    EXPECT_EQ(nextLog.Count(LogLevel::Warning), 2u);  // unreadable password, then the new key
    // The five bytes of "short" have given way to a full 32-byte key, and the save made with it
    // can be read again.
    EXPECT_EQ(fs::file_size(KeyFile()), 32u);
    EXPECT_EQ(next.LoadPlayerStruct(), SomeAccount());
}

TEST_F(DeviceRecordsTest, PasswordThatCannotBeSealedIsNotKept) {
    // The key's folder is a file, so no key can be written.
    Put(dir.path() / "blocked", "");
    CapturingLog otherLog;
    SecretBox blocked(dir.path() / "blocked" / "device.key", otherLog);
    DeviceRecords records(prefs, otherLog, blocked, Saves(), 1);
    // A password left from another account must go even though the new one can't be sealed, or
    // account 42 would be paired with a password that isn't its own.
    prefs.SetString("player_password", "an older account's");
    EXPECT_FALSE(records.SavePlayerStruct(SomeAccount()));
    EXPECT_FALSE(prefs.HasKey("player_password"));
    EXPECT_FALSE(AnyPreferenceContains(prefs, SomeAccount().Password));
    // A false result doesn't mean that nothing was stored: the other account fields are kept, here
    // the id. The farm below is all or nothing, with no file written.
    EXPECT_EQ(prefs.GetInt("player_id"), 42);
    EXPECT_FALSE(records.SaveFarmStruct(SomeFarm()));
    EXPECT_FALSE(fs::exists(records.FarmFile()));
}

TEST_F(DeviceRecordsTest, KeyFileIsForThePlayerOnly) {
    ASSERT_TRUE(box.Protect("x"));
    const fs::perms perms = fs::status(KeyFile()).permissions();
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

TEST_F(DeviceRecordsTest, SealedTextDiffersEachTimeAndRejectsTampering) {
    const auto a = box.Protect("same");
    const auto b = box.Protect("same");
    ASSERT_TRUE(a && b);
    // Equal passwords can't be recognised by comparing their sealed texts, so callers must compare
    // what Reveal returns.
    EXPECT_NE(*a, *b);
    EXPECT_EQ(box.Reveal(*a), "same");
    // Empty text stays empty and gets no prefix.
    EXPECT_EQ(box.Protect(""), "");

    std::string flipped = *a;
    // Picks a letter that differs from the present one, so the text is changed whatever it ended
    // in.
    flipped.back() = flipped.back() == 'A' ? 'B' : 'A';
    for (const std::string& bad : {flipped, std::string(SecretBox::kPrefix), std::string(SecretBox::kPrefix) + "!!",
                                   a->substr(0, a->size() - 8)}) {
        // Cleared for each damaged text, so that the count of one warning belongs to this text
        // alone.
        log.Clear();
        EXPECT_FALSE(box.Reveal(bad)) << bad;
        EXPECT_EQ(log.Count(LogLevel::Warning), 1u) << bad;
    }
}

TEST_F(DeviceRecordsTest, NoFarmFileGivesNothingWithAWarning) {
    EXPECT_FALSE(Records().LoadFarmStruct());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].level, LogLevel::Warning);
    EXPECT_EQ(log.lines[0].text, "File " + (Saves() / "online.txt").string() + " Does Not Exists");
}

TEST_F(DeviceRecordsTest, FarmIsSavedCompactWithoutItsPasswordAndLoadsBack) {
    DeviceRecords records = Records();
    Farm first = SomeFarm();
    // Two saves with different passwords go to the same file, so the searches below would find
    // either one in the clear.
    first.Password = "first-pass";
    ASSERT_TRUE(records.SaveFarmStruct(first));
    ASSERT_TRUE(records.SaveFarmStruct(SomeFarm()));
    const auto text = ReadTextFile(Saves() / "online.txt");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find('\n'), std::string::npos);
    EXPECT_EQ(text->find(SomeFarm().Password), std::string::npos);
    EXPECT_EQ(text->find("first-pass"), std::string::npos);
    const auto onDisk = Farm::FromJson(*text);
    ASSERT_TRUE(onDisk);
    // The password does stand in the file, but sealed. LoadFarmStruct opens it again, which is why
    // the loaded farm equals SomeFarm() in full.
    EXPECT_TRUE(SecretBox::IsProtected(onDisk->Password));
    EXPECT_EQ(onDisk->JsonString, SomeFarm().JsonString);

    const auto loaded = records.LoadFarmStruct();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, SomeFarm());
}

TEST_F(DeviceRecordsTest, FarmFileWithPlainPasswordIsReadAndSealedInPlace) {
    fs::create_directories(Saves());
    Put(Saves() / "online.txt", SomeFarm().ToJson());
    const auto loaded = Records().LoadFarmStruct();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, SomeFarm());
    const auto text = ReadTextFile(Saves() / "online.txt");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find(SomeFarm().Password), std::string::npos) << *text;
    // The first load rewrote the file, so this one reads the sealed password and must arrive at
    // the same farm.
    EXPECT_EQ(Records().LoadFarmStruct(), SomeFarm());
}

TEST_F(DeviceRecordsTest, UnreadableFarmFileCountsAsNone) {
    fs::create_directories(Saves());
    // Empty text, no JSON, an array instead of an object, and two fields of the wrong type all end
    // like a missing file, with the same message, so a caller can't tell these cases apart.
    for (const char* text : {"", "farm", "[]", R"({"Id": "12"})", R"({"Password": 5})"}) {
        Put(Saves() / "online.txt", text);
        log.Clear();
        EXPECT_FALSE(Records().LoadFarmStruct()) << text;
        ASSERT_EQ(log.lines.size(), 1u) << text;
        EXPECT_EQ(log.lines[0].level, LogLevel::Warning);
        EXPECT_EQ(log.lines[0].text, "File " + (Saves() / "online.txt").string() + " Does Not Exists") << text;
    }
}

TEST_F(DeviceRecordsTest, ArrayKeysCarryNameIndexAndSignedProfile) {
    // An element's key is name, index, underscore and profile, and the count has "Amount" in place
    // of the index: "seeds" in profile 1 gives seedsAmount_1, seeds0_1 and seeds1_1. A change to
    // this form would orphan arrays already stored.
    Records(1).SaveStringArray({"a", "b"}, "seeds");
    Records(-2).SaveBoolArray({true, false}, "flags");
    EXPECT_EQ(prefs.GetInt("seedsAmount_1"), 2);
    EXPECT_EQ(prefs.GetString("seeds0_1"), "a");
    EXPECT_EQ(prefs.GetString("seeds1_1"), "b");
    EXPECT_EQ(prefs.GetInt("flagsAmount_-2"), 2);
    EXPECT_EQ(prefs.GetInt("flags0_-2", -9), 1);
    // The fallback of -9 tells a stored 0 from a key that was never written.
    EXPECT_EQ(prefs.GetInt("flags1_-2", -9), 0);
}

TEST_F(DeviceRecordsTest, ArraysComeBackUnderTheirProfileOnly) {
    const std::vector<std::string> strings{"Tomato", "", "Корн"};
    const std::vector<bool> bools{true, false, true, true};
    Records(1).SaveStringArray(strings, "names");
    Records(1).SaveBoolArray(bools, "flags");
    EXPECT_EQ(Records(1).LoadStringArray("names"), strings);
    // The length passed in counts only when nothing is stored: 2 is asked for, yet all four stored
    // values come back. For the other profiles below, the same 2 gives two falses.
    EXPECT_EQ(Records(1).LoadBoolArray("flags", 2), bools);
    for (const int other : {-1, 2, 11}) {
        EXPECT_FALSE(Records(other).LoadStringArray("names")) << other;
        EXPECT_EQ(Records(other).LoadBoolArray("flags", 2), std::vector<bool>(2, false)) << other;
    }
}

TEST_F(DeviceRecordsTest, ArraysNeverStoredGiveNothingOrFalses) {
    EXPECT_FALSE(Records().LoadStringArray("never"));
    for (const int length : {0, 1, 5}) EXPECT_EQ(Records().LoadBoolArray("never", length), std::vector<bool>(length));
    // A negative length gives an empty array; turned into an unsigned size it would be enormous.
    EXPECT_TRUE(Records().LoadBoolArray("never", -3).empty());
}

TEST_F(DeviceRecordsTest, StoredEmptyArrays) {
    Records().SaveStringArray({}, "names");
    Records().SaveBoolArray({}, "flags");
    // A string count of 0 reads as nothing; a bool count of 0 as no elements.
    EXPECT_FALSE(Records().LoadStringArray("names"));
    // The stored count of 0 wins over the 4 asked for, unlike an array that was never stored.
    EXPECT_TRUE(Records().LoadBoolArray("flags", 4).empty());
}

TEST_F(DeviceRecordsTest, MissingOrOddElementsReadAsEmptyAndFalse) {
    prefs.SetInt("namesAmount_1", 2);
    prefs.SetString("names1_1", "second");
    EXPECT_EQ(Records().LoadStringArray("names"), (std::vector<std::string>{"", "second"}));
    prefs.SetInt("flagsAmount_1", 3);
    prefs.SetInt("flags0_1", 2);
    prefs.SetString("flags1_1", "1");
    prefs.SetInt("flags2_1", 1);
    // Element 0 holds 2 and element 1 holds the text "1", so both read as false; only the integer
    // 1 is true. The stored count of 3 sets the length, not the 9 passed in.
    EXPECT_EQ(Records().LoadBoolArray("flags", 9), (std::vector<bool>{false, false, true}));

    // In a store holding little else, a count above the keys stored is still
    // the array's length.
    prefs.DeleteAll();
    // Only element 1 has a key, but the count of 4 stands, so the gaps are filled with false. A
    // limit on the count must not be drawn from the number of keys in the store.
    prefs.SetInt("flagsAmount_1", 4);
    prefs.SetInt("flags1_1", 1);
    EXPECT_EQ(Records().LoadBoolArray("flags", 2), (std::vector<bool>{false, true, false, false}));
    prefs.SetInt("namesAmount_1", 3);
    EXPECT_EQ(Records().LoadStringArray("names"), std::vector<std::string>(3));
}

TEST_F(DeviceRecordsTest, DamagedCountDoesNotMakeAHugeArray) {
    // A count this large is treated as if no array were stored, with one warning for each load,
    // instead of reserving room for two thousand million elements.
    prefs.SetInt("namesAmount_1", 2'000'000'000);
    prefs.SetInt("flagsAmount_1", 2'000'000'000);
    EXPECT_FALSE(Records().LoadStringArray("names"));
    EXPECT_EQ(Records().LoadBoolArray("flags", 3), std::vector<bool>(3, false));
    EXPECT_EQ(log.Count(LogLevel::Warning), 2u);
}

TEST(FarmRecordsTest, RecordsWriteTheirKeysInOrder) {
    EXPECT_EQ(SomeAccount().ToJson(),
              R"({"Id":42,"Email":"anna@example.org","Password":"s3cret-Пароль","IsConfirmed":true,)"
              R"("Name":"Anna","FarmId":7})");
    EXPECT_EQ(Farm{}.ToJson(), R"({"Id":0,"Name":"","Password":"","JsonString":"","Coins":0,"Crops":0,"Field":"",)"
                               R"("FarmPostDate":"","PartsPostDate":""})");
}

TEST(FarmRecordsTest, ReadsPartialAnswersAndRefusesWrongTypes) {
    EXPECT_EQ(Farm::FromJson(SomeFarm().ToJson()), SomeFarm());
    EXPECT_EQ(Player::FromJson(SomeAccount().ToJson()), SomeAccount());
    // A null or missing field keeps its default and an unknown key is ignored, so an answer
    // carrying only dates is still a usable farm.
    const auto dates = Farm::FromJson(R"({"FarmPostDate": "x", "Name": null, "Extra": [1]})");
    ASSERT_TRUE(dates);
    EXPECT_EQ(dates->FarmPostDate, "x");
    EXPECT_EQ(dates->Id, 0);
    for (const char* text : {"", "[]", R"({"Id": 1.5})", R"({"IsConfirmed": 1})", R"({"Email": 3})"})
        EXPECT_FALSE(Player::FromJson(text)) << text;
}

}  // namespace
}  // namespace sotka
