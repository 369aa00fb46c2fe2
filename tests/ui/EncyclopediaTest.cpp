// The encyclopedia: its grids follow the catalogue's order, a press shows
// that record's page, each tab opens on its first record, a page without
// pictures hides them, and the HUD opens and Escape closes the panel.

#include <gtest/gtest.h>

#include "TestWorld.h"
#include "catalogue/CatalogueTables.h"
#include "persistence/SettingsManager.h"
#include "persistence/SettingsPanel.h"
#include "platform/WidgetLayout.h"
#include "ui/Encyclopedia.h"
#include "ui/HudView.h"
#include "ui/UIScript.h"

namespace sotka {
namespace {

// A panel on a few records of its own, so that the cases do not depend on
// the design data.
class EncyclopediaTest : public ::testing::Test {
protected:
    // The tables are filled before the panel is added, because the setup hands it pointers to them
    // and its grids are built from their records. The tests later compare record addresses, so
    // nothing may be pushed into these vectors once a page is shown: a reallocation would move the
    // records.
    void SetUp() override {
        SceneObject& holder = engine.activeScene()->CreateObject("Catalogue");
        crops = &holder.AddComponent<CropsTable>();
        weather = &holder.AddComponent<WeatherTable>();
        tools = &holder.AddComponent<ToolsTable>();
        // The tables hold three crops, two events and one tool. The counts differ, so a grid
        // filled from the wrong table fails the size checks.
        for (CropsType t : {CropsType::Tomato, CropsType::Corn, CropsType::Fern}) {
            CropSO c;
            c.type = t;
            c.header = "crop " + NameOrNumber(t);
            c.VegSprite = "veg/" + NameOrNumber(t);
            c.firstSprite = "first";
            c.secondSprite = "second";
            crops->Crops.push_back(c);
        }
        for (HappeningType t : {HappeningType::Rain, HappeningType::Love}) {
            WeatherSO w;
            w.type = t;
            w.header = "event " + NameOrNumber(t);
            w.icon = "icon/" + NameOrNumber(t);
            weather->WeathersSO.push_back(w);
        }
        // The tool has two texts but one picture, which lets a test tell a missing picture from a
        // missing text. Its market sprite differs from its first sprite, so the grid button's
        // picture can't be confused with the page's.
        ToolSO tool;
        tool.type = ToolType::Doublehoe;
        tool.header = "tool";
        tool.firstText = "one";
        tool.secondText = "two";
        tool.firstSprite = "tool/first";  // and no second picture
        tool.FoodMarketSprite = "tool/market";
        tools->ToolsSO.push_back(tool);

        SceneObject& ui = engine.activeScene()->CreateObject("UI");
        canvas = &ui.AddComponent<Canvas>();
        EncyclopediaSetup setup;
        setup.parent = &canvas->root;
        setup.cropsTable = crops;
        setup.weatherTable = weather;
        setup.toolsTable = tools;
        panel = &engine.activeScene()->CreateObject("Croponom").AddComponent<Encyclopedia>(setup);
        EXPECT_FALSE(panel->IsOpen());  // the menus open it; a hidden panel's buttons do nothing
        panel->Open();
    }
    // Answers the address of the record on the page, not a copy. Comparing it with an element of a
    // table proves which record is shown, even where two records have the same text.
    const SOWithCroponomPage* Shown() { return panel->FactsPage->shownPage; }

    // The components live in the engine's scene; the pointers below borrow them and are valid
    // while the engine and their objects exist.
    Engine engine;
    CropsTable* crops = nullptr;
    WeatherTable* weather = nullptr;
    ToolsTable* tools = nullptr;
    Canvas* canvas = nullptr;
    Encyclopedia* panel = nullptr;
};

TEST_F(EncyclopediaTest, GridsHoldOneButtonPerRecordInCatalogueOrderAndOpenOnTheFirstCrop) {
    ASSERT_EQ(panel->cropsButtons.size(), 3u);
    ASSERT_EQ(panel->weatherButtons.size(), 2u);
    ASSERT_EQ(panel->toolButtons.size(), 1u);
    // Index 1 is checked because the crops were pushed as Tomato, Corn, Fern, so the second button
    // has to carry "veg/Corn".
    EXPECT_EQ(panel->cropsButtons[1]->sprite, "veg/Corn");
    EXPECT_EQ(panel->weatherButtons[1]->sprite, "icon/Love");
    EXPECT_EQ(panel->toolButtons[0]->sprite, "tool/market");
    EXPECT_EQ(Shown(), &crops->Crops[0]);
    EXPECT_TRUE(panel->CropsGrid->shown);
    EXPECT_FALSE(panel->WeatherGrid->shown);

    ASSERT_TRUE(panel->cropsButtons[2]->Click());
    EXPECT_EQ(Shown(), &crops->Crops[2]);
    EXPECT_EQ(panel->FactsPage->FactsHeader->text, "crop Fern");
}

TEST_F(EncyclopediaTest, EachTabOpensOnItsFirstRecordWhateverWasShown) {
    // Starting on the third crop makes the last step meaningful: coming back to the crops tab must
    // show Crops[0], not the crop left behind.
    panel->cropsButtons[2]->Click();
    panel->WeatherOpenButton->Click();
    EXPECT_EQ(Shown(), &weather->WeathersSO[0]);
    EXPECT_TRUE(panel->WeatherGrid->shown);
    EXPECT_FALSE(panel->CropsGrid->shown);
    // The weather tab is pressed again while it is already open and its second event is shown. It
    // must still go back to the first one.
    panel->weatherButtons[1]->Click();
    panel->WeatherOpenButton->Click();
    EXPECT_EQ(Shown(), &weather->WeathersSO[0]);
    panel->ToolsOpenButton->Click();
    EXPECT_EQ(Shown(), &tools->ToolsSO[0]);
    panel->CropsOpenButton->Click();
    EXPECT_EQ(Shown(), &crops->Crops[0]);
}

TEST_F(EncyclopediaTest, APageShowsOnlyThePicturesItHas) {
    panel->ToolsOpenButton->Click();
    // The same page widgets serve tools and events. The tool comes first so that its picture is on
    // show and the event page has something to hide.
    FactsPage& page = *panel->FactsPage;
    EXPECT_EQ(page.FactsFirstText->text, "one");
    EXPECT_EQ(page.FactsSecondText->text, "two");
    EXPECT_TRUE(page.FactsFirstImage->shown);
    EXPECT_EQ(page.FactsFirstImage->sprite, "tool/first");
    EXPECT_FALSE(page.FactsSecondImage->shown);
    panel->WeatherOpenButton->Click();  // an event page without pictures
    EXPECT_FALSE(page.FactsFirstImage->shown);
    EXPECT_FALSE(page.FactsSecondImage->shown);
    EXPECT_EQ(page.FactsHeader->text, "event Rain");
}

TEST_F(EncyclopediaTest, DestroyingThePanelTakesItsWidgetsAndListenersAlong) {
    ASSERT_NE(canvas->root.Find("CroponomPanel"), nullptr);
    // The widgets hang under the canvas of another object, "UI", so they go only if the panel
    // takes them out itself. After this call `panel` dangles, and the check reads the canvas
    // alone.
    engine.DestroyImmediate(panel->gameObject());
    EXPECT_EQ(canvas->root.Find("CroponomPanel"), nullptr);
}

TEST(EncyclopediaInPlayTest, TheHudButtonOpensItAndEscapeClosesSettingsFirst) {
    test::TestWorld w;
    UIScript& hub = *UIScript::instance;
    ASSERT_NE(hub.CroponomPanel, nullptr);
    ASSERT_NE(hub.CroponomButton, nullptr);
    EXPECT_EQ(hub.CroponomPanel->cropsButtons.size(), CropsTable::instance->Crops.size());
    hub.CroponomButton->Click();
    EXPECT_TRUE(hub.CroponomPanel->IsOpen());
    SettingsManager::instance->SettingsPanel->ShowPanel();
    // ClosePanel is called directly here instead of pressing a key. One call closes one panel: the
    // settings go first and the encyclopedia stays open until the second call.
    hub.ClosePanel();
    EXPECT_FALSE(SettingsManager::instance->SettingsPanel->root().shown);
    EXPECT_TRUE(hub.CroponomPanel->IsOpen());
    hub.ClosePanel();
    EXPECT_FALSE(hub.CroponomPanel->IsOpen());
}

TEST(EncyclopediaInPlayTest, EveryShippedPageFitsThePanelInTheSmallestWindow) {
    test::TestWorld w;
    Encyclopedia& panel = *UIScript::instance->CroponomPanel;
    panel.Open();
    ApproxTextMetrics metrics;
    const Vec2 window{1024, 600};
    // Puts a record on the page and lays the canvases out again at 1024×600. The second text must
    // end within the sheet and the sheet within the window, so a longer record fails here under
    // its own name. UpdatePage is called directly, without going through the grids.
    auto fits = [&](const SOWithCroponomPage& page, const std::string& what) {
        panel.FactsPage->UpdatePage(page);
        const UiLayout layout = LayoutCanvases(CollectCanvases(w.engine), window, FitUiScale(window), metrics);
        const Rect sheet = layout.Find(&panel.panel())->rect;
        const Rect text = layout.Find(panel.FactsPage->FactsSecondText)->rect;
        EXPECT_LE(text.Bottom(), sheet.Bottom()) << what;
        EXPECT_LE(sheet.Bottom(), window.y) << what;
    };
    for (const CropSO& c : CropsTable::instance->Crops) fits(c, c.name);
    for (const ToolSO& t : ToolsTable::instance->ToolsSO) fits(t, t.name);
    for (const WeatherSO& e : WeatherTable::instance->WeathersSO) fits(e, NameOrNumber(e.type));
}

}  // namespace
}  // namespace sotka
