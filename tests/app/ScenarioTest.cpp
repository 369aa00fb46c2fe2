/*
 * Feeds text scripts of game commands to ScenarioRunner and checks the exit code, the printed
 * answers and the error text. Most tests go through Play, which keeps the run in memory; those
 * about save files hand the runner a folder of their own, and one starts the built program
 * instead. A dump is a single line of JSON, so the tests split the output with Lines and pick
 * answers by position. Adding a command that prints to a script therefore shifts the indices and
 * the line count checked after it.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "backend/headless/ScenarioRunner.h"
#include "platform/DataFiles.h"

namespace sotka {
namespace {

// What a run leaves behind. In these tests the code is 0 when the script ran through and 1 when a
// line was refused, with the reason in `err`.
struct Result {
    int code;
    std::string out;
    std::string err;
};

// Builds a new runner for each call, so two calls with one script can be compared to show that
// nothing leaks from run to run. Answers go to the stream given to the constructor, complaints to
// the one given to Run.
Result Play(const std::string& script) {
    std::ostringstream out, err;
    ScenarioRunner runner(GameDataRoot(), out);
    std::istringstream in(script);
    const int code = runner.Run(in, err);
    return {code, out.str(), err.str()};
}

// The newline at the end adds no empty entry: "a\nb\n" gives two lines. The size checks in the
// tests count on that.
std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

TEST(ScenarioTest, ANewFieldDumpsAsSandThenRocks) {
    const Result r = Play("# a new field\n\nfield new\ndump\n");
    ASSERT_EQ(r.code, 0) << r.err;
    // ordered_json keeps the keys as they were printed, where plain json would sort them; the
    // check of the first cell below needs this. `at(0)` throws on empty output, which GoogleTest
    // reports as a failure.
    const auto j = nlohmann::ordered_json::parse(Lines(r.out).at(0));
    std::string expected;
    // The field string spends two characters on a cell: 169 of sand and 300 of rocks make the 469
    // cells counted below, 938 characters in all.
    for (int i = 0; i < 169; ++i) expected += "AB";
    for (int i = 0; i < 300; ++i) expected += "AF";
    EXPECT_EQ(j["field"], expected);
    ASSERT_EQ(j["cells"].size(), 469u);
    EXPECT_EQ(j["cells"]["0,0"], "Sand");
    EXPECT_EQ(j["cells"]["6,12"], "Rocks");
    EXPECT_EQ(j["cells"].begin().key(), "0,0");  // spiral order
}

TEST(ScenarioTest, CanAnswersByTheCatalogueAndTheCellRules) {
    const Result r = Play(
        "field new\n"
        "can 0 0 hoe\n"
        "can 0 0 seed\n"
        "can 12 0 hoe\n"  // rocks
        "set 0 0 Soil\n"
        "can 0 0 seed   # soil takes seeds\n"
        "can 0 0 water\n"
        "set 1 1 Strawberry_1\n"
        "set 2 1 Soil\n"
        "can 1 1 hoe\n"  // beside waterable soil
        "set 0 0 Biogen_Construction\n"
        "can 0 0 building\n"
        "dump\n");
    ASSERT_EQ(r.code, 0) << r.err;
    const auto lines = Lines(r.out);
    // Seven `can` lines each print an answer and the dump adds the eighth; `field` and `set` print
    // nothing.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 7),
              (std::vector<std::string>{"true", "false", "false", "true", "true", "true", "true"}));
    const auto j = nlohmann::json::parse(lines[7]);
    EXPECT_EQ(j["cells"]["1,1"], "Strawberry_1");
    // Cell 0,0 comes first in the field string, so its two characters show the last `set` on it,
    // the construction, and not the earlier soil.
    EXPECT_EQ(j["field"].get<std::string>().substr(0, 2), "BJ");
}

TEST(ScenarioTest, BadLinesNameTheirNumberAndFail) {
    const std::pair<const char*, const char*> cases[] = {
        {"field new\nfly away\n", "line 2: unknown command: fly"},
        {"field new\ncan 0 0 dig\n", "line 2: unknown test: dig"},
        {"field new\n\nset 0 0 Gold\n", "line 3: unknown tile type: Gold"},
        {"field new\nset 0 x Soil\n", "line 2: not an integer: x"},
        {"field new\ncan 40 40 hoe\n", "line 2: no cell at 40,40"},
        {"field old\n", "line 1: expected: field new"},
        {"dump extra\n", "line 1: dump takes 0 argument(s)"},
        {"menu rain on\n", "line 1: the scene has no main menu"},
        {"menu\nmenu rain maybe\n", "line 2: expected: menu, menu rain on|off, or menu tap I"},
        {"menu\nmenu tap 0\n", "line 2: no living vegetable 0 (0 alive)"},
        {"menu\nfield new\n", "line 2: the scene has no field"},
    };
    for (auto [script, message] : cases) {
        const Result r = Play(script);
        EXPECT_EQ(r.code, 1) << script;
        // Comparing the whole stream, newline included, also fails a run that prints a second
        // complaint.
        EXPECT_EQ(r.err, std::string(message) + "\n") << script;
    }
}

// Every command once; the same seed must give the same output, twice.
constexpr const char* kFullScript = R"(field new
seed 11
mode FakeTime
switch InfiniteEnergy off
maxenergy 12
energy 6
coins 30
seeds Tomato 4
seeds Corn 2
tool Doublehoe 2
crop Tomato
today Love
set 0 0 Sand
set 1 0 Sand
hand Hoe
click 0 0
hand SeedBag
click 0 0
hand Watercan
click 0 0
newday
newday
newday
set 2 2 Tomato_3
rclick 2 2
event Wind
event Rain
wait 1.5
dump
)";

TEST(ScenarioTest, EveryCommandRunsAndTheSameSeedGivesTheSameOutput) {
    const Result a = Play(kFullScript);
    ASSERT_EQ(a.code, 0) << a.err;
    // The second run gets a runner of its own, so equal output means that the seed settles the
    // chances and that no state stays behind from the first.
    const Result b = Play(kFullScript);
    EXPECT_EQ(a.out, b.out);
    const auto j = nlohmann::ordered_json::parse(Lines(a.out).at(0));
    EXPECT_EQ(j["cells"]["0,0"], "Tomato_3");  // hoed, sown, watered, three nights
    // The script gives 6 energy, so 6 - 3 = 3 remain.
    EXPECT_EQ(j["energy"], 3);                 // three paid actions; the double hoe is free
    EXPECT_EQ(j["seeds"]["Tomato"], 0);        // the wind took every seed left
    EXPECT_EQ(j["seeds"]["Corn"], 0);
    const int tomatoes = 2 * 3;  // a ripe bush of three on a love day
    EXPECT_EQ(j["crops"].size(), static_cast<std::size_t>(tomatoes));
    // The coins grow by one for each crop gathered: 30 + 6 = 36.
    EXPECT_EQ(j["coins"], 30 + tomatoes);
    EXPECT_EQ(j["sounds"][0], "Hoed");
    EXPECT_EQ(j["sounds"][1], "Hoed");  // the double hoe's neighbour
    // The script waits 1.5 s itself, and the actions before it take virtual time too, so the total
    // must be above that.
    EXPECT_GT(j["time"].get<double>(), 1.5);
    // The script set two, and the hoeing and the three new days leave that count alone.
    EXPECT_EQ(j["tools"]["Doublehoe"], 2);
}

constexpr const char* kCalendarScript = R"(seed 5
clock 2026-03-10 09:00:00
start FakeTime
coins 500
buyseed Dandellion
buyseed Eggplant
reroll seeds
day
advance 172800
buytool Doublehoe
reroll tools
save
dumpsave
reload
skipmonth
prefs
dump
)";

TEST(ScenarioTest, CalendarSavesAndShopsRunTheSameTwice) {
    const Result a = Play(kCalendarScript);
    ASSERT_EQ(a.code, 0) << a.err;
    EXPECT_EQ(Play(kCalendarScript).out, a.out);
    const auto lines = Lines(a.out);
    // `dumpsave`, `prefs` and `dump` print a line each, in that order. The middle one is only
    // counted, not read.
    ASSERT_EQ(lines.size(), 3u);
    const auto save = nlohmann::ordered_json::parse(lines[0]);
    EXPECT_EQ(save["profile"], -2);
    // 172800 seconds are two days of 86400, so the clock goes from the 10th to the 12th at the
    // same hour. The day ended by hand moves the game's day but not this date.
    EXPECT_EQ(save["Date"], "2026-03-12 09:00:00");
    EXPECT_EQ(save["currentDay"], 9 + 1 + 2);  // the 10th is index 9; one day by hand, two midnights
    const auto j = nlohmann::ordered_json::parse(lines[2]);
    EXPECT_EQ(j["day"], 0);  // a new month after the skip
    EXPECT_EQ(j["maxDays"], 31);
    EXPECT_EQ(j["events"].size(), 31u);
    EXPECT_EQ(j["seedOffers"].size(), 2u);
}

TEST(ScenarioTest, AReloadShowsTheSameGameAndEachModeWritesItsOwnFile) {
    // The process id keeps test processes running side by side out of each other's folder. The
    // folder is cleared first, as an earlier process may have had the same id.
    const auto dir = std::filesystem::temp_directory_path() / ("sotka-reload-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::ostringstream out, err;
    {
        // The third argument sets the data folder, so the files can be looked at once the runner
        // is gone.
        ScenarioRunner runner(GameDataRoot(), out, dir);
        std::istringstream in(R"(seed 3
clock 2026-05-20 10:00:00
start Training
start RealTime
start FakeTime
seeds Corn 2
crop Corn
set 0 0 Sand
hand Hoe
click 0 0
hand SeedBag
click 0 0
hand Watercan
click 0 0
day
dump
save
reload
dump
)");
        ASSERT_EQ(runner.Run(in, err), 0) << err.str();
    }
    // The script starts three modes one after another, and each must have left a file. FakeTime,
    // the last, uses save-2.txt and is the game dumped and reloaded.
    for (const char* file : {"save-1.txt", "save1.txt", "save-2.txt"})
        EXPECT_TRUE(std::filesystem::exists(dir / "saves" / file)) << file;
    const auto lines = Lines(out.str());
    ASSERT_EQ(lines.size(), 2u);
    // One dump comes just before the save and one just after the reload, so a difference between
    // them is something the save lost or changed.
    const auto before = nlohmann::ordered_json::parse(lines[0]);
    const auto after = nlohmann::ordered_json::parse(lines[1]);
    // Only the lasting state is compared. The seed offers are left out here because their order
    // may change; they are checked below.
    for (const char* key : {"field", "cells", "energy", "coins", "seeds", "tools", "crops", "allCrops", "day",
                            "maxDays", "events", "toolOffers", "ambar"})
        EXPECT_EQ(before[key], after[key]) << key;
    // The save keeps which offers are shown, not on which slot.
    auto sorted = [](nlohmann::ordered_json a) {
        // The argument is a copy, so sorting leaves the dump alone. Offers of Corn, Tomato and
        // Tomato, Corn both become Corn, Tomato and compare equal.
        std::vector<std::string> v = a.get<std::vector<std::string>>();
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(sorted(before["seedOffers"]), sorted(after["seedOffers"]));
    EXPECT_EQ(before["day"], 20);  // the 20th is index 19, and one day ended by hand
    // Hoed, sown and watered on one day, the corn is one stage on after the single night.
    EXPECT_EQ(before["cells"]["0,0"], "Corn_1");
    std::filesystem::remove_all(dir);
}

TEST(ScenarioTest, TrainingRecordsAndGameServicesRunFromAScript) {
    const Result r = Play(
        "start Training\n"
        "training next\n"
        "signin                 # no account yet\n"
        "account 7 Маша secret\n"
        "skipmonth              # before sign-in: no score\n"
        "dump\n"
        "signin\n"
        "skipmonth\n"
        "records name Маша\n"
        "records name Петя      # the name is taken once\n"
        "notify\n"
        "clock 2026-01-05 12:00:00\n"
        "notify\n"
        "training skip\n"
        "dump\n"
        "records delete 0\n"
        "dump\n");
    ASSERT_EQ(r.code, 0) << r.err;
    const auto lines = Lines(r.out);
    // Three dumps and two `notify` answers, which sit between the first dump and the second.
    ASSERT_EQ(lines.size(), 5u);
    const auto before = nlohmann::ordered_json::parse(lines[0]);
    EXPECT_EQ(before["trainingStep"], 1);
    // The month skipped before signing in must leave no score; the one skipped afterwards gives
    // the entry checked further down.
    EXPECT_TRUE(before["leaderboard"].empty());
    EXPECT_EQ(before["notifications"][0]["time"], "2026-01-05 12:00:00");
    EXPECT_EQ(before["notifications"][0]["title"], "Наступил новый день");
    // The first `notify` comes before the notification's time and answers 0. The script then sets
    // the clock to exactly that time and the second answers 1, so a notification is due at its own
    // moment and not just after it.
    EXPECT_EQ(lines[1], "0");
    EXPECT_EQ(lines[2], "1");
    const auto after = nlohmann::ordered_json::parse(lines[3]);
    // The id is the one given on the script's `account` line.
    EXPECT_EQ(after["leaderboard"][0]["PlayerId"], 7);
    // Two names were offered for the record; the first stays and the second adds no entry.
    ASSERT_EQ(after["records"].size(), 1u);
    EXPECT_EQ(after["records"][0]["name"], "Маша");
    // Day and month are written without leading zeros, unlike the dates in the notifications.
    EXPECT_EQ(after["records"][0]["dateTime"], "5.1.2026");
    // Once shown, the notification is set for the same hour on the next day.
    EXPECT_EQ(after["notifications"][0]["time"], "2026-01-06 12:00:00");
    EXPECT_EQ(after["trainingStep"], 1);  // the skip leaves the current step
    EXPECT_TRUE(nlohmann::ordered_json::parse(lines[4])["records"].empty());
}

TEST(ScenarioTest, TheMenuRainsStopsAndClearsUpAndATapBurstsOneVegetable) {
    const Result r = Play(
        "menu\n"
        "dump\n"
        "menu rain on\n"
        "wait 2\n"
        "dump\n"
        "menu tap 3\n"
        "wait 0.5\n"
        "dump\n"
        "menu rain off\n"
        "wait 8.1\n"
        "dump\n");
    ASSERT_EQ(r.code, 0) << r.err;
    const auto lines = Lines(r.out);
    // The four dumps are taken before the rain, two seconds into it, half a second after the tap,
    // and once it has stopped and cleared up.
    ASSERT_EQ(lines.size(), 4u);
    std::vector<nlohmann::json> d;
    for (const auto& l : lines) d.push_back(nlohmann::json::parse(l));
    EXPECT_EQ(d[0]["scene"], 0);
    // The menu scene has no field, so the key is missing altogether and not merely empty.
    EXPECT_FALSE(d[0].contains("field"));
    EXPECT_EQ(d[0]["rainCount"], 0);
    const int rained = d[1]["rainCount"];
    EXPECT_GT(rained, 10);
    // Half a second more rain, one vegetable fewer.
    const int later = d[2]["rainCount"];
    // The two limits allow for chance in the rain: with 12 at the second dump, the third must show
    // 13 to 16. The half second also gives the tapped vegetable time to finish its burst and leave
    // the count.
    EXPECT_LT(later, rained + 5);
    EXPECT_GT(later, rained);
    // The dump waits 8.1 virtual seconds after the rain is turned off, so it checks that the sky
    // ends up empty, not that it empties at once.
    EXPECT_EQ(d[3]["rainCount"], 0);
    EXPECT_EQ(d[3]["scene"], 0);
}

// Characters far outside the field's alphabet (a damaged field string) come
// back from a save and reload as the same cells, and the dump prints them.
TEST(ScenarioTest, ADamagedFieldStringSurvivesASaveAndReloadAndDumps) {
    const auto dir = std::filesystem::temp_directory_path() / ("sotka-damaged-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    // An ofstream does not create folders, so `saves` has to exist before the file is written.
    std::filesystem::create_directories(dir / "saves");
    // U+1F600 and U+FFFF, then two ordinary cells.
    std::ofstream(dir / "saves" / "save-2.txt") << R"({"tilesData":"\ud83d\ude00\uffffABAF"})";
    std::ostringstream out, err;
    {
        // FakeTime reads save-2.txt, so `start` loads the prepared file instead of making a new
        // game.
        ScenarioRunner runner(GameDataRoot(), out, dir);
        std::istringstream in("start FakeTime\ndump\nsave\nreload\ndump\n");
        ASSERT_EQ(runner.Run(in, err), 0) << err.str();
    }
    const auto lines = Lines(out.str());
    ASSERT_EQ(lines.size(), 2u);
    const auto before = nlohmann::ordered_json::parse(lines[0]);
    const auto after = nlohmann::ordered_json::parse(lines[1]);
    EXPECT_EQ(before["cells"], after["cells"]);
    EXPECT_EQ(before["field"], after["field"]);
    // The surrogate pair is a single character, so the string holds six; at two a cell that makes
    // three cells. The odd pair counts as a cell and is not dropped.
    EXPECT_EQ(before["cells"].size(), 3u);
    std::filesystem::remove_all(dir);
}

// A short relative data folder prints as $DATA where it is named, and
// nowhere else.
TEST(ScenarioTest, AShortRelativeDataFolderLeavesOtherLogTextAlone) {
    // The working folder belongs to the whole process, so it is remembered here and put back
    // before the checks.
    const auto cwd = std::filesystem::current_path();
    const auto scratch = std::filesystem::temp_directory_path() / ("sotka-rel-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch);
    std::filesystem::current_path(scratch);
    std::ostringstream out, err;
    // Kept outside the block and checked only after the clean-up: a failing ASSERT leaves the test
    // at once and would strand later tests in the scratch folder.
    int code = 0;
    {
        // The folder's name is one letter that also occurs in ordinary words, so replacing it
        // wherever it appears would spoil them.
        ScenarioRunner runner(GameDataRoot(), out, std::filesystem::path("d"));
        std::istringstream in("start FakeTime\ndump\n");
        code = runner.Run(in, err);
    }
    std::filesystem::current_path(cwd);
    std::filesystem::remove_all(scratch);
    ASSERT_EQ(code, 0) << err.str();
    const auto j = nlohmann::ordered_json::parse(Lines(out.str()).at(0));
    std::vector<std::string> log = j["log"].get<std::vector<std::string>>();
    // The folder is empty at the start, so the log has to mention the missing save, with $DATA in
    // place of the path.
    EXPECT_NE(std::find(log.begin(), log.end(), "File $DATA/saves/save-2.txt Does Not Exists"), log.end());
    // "Generating", "finished" and "started" must come through whole, although the last two
    // contain the letter d.
    EXPECT_NE(std::find(log.begin(), log.end(), "Generating finished. Saving started"), log.end());
}

// Moving the clock past the years a date can name is a bad line, not a
// wrapped clock.
TEST(ScenarioTest, TheClockCannotBeMovedPastTheYearsADateCanName) {
    // Both commands that move the clock are tried. 9e9 seconds are about 285 years, a far smaller
    // step than 7e17 but still too long.
    for (const char* line : {"advance 7e17", "clock 2300-01-01 00:00:00", "advance 9e9"}) {
        const Result r = Play(std::string(line) + "\n");
        EXPECT_EQ(r.code, 1) << line;
        // `rfind` with position 0 matches only at the very start, so this asks whether the text
        // begins with the line number and leaves the rest of the wording open.
        EXPECT_EQ(r.err.rfind("line 1: ", 0), 0u) << r.err;
    }
    // One day forward still works, so the limit does not refuse ordinary steps.
    EXPECT_EQ(Play("advance 86400\ndump\n").code, 0);
}

TEST(ScenarioTest, BackupsListAndRestoreByDate) {
    const Result r = Play(
        "clock 2026-12-18 10:00:00\nstart FakeTime\ncoins 52\nsave\n"
        "clock 2026-12-19 10:00:00\ncoins 7\nsave\nbackups\nrestore 2026-12-18\ndump\nrestore 2026-01-01\n");
    // The script ends on a date without a backup on purpose, so 1 is the expected code. The
    // answers printed before that line are still there to check.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "line 11: no backup of 2026-01-01\n");
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u);
    // The newest day comes first, and each day appears once although the 18th was saved more than
    // once.
    EXPECT_EQ(lines[0], "2026-12-19 2026-12-18");
    // A day's version is its first save: here the new game of the 18th.
    EXPECT_EQ(nlohmann::ordered_json::parse(lines[1])["coins"], 40);
}

TEST(ScenarioTest, TheMarketBuildsAndARestartDropsAnUnpaidSprinkler) {
    const Result r = Play(
        "switch IsBuildingsShopAlwaysOpen on\n"
        "field new\n"
        "set 2 0 Weed\n"
        "allcrops 400\n"
        "market crop Peanut\n"
        "market building Biogen\n"
        "build 0 9\n"  // the rocks refuse it
        "build 0 0\n"
        "day\n"
        "buildmode\n"
        "build 0 1\n"  // picks it up by a part
        "build 0 -2\n"
        "cancel\n"
        "set 0 -2 Biogen_empty\n"
        "set 2 -2 Weed\n"
        "energy 3\n"
        "click 0 -1\n"  // the biogen eats the weed on its right
        "market building Sprinkler\n"
        "build 3 3\n"
        "dump\n"
        "day\n"  // a save while the target is carried
        "reload\n"
        "dump\n");
    ASSERT_EQ(r.code, 0) << r.err;
    const auto lines = Lines(r.out);
    // The first dump shows the sprinkler still being carried, the second the game after a save and
    // a reload.
    ASSERT_EQ(lines.size(), 2u);
    const auto before = nlohmann::ordered_json::parse(lines[0]);
    // The biogen was first built here and then moved, so its old place is sand again.
    EXPECT_EQ(before["cells"]["0,0"], "Sand");
    EXPECT_EQ(before["cells"]["0,-2"], "Biogen_empty");
    // The weed set on this cell was eaten. That leaves soil, and the click raises the energy from
    // 3 to the 4 checked next.
    EXPECT_EQ(before["cells"]["2,-2"], "Soil");
    EXPECT_EQ(before["energy"], 4);
    EXPECT_EQ(before["cells"]["3,3"], "Sprinkler_Construction");
    EXPECT_EQ(before["buildingMode"]["carrying"], "Sprinkler_target");
    EXPECT_EQ(before["buildingMode"]["fromShop"], true);
    // 400 - 100 - 60 = 240. The sprinkler is on the field by now but has cost nothing yet.
    EXPECT_EQ(before["allCrops"], 400 - 100 - 60);  // the peanut and the first building
    EXPECT_EQ(before["buildingPrice"], 1);
    EXPECT_EQ(before["bought"]["crops"], nlohmann::ordered_json::array({"Peanut"}));
    EXPECT_EQ(before["bought"]["buildings"], nlohmann::ordered_json::array({"Biogen"}));

    const auto after = nlohmann::ordered_json::parse(lines[1]);
    // The unpaid sprinkler is gone after the reload and each of these cells is sand, not only the
    // one the script named.
    for (const char* cell : {"3,3", "2,4", "3,4", "4,3"}) EXPECT_EQ(after["cells"][cell], "Sand") << cell;
    EXPECT_EQ(after["cells"]["0,-2"], "Biogen_empty");
    EXPECT_EQ(after["buildingMode"]["on"], false);
    // The same 240 as before the reload: nothing was paid for the sprinkler, so nothing is taken
    // or given back.
    EXPECT_EQ(after["allCrops"], 240);
    EXPECT_EQ(after["buildingPrice"], 1);
    EXPECT_EQ(after["bought"]["buildings"], nlohmann::ordered_json::array({"Biogen"}));
}

TEST(ScenarioTest, TheExecutableRunsAScriptFile) {
    const char* bin = SOTKA_BIN;
    // The stream is a temporary that closes at the end of the next statement, so the script is
    // complete on disk before the program opens it.
    const auto file = std::filesystem::temp_directory_path() / "sotka-scenario-test.txt";
    std::ofstream(file) << "field new\ncan 0 0 hoe\nbogus\n";
    // popen reads only standard output; `2>&1` brings the error text into the same pipe.
    const std::string cmd = std::string(bin) + " scenario " + file.string() + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    // fgets takes at most 255 characters at a time, so a longer line arrives in pieces and is
    // joined again in `out`.
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    // Waits for the program to end. The value is a wait status and not the plain exit code, so the
    // check only asks that it is not zero.
    const int status = pclose(p);
    EXPECT_NE(status, 0);
    EXPECT_EQ(out, "true\nline 3: unknown command: bogus\n");
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace sotka

namespace sotka {
namespace {

// Two players in one file on the runner's own farm service: the second sees
// the first one's hoeing after a sync; a stopped service leaves the second
// player offline with its game as it was.
TEST(ScenarioOnlineTest, TwoPlayersShareAFarmAndSeeEachOthersActions) {
    const Result r = Play(
        "server start\n"
        "as A\n"
        "register Аня anya@example.org секрет/1\n"
        "confirm 00000000\n"
        "confirm mail\n"
        "createfarm огород%1\n"
        "join last огород%1\n"
        "as B\n"
        "register Боря borya@example.org пароль-2\n"
        "confirm mail\n"
        "join last огород%1\n"
        "as A\n"
        "coins 50\n"
        "click 0 0\n"
        "sync\n"
        "as B\n"
        "dump\n"
        "server stop\n"
        "sync\n"
        "dump\n");
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    const auto lines = Lines(r.out);
    // Five lines come from the first player, three from the second (two for the account, one for
    // joining), and two are dumps.
    ASSERT_EQ(lines.size(), 10u) << r.out;
    EXPECT_EQ(lines[0], "registered 1");
    // The first code given is wrong and is refused without ending the script; `confirm mail` then
    // succeeds.
    EXPECT_EQ(lines[1], "confirmed false");
    EXPECT_EQ(lines[2], "confirmed true");
    EXPECT_EQ(lines[3], "farm 1");
    EXPECT_EQ(lines[4], "scene OnlineFarm");
    EXPECT_EQ(lines[7], "scene OnlineFarm");
    const auto seen = nlohmann::ordered_json::parse(lines[8]);
    // The second player did nothing on the field, so the soil and the 50 coins can only have come
    // from the first through the sync.
    EXPECT_EQ(seen["cells"]["0,0"], "Soil");
    EXPECT_EQ(seen["coins"], 50);
    EXPECT_EQ(seen["online"]["playerId"], 2);
    EXPECT_EQ(seen["online"]["farmId"], 1);
    EXPECT_EQ(seen["online"]["sync"], "in step");
    EXPECT_FALSE(seen["online"]["stamp"].get<std::string>().empty());
    const auto offline = nlohmann::ordered_json::parse(lines[9]);
    EXPECT_EQ(offline["online"]["sync"], "offline");
    // The sync against the stopped service must leave the field untouched; only the sync state
    // differs from the dump before it.
    EXPECT_EQ(offline["field"], seen["field"]);
    // Neither the first player's password nor the farm's may show up in the output. The search
    // uses just the part before the punctuation, so a copy with that sign escaped is found too.
    EXPECT_EQ(r.out.find("секрет"), std::string::npos);
    EXPECT_EQ(r.out.find("огород"), std::string::npos);
}

TEST(ScenarioOnlineTest, OnlineLinesNeedTheirPlaceAndArguments) {
    const Result stop = Play("server stop\n");
    EXPECT_EQ(stop.code, 1);
    // Only part of the message is compared, so the line number and the rest of the wording may
    // vary.
    EXPECT_NE(stop.err.find("no farm service runs"), std::string::npos);
    const Result join = Play("server start\nas A\nonline\njoin 1\n");
    EXPECT_EQ(join.code, 1);
    EXPECT_NE(join.err.find("line 4"), std::string::npos) << join.err;
}

}  // namespace
}  // namespace sotka
