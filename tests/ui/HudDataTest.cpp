// The HUD's design data: the shipped file reads cleanly, and a bad entry is
// reported with its file and key while the shipped value stays.

#include <gtest/gtest.h>

#include "catalogue/CatalogueData.h"
#include "platform/DataFiles.h"
#include "ui/HudData.h"

namespace sotka {
namespace {

// Reads the HUD's texts and sizes with a log that keeps its lines, so that both the returned
// values and the warnings can be checked. LoadHudData goes to a file under a root folder, while
// ReadHudData takes parsed JSON and a report that already knows the file's name. On either path a
// failed read falls back to the values of a default-built HudData.
TEST(HudData, TheShippedFileReadsWithoutAWarning) {
    CapturingLog log;
    const HudData d = LoadHudData(GameDataRoot(), "ui/hud.json", log);
    EXPECT_TRUE(log.lines.empty()) << log.lines.front().text;
    EXPECT_EQ(d.timeHintClose, "Понятно");
    EXPECT_EQ(d.slots[0].sprite, "hud/hoe");
}

TEST(HudData, ABadEntryIsReportedByFileAndKeyAndKeepsTheDefault) {
    struct Case {
        const char* json;
        const char* message;
    };
    // Each case holds a single mistake, since the loop expects exactly one log line. Indexes in
    // messages count from zero: the 3 in third place is reported as slots[2].
    const Case cases[] = {
        {R"({"battery": 5})", "ui/hud.json: battery: expected a text"},
        {R"({"slots": [{"label": "a"}]})", "ui/hud.json: slots: needs four entries"},
        {R"({"slots": [{}, {}, 3, {}]})", "ui/hud.json: slots[2]: not an object"},
        {R"({"weekdays": ["Пн"]})", "ui/hud.json: weekdays: needs seven texts"},
        {R"({"layout": {"slotWidth": "wide"}})", "ui/hud.json: layout.slotWidth: not a number"},
        {R"({"layout": {"slotWidth": 5000}})", "ui/hud.json: layout.slotWidth: out of range"},
        {R"([1])", "ui/hud.json: (top): not an object"},
    };
    const HudData shipped;
    for (const Case& c : cases) {
        CapturingLog log;
        DataReport report(log, "ui/hud.json");
        const HudData d = ReadHudData(nlohmann::json::parse(c.json), report);
        ASSERT_EQ(log.lines.size(), 1u) << c.json;
        // Searching backwards from position 0 makes this a prefix test, so the log line may go on
        // after the expected message.
        EXPECT_EQ(log.lines[0].text.rfind(c.message, 0), 0u) << log.lines[0].text;
        EXPECT_EQ(d.battery, shipped.battery);
        EXPECT_EQ(d.slotWidth, shipped.slotWidth);
        // In the second case the one slot given has the label "a", yet the default label must
        // remain: a list of the wrong length is dropped whole.
        EXPECT_EQ(d.slots[0].label, shipped.slots[0].label);
    }
    CapturingLog log;
    EXPECT_EQ(LoadHudData("/nonexistent", "ui/hud.json", log).battery, shipped.battery);
    EXPECT_TRUE(log.Contains("ui/hud.json: (file): cannot be read"));
}

}  // namespace
}  // namespace sotka
