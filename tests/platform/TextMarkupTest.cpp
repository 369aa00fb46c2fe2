/*
 * Pins down how text with colour tags is cut into runs, each holding its text and an optional
 * colour. The first part feeds a table of named cases through ParseColourMarkup and compares the
 * complete list of runs, so an extra, missing or unmerged run fails as surely as a wrong colour.
 * The second part tests ParseColourValue, which reads a single colour value, on its own.
 */
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "platform/TextMarkup.h"

namespace sotka {
namespace {

struct MarkupCase {
    const char* name;
    std::string text;
    std::vector<TextRun> runs;
};

// Colours are packed as red, green, blue, alpha from the high byte down. Six hex digits get a full
// alpha, so #d32f2f becomes 0xD32F2FFF.
constexpr std::uint32_t kRed = 0xD32F2FFF;
constexpr std::uint32_t kGreen = 0x008000FF;

class ColourMarkup : public testing::TestWithParam<MarkupCase> {};

TEST_P(ColourMarkup, SplitsIntoRuns) { EXPECT_EQ(ParseColourMarkup(GetParam().text), GetParam().runs); }

// A tag that cannot be read stays in the text, and so does a closing tag with no open colour to
// end. Open colours nest: in "<color=red>a<color=green>b</color>c</color>d" the first close goes
// back to red for c and the second to no colour for d. Neighbouring runs of equal colour become
// one, so red and #ff0000 side by side give a single run "ab".
INSTANTIATE_TEST_SUITE_P(
    Cases, ColourMarkup,
    testing::Values(
        MarkupCase{"Empty", "", {}},
        MarkupCase{"PlainTextIsOneUncolouredRun", "Энергия: 3/10", {{"Энергия: 3/10", {}}}},
        MarkupCase{"HexColourInTheMiddle",
                   "Энергия: <color=#d32f2f>0</color>/10",
                   {{"Энергия: ", {}}, {"0", kRed}, {"/10", {}}}},
        MarkupCase{"UpperCaseHex", "<color=#D32F2F>x</color>", {{"x", kRed}}},
        MarkupCase{"HexWithAlpha", "<color=#11223380>x</color>", {{"x", 0x11223380u}}},
        MarkupCase{"NamedColourAnyCase", "<color=Green>ok</color>", {{"ok", kGreen}}},
        MarkupCase{"QuotedValue", "<color=\"red\">a</color>", {{"a", 0xFF0000FF}}},
        MarkupCase{"NestedColoursReturnToTheOuterOne",
                   "<color=red>a<color=green>b</color>c</color>d",
                   {{"a", 0xFF0000FF}, {"b", kGreen}, {"c", 0xFF0000FF}, {"d", {}}}},
        MarkupCase{"UnclosedColourLastsToTheEnd", "a<color=green>b", {{"a", {}}, {"b", kGreen}}},
        MarkupCase{"UnknownColourStaysAsText", "<color=blurple>a</color>", {{"<color=blurple>a</color>", {}}}},
        MarkupCase{"ShortHexStaysAsText", "<color=#fff>a", {{"<color=#fff>a", {}}}},
        MarkupCase{"BadHexDigitStaysAsText", "<color=#12345g>a", {{"<color=#12345g>a", {}}}},
        MarkupCase{"StrayCloseStaysAsText", "a</color>b", {{"a</color>b", {}}}},
        MarkupCase{"UnterminatedTagStaysAsText", "a<color=red", {{"a<color=red", {}}}},
        MarkupCase{"OtherTagsAndLessThanStayAsText", "1 < 2 <b>x</b>", {{"1 < 2 <b>x</b>", {}}}},
        MarkupCase{"EmptyColouredRunIsDropped", "a<color=red></color>b", {{"ab", {}}}},
        MarkupCase{"SameColourRunsMerge", "<color=red>a</color><color=#ff0000>b</color>", {{"ab", 0xFF0000FF}}},
        MarkupCase{
            "MultibyteTextAndNewlinesKept", "<color=#2e7d32>5 ✓</color>\nдень", {{"5 ✓", 0x2E7D32FF}, {"\nдень", {}}}}),
    [](const testing::TestParamInfo<MarkupCase>& param) { return param.param.name; });

TEST(ColourValue, AcceptsHexAndNamesOnly) {
    EXPECT_EQ(ParseColourValue("#000000"), 0x000000FFu);
    EXPECT_EQ(ParseColourValue("#ffffff"), 0xFFFFFFFFu);
    EXPECT_EQ(ParseColourValue("ORANGE"), 0xFFA500FFu);
    EXPECT_EQ(ParseColourValue("grey"), ParseColourValue("gray"));
    EXPECT_EQ(ParseColourValue(""), std::nullopt);
    EXPECT_EQ(ParseColourValue("#"), std::nullopt);
    // Seven digits fall between the two accepted lengths, six without alpha and eight with it.
    EXPECT_EQ(ParseColourValue("#1234567"), std::nullopt);
    // Hex digits need the leading #; without it the text is looked up as a name and is not found.
    EXPECT_EQ(ParseColourValue("ff0000"), std::nullopt);
}

}  // namespace
}  // namespace sotka
