// The training results: the two lines, the vegetable rain, the name input
// and the local records table in the preference store.

#include <cmath>
#include <gtest/gtest.h>

#include "TestWorld.h"
#include "calendar/TimeManager.h"
#include "catalogue/CatalogueTables.h"
#include "modes/EndTrainingPanel.h"
#include "persistence/SaveLoadManager.h"

namespace sotka {
namespace {

// Minutes never roll over into hours: 6005 seconds is 100 * 60 + 5, shown as "100:05".
TEST(TimeToStringTest, MinutesGetOneLeadingZeroBelowTenAndSecondsTwoDigits) {
    const std::pair<int, const char*> cases[] = {
        {0, "00:00"}, {5, "00:05"}, {59, "00:59"}, {75, "01:15"}, {599, "09:59"}, {600, "10:00"}, {6005, "100:05"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(EndTrainingPanel::TimeToString(seconds), text) << seconds;
}

// Outer spaces, control characters and bytes that form no UTF-8 are dropped, while inner spaces
// stay. A name with nothing left becomes "", which the panel treats as no name given.
TEST(CleanNameTest, KeepsPrintableUtf8WithinTheLimit) {
    const std::pair<std::string, std::string> cases[] = {
        {"  Маша  ", "Маша"},
        {"a\nb\tc\x7f", "abc"},
        {"bad\xff\xfe byte", "bad byte"},
        {"\xd0", ""},  // a cut-off sequence
        {std::string(30, 'x'), std::string(EndTrainingPanel::kNameLimit, 'x')},
        {"   ", ""},
    };
    for (const auto& [typed, kept] : cases) EXPECT_EQ(EndTrainingPanel::CleanName(typed), kept) << typed;
}

// Runs the panel inside the real training scene, with records seeded and read back through the
// preference store. ShowEndPanel fills the texts and the table, then EndOfNameInput turns the
// typed name into a record.
class EndTrainingPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterGameScenes(engine, GameDataRoot());
        ASSERT_TRUE(engine.LoadScene(1));
        engine.Step(0);
        ASSERT_NE(EndTrainingPanel::instance, nullptr);
    }
    EndTrainingPanel& panel() { return *EndTrainingPanel::instance; }
    IPreferenceStore& prefs() { return engine.prefs(); }
    // Each record's keys start with its position, as in "0name" or "1cropsCollected", and
    // recordsAmount tells how many positions count.
    void Store(std::vector<Record> records) {
        prefs().SetInt("recordsAmount", static_cast<int>(records.size()));
        for (std::size_t i = 0; i < records.size(); ++i) Record::SaveRecord(prefs(), std::to_string(i), records[i]);
    }
    // Reads only the positions below recordsAmount, so leftover keys beyond the count stay out of
    // the result.
    std::vector<Record> Stored() {
        std::vector<Record> out;
        for (int i = 0; i < prefs().GetInt("recordsAmount"); ++i)
            out.push_back(Record::LoadRecord(prefs(), std::to_string(i)));
        return out;
    }
    // Calls the handler directly, without the input field's own end-of-edit event;
    // EnterInTheNameInputTakesTheName covers that route.
    void EnterName(const std::string& name) {
        panel().NameInputField->SetText(name);
        panel().EndOfNameInput();
    }

    // Declared before the engine so that it is created first and destroyed last: the engine never
    // outlives the data directory.
    test::TempDataDir data;
    Engine engine;
    VirtualLoop loop{engine};
};

TEST_F(EndTrainingPanelTest, NoCropsAndFiftyNineSecondsShowTheirLinesAndTheRainEndsAfterOneFrame) {
    panel().ShowEndPanel(0, 59, {});
    EXPECT_TRUE(panel().root->shown);
    EXPECT_EQ(panel().CropsCollectedText->text, "Вы вырастили 0 овощей");
    EXPECT_EQ(panel().SessionTimeText->text, "Вы играли 00:59");
    EXPECT_TRUE(panel().NameInputField->focusRequested);
    // Even with nothing to drop, the rain is a routine that finishes in a later frame, so rainDone
    // is not yet set right after the call.
    EXPECT_FALSE(panel().rainDone);
    engine.Step(1.0 / 60.0);
    EXPECT_TRUE(panel().rainDone);
    EXPECT_EQ(panel().vegetablesDropped, 0);
}

TEST_F(EndTrainingPanelTest, VegetablesAppearOneByOneOnTheLineBetweenTheCorners) {
    // The count in the text and the list of vegetables are separate arguments: the list drives the
    // rain, and other tests pass a count with an empty list.
    panel().ShowEndPanel(3, 100, {CropsType::Tomato, CropsType::Eggplant, CropsType::Tomato});
    // The first vegetable appears at once, the others one pause apart.
    EXPECT_EQ(panel().vegetablesDropped, 1);
    const Vec2 l = panel().Lcorner, r = panel().Rcorner;
    ASSERT_EQ(panel().falling.size(), 1u);
    const Image& first = *panel().falling[0].first;
    // Recovers how far along the line the vegetable sits from its x alone. The same fraction must
    // then give its y, which proves that it lies on the line and not just in the box between the
    // corners. The outer 5% at each end stays free.
    const float t = (first.position.x - l.x) / (r.x - l.x);
    EXPECT_GE(t, 0.05f);
    EXPECT_LE(t, 0.95f);
    EXPECT_FLOAT_EQ(first.position.y, l.y + t * (r.y - l.y));
    EXPECT_EQ(first.sprite, CropsTable::CropByType(CropsType::Tomato)->VegSprite);
    EXPECT_EQ(first.rotation, std::floor(first.rotation));
    // Timing starts after the first drop. The drops fall at 0, 1 and 2 pauses, and one more pause
    // follows the last, so the rain ends after 3. The tolerance allows for whole frames.
    const double start = engine.Time();
    ASSERT_TRUE(loop.RunUntil([&] { return panel().rainDone; }));
    EXPECT_EQ(panel().vegetablesDropped, 3);
    EXPECT_NEAR(engine.Time() - start, 3 * panel().timeSpanBetweenCropdrop, 0.02);
}

TEST_F(EndTrainingPanelTest, AnEmptyNameChangesNothing) {
    panel().ShowEndPanel(4, 10, {});
    EnterName("   ");
    EXPECT_TRUE(panel().InputPanel->shown);
    EXPECT_TRUE(panel().NameInputField->interactable);
    EXPECT_TRUE(panel().records.empty());
    // Not even a count of zero is written: a blank name leaves the store untouched and the input
    // open for another try.
    EXPECT_FALSE(prefs().HasKey("recordsAmount"));
}

TEST_F(EndTrainingPanelTest, ANameAddsTheRunSortedByCropsAndDeletesTheTrainingSave) {
    Store({{9, "Оля", "1.1.2026", 300}, {2, "Петя", "2.1.2026", 30}});
    // The save must exist beforehand, or the check that it is gone at the end would prove nothing.
    ASSERT_TRUE(std::filesystem::exists(SaveLoadManager::filepath));
    // The record takes its date from the engine's clock, so the clock is fixed. Day and month are
    // written without leading zeros: 5.3.2026.
    static_cast<ManualClock&>(engine.clock()).Set(FromLocal({2026, 3, 5, 10, 0, 0}));
    panel().ShowEndPanel(5, 75, {});
    EXPECT_EQ(panel().rows.size(), 2u);
    EnterName("Маша");
    EXPECT_FALSE(panel().InputPanel->shown);
    EXPECT_FALSE(panel().NameInputField->interactable);
    // With 5 crops the run belongs between 9 and 2, so it takes position 1 and the old record
    // there moves to 2.
    const std::vector<Record> expected = {
        {9, "Оля", "1.1.2026", 300}, {5, "Маша", "5.3.2026", 75}, {2, "Петя", "2.1.2026", 30}};
    EXPECT_EQ(Stored(), expected);
    // The raw keys are checked as well, since Stored reads through Record and would miss a key
    // renamed on both the saving and the loading side.
    EXPECT_EQ(prefs().GetString("1name"), "Маша");
    EXPECT_EQ(prefs().GetInt("1cropsCollected"), 5);
    EXPECT_EQ(prefs().GetString("1dateTime"), "5.3.2026");
    EXPECT_EQ(prefs().GetInt("1sessionTime"), 75);
    ASSERT_EQ(panel().rows.size(), 3u);
    EXPECT_EQ(panel().rows[1].nameText->text, "Маша");
    EXPECT_EQ(panel().rows[1].cropsText->text, "Овощи: 5");
    EXPECT_EQ(panel().rows[1].dateText->text, "Дата: 5.3.2026 01:15");
    // The row's number is its zero-based position in the store, the same index that prefixes its
    // keys.
    EXPECT_EQ(panel().rows[1].number, 1);
    EXPECT_FALSE(std::filesystem::exists(SaveLoadManager::filepath));
    // A second press adds no second record.
    EnterName("Маша");
    EXPECT_EQ(Stored().size(), 3u);
}

TEST_F(EndTrainingPanelTest, EnterInTheNameInputTakesTheName) {
    panel().ShowEndPanel(1, 1, {});
    panel().NameInputField->SetText("Оля");
    panel().NameInputField->EndEdit();
    ASSERT_EQ(Stored().size(), 1u);
    EXPECT_EQ(Stored()[0].name, "Оля");
}

TEST_F(EndTrainingPanelTest, EqualCropCountsKeepTheirStoredOrder) {
    // The new run ties with two stored records at 4 crops. It must land behind both, and those two
    // must keep their order, so equal counts may not be swapped by the sorting.
    Store({{4, "первый", "1.1.2026", 1}, {7, "лучший", "1.1.2026", 1}, {4, "второй", "1.1.2026", 1}});
    panel().ShowEndPanel(4, 1, {});
    EnterName("третий");
    std::vector<std::string> names;
    for (const Record& r : Stored()) names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::string>{"лучший", "первый", "второй", "третий"}));
}

TEST_F(EndTrainingPanelTest, DeletingTheFirstOfThreeRowsMovesTheOthersUp) {
    Store({{9, "a", "1.1.2026", 1}, {5, "b", "1.1.2026", 2}, {2, "c", "1.1.2026", 3}});
    panel().ShowEndPanel(0, 0, {});
    ASSERT_EQ(panel().rows.size(), 3u);
    ASSERT_TRUE(panel().rows[0].deleteButton->Click());
    engine.Step(1.0 / 60.0);  // the table is rebuilt in the next update
    EXPECT_EQ(prefs().GetInt("recordsAmount"), 2);
    EXPECT_EQ(prefs().GetString("0name"), "b");
    // Records b and c each move down one position with all their fields: the 3 seconds of c are
    // now under "1sessionTime". Lowering recordsAmount to 2 is what drops the last position.
    EXPECT_EQ(prefs().GetString("1name"), "c");
    EXPECT_EQ(prefs().GetInt("1sessionTime"), 3);
    // The old third position lingers and is not read.
    EXPECT_EQ(prefs().GetString("2name"), "c");
    ASSERT_EQ(panel().rows.size(), 2u);
    EXPECT_EQ(panel().rows[0].nameText->text, "b");
}

TEST_F(EndTrainingPanelTest, RowsBeyondTheShownCountAreKeptButHidden) {
    std::vector<Record> many;
    for (int i = 0; i < 10; ++i) many.push_back({i, "p" + std::to_string(i), "1.1.2026", i});
    Store(many);
    panel().ShowEndPanel(0, 0, {});
    // All ten records get a row, but only rows 0 to 5 are visible; the text below accounts for the
    // other 10 - 6 = 4.
    ASSERT_EQ(panel().rows.size(), 10u);
    EXPECT_TRUE(panel().rows[5].widget->shown);
    EXPECT_FALSE(panel().rows[6].widget->shown);
    EXPECT_EQ(panel().moreRowsText->text, "…и ещё записей: 4");
}

TEST_F(EndTrainingPanelTest, ColourMarkupInANameIsShownAsText) {
    // Store bypasses CleanName, so the markup reaches the table as it is and has to be neutralised
    // when the row's text is made.
    Store({{1, "<color=#ff0000>x</color>", "1.1.2026", 1}});
    panel().ShowEndPanel(0, 0, {});
    ASSERT_EQ(panel().rows.size(), 1u);
    EXPECT_EQ(panel().rows[0].nameText->text.find('<'), std::string::npos);
}

}  // namespace
}  // namespace sotka
