// The desktop sprite table: how entries are read, and that every picture
// name the game data uses has one (a missing one would draw as "?").

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>

#include "backend/sdl/SpriteArt.h"
#include "platform/DataFiles.h"

namespace sotka {
namespace {

// One sprite table and what should come of its entry "s". ground and emoji are compared just when
// kept is true, so rejected cases leave them empty.
struct ParseCase {
    const char* name;
    const char* json;
    bool kept;
    Rgba ground;
    const char* emoji;
    bool warns;
};

class SpriteArtParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SpriteArtParse, KeepsReadableEntriesAndReportsTheRest) {
    const ParseCase& c = GetParam();
    CapturingLog log;
    const auto table = ParseSpriteArt(c.json, log);
    ASSERT_EQ(table.count("s"), c.kept ? 1u : 0u);
    if (c.kept) {
        EXPECT_EQ(table.at("s").ground, c.ground);
        EXPECT_EQ(table.at("s").emoji, c.emoji);
    }
    // Any count above zero will do, so the parser is free to choose between a warning for one
    // entry and an error for the whole text. The comparison works both ways: clean entries must
    // log neither.
    EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error) > 0, c.warns);
}

// In "#A8d672" the pairs give 0xA8 = 168, 0xd6 = 214 and 0x72 = 114 in mixed case, with alpha set
// to 255. "0A0B0C0" has seven characters, as many as "#RRGGBB", so a check of length alone would
// let it through.
INSTANTIATE_TEST_SUITE_P(
    Entries, SpriteArtParse,
    ::testing::Values(
        ParseCase{"Full",
                  R"({"s": {"emoji": "🍅", "ground": "#A8d672", "label": "т"}})",
                  true,
                  {168, 214, 114, 255},
                  "🍅",
                  false},
        ParseCase{"GroundOnly", R"({"s": {"emoji": "", "ground": "#000000"}})", true, {0, 0, 0, 255}, "", false},
        ParseCase{"ShortColour", R"({"s": {"emoji": "x", "ground": "#FFF"}})", false, {}, "", true},
        ParseCase{"NotHex", R"({"s": {"emoji": "x", "ground": "#GG0000"}})", false, {}, "", true},
        ParseCase{"NoHash", R"({"s": {"emoji": "x", "ground": "0A0B0C0"}})", false, {}, "", true},
        ParseCase{"NoGround", R"({"s": {"emoji": "x"}})", false, {}, "", true},
        ParseCase{"EntryNotObject", R"({"s": "#FFFFFF"})", false, {}, "", true},
        ParseCase{"NotJson", R"({"s": )", false, {}, "", true},
        ParseCase{"TopLevelArray", R"([1, 2])", false, {}, "", true}),
    [](const auto& p) { return std::string(p.param.name); });

// Entries a and c have no emoji and are still kept: the ground colour alone decides. Entry b has a
// number where the colour belongs, and the log must name it.
TEST(SpriteArt, OneBadEntryDoesNotLoseTheOthers) {
    CapturingLog log;
    const auto table =
        ParseSpriteArt(R"({"a": {"ground": "#010203"}, "b": {"ground": 5}, "c": {"ground": "#FFFFFF"}})", log);
    EXPECT_EQ(table.size(), 2u);
    EXPECT_TRUE(log.Contains("The sprite b has no readable ground colour"));
    EXPECT_EQ(table.count("b"), 0u);
}

// Walks the whole JSON tree and gathers matching strings into a set, so a name used many times is
// checked once. Iterating an object yields its values, so keys are not looked at; numbers,
// booleans and nulls fall through.
void CollectNames(const nlohmann::json& v, const std::regex& pattern, std::set<std::string>& out) {
    if (v.is_object() || v.is_array()) {
        for (const auto& child : v) CollectNames(child, pattern, out);
    } else if (v.is_string()) {
        const auto s = v.get<std::string>();
        // regex_match has to cover the whole string, so a sentence that merely contains a picture
        // name is left out.
        if (std::regex_match(s, pattern)) out.insert(s);
    }
}

TEST(SpriteArt, EveryPictureNameInTheGameDataHasAnEntry) {
    const std::filesystem::path root = GameDataRoot();
    CapturingLog log;
    const auto text = ReadTextFile(root / "art" / "sprites.json");
    ASSERT_TRUE(text.has_value());
    const auto table = ParseSpriteArt(*text, log);
    // The message is built just when the check fails, and then lines has a front element.
    EXPECT_TRUE(log.lines.empty()) << log.lines.front().text;
    ASSERT_FALSE(table.empty());
    // Picture names are "kind/name" with a kind the table knows.
    std::set<std::string> kinds;
    // "tile/sand" contributes the kind "tile".
    for (const auto& [name, art] : table) kinds.insert(name.substr(0, name.find('/')));
    std::string alternatives;
    // Joins the kinds with "|" for the pattern; the separator is left out before the first, since
    // an empty alternative would also match names with no kind.
    for (const auto& k : kinds) alternatives += (alternatives.empty() ? "" : "|") + k;
    const std::regex pattern("(" + alternatives + ")/[a-z0-9_]+");
    std::set<std::string> used;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // The table itself is skipped, since its own contents say nothing about what the game
        // uses.
        if (entry.path().extension() != ".json" || entry.path().filename() == "sprites.json") continue;
        const auto file = ReadTextFile(entry.path());
        ASSERT_TRUE(file.has_value()) << entry.path();
        CollectNames(nlohmann::json::parse(*file), pattern, used);
    }
    // One name known to be in use proves that the search finds something; with an empty set the
    // loop below would pass without checking anything.
    EXPECT_GT(used.count("tile/sand"), 0u);
    for (const auto& name : used) EXPECT_EQ(table.count(name), 1u) << name << " has no picture";
}

}  // namespace
}  // namespace sotka
