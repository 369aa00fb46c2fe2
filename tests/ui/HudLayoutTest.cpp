// The HUD laid out by the real widget layout at the window sizes players
// use: every shown control inside the window, open panels clear of each
// other and of the bars, and no text under 12 px at 100 %.

#include <gtest/gtest.h>

#include "TestWorld.h"
#include "economy/SeedShopScript.h"
#include "persistence/SettingsManager.h"
#include "persistence/SettingsPanel.h"
#include "platform/WidgetLayout.h"
#include "ui/HudView.h"
#include "ui/UIScript.h"

namespace sotka {
namespace {

using test::TestWorld;

// Computes where the HUD's widgets would be placed, without drawing them, and checks the
// rectangles. The fixture sets the window size from the test parameter, puts seeds in the
// inventory and steps one frame. A test then opens a panel, steps again so that the view catches
// up, and passes the panel to Check, which makes a fresh layout each time. Panels are opened one
// after another in the same world, so each step depends on what the previous one left open.
bool IsControl(Widget::Kind k) {
    return k == Widget::Kind::Button || k == Widget::Kind::Toggle || k == Widget::Kind::Slider ||
           k == Widget::Kind::Dropdown || k == Widget::Kind::TextInput;
}

bool Overlap(const Rect& a, const Rect& b) { return !a.Intersect(b).Empty(); }

class HudLayoutTest : public ::testing::TestWithParam<Vec2> {
protected:
    void SetUp() override {
        view = UIScript::instance->gameObject().GetComponent<HudView>();
        ASSERT_NE(view, nullptr);
        w.engine.mainCamera.screenSize = GetParam();
        // The seeds give the backpack something to lay out. The map is written directly, so the
        // inventory's UI update is called by hand.
        w.inventory().seedsInventory[CropsType::Corn] = 4;
        w.inventory().UpdateInventoryUI();
        w.engine.Step(0.016);
    }
    // Nothing is cached: the layout reflects the widgets at the moment of the call, at the scale
    // fitted to the tested window.
    UiLayout Layout() {
        const Vec2 win = GetParam();
        return LayoutCanvases(CollectCanvases(w.engine), win, FitUiScale(win), ApproxTextMetrics{});
    }
    // Checks the layout with `panel` open.
    void Check(const char* what, const Widget* panel) {
        const UiLayout layout = Layout();
        const Vec2 win = GetParam();
        for (const PlacedWidget& p : layout.items) {
            if (IsControl(p.widget->kind()) || p.widget->kind() == Widget::Kind::Text) {
                // Half a pixel of slack absorbs rounding. In a window 1024 wide, a right edge at
                // 1024.4 passes and one at 1024.6 fails.
                const bool inside = p.rect.x >= -0.5f && p.rect.y >= -0.5f && p.rect.Right() <= win.x + 0.5f &&
                                    p.rect.Bottom() <= win.y + 0.5f;
                EXPECT_TRUE(inside) << what << ": " << p.widget->name << " at " << p.rect.x << "," << p.rect.y << " "
                                    << p.rect.w << "×" << p.rect.h << " leaves the " << win.x << "×" << win.y
                                    << " window";
            }
            // Widgets with no font size are skipped. Dividing by the scale brings the size back to
            // 100 %: 18 px at a scale of 1.5 counts as 12.
            if (p.fontPx > 0) {
                EXPECT_GE(p.fontPx / layout.scale, kMinFontPx - 0.01f) << what << ": " << p.widget->name;
            }
        }
        // Without a panel the check ends here, after the window and font rules; the overlap rule
        // needs an open panel.
        if (!panel) return;
        const PlacedWidget* open = layout.Find(panel);
        ASSERT_NE(open, nullptr) << what;
        for (const Widget* bar : {static_cast<Widget*>(view->topBar), static_cast<Widget*>(view->fastPanel),
                                  static_cast<Widget*>(view->sideButtons)}) {
            const PlacedWidget* b = layout.Find(bar);
            ASSERT_NE(b, nullptr);
            EXPECT_FALSE(Overlap(open->rect, b->rect)) << what << " covers " << bar->name;
        }
    }
    TestWorld w;
    HudView* view = nullptr;
};

TEST_P(HudLayoutTest, EveryPanelFitsTheWindowAndLeavesTheBarsFree) {
    Check("the bars alone", nullptr);
    ASSERT_TRUE(view->backpackButton->Click());
    w.engine.Step(0.016);
    Check("the backpack", view->backpackPanel);
    ASSERT_TRUE(view->seedShopButton->Click());
    w.engine.Step(0.016);
    // The shop has to close the backpack by itself, whereas the time hint and the month summary
    // are hidden by hand further down before the next panel is checked.
    EXPECT_FALSE(view->backpackPanel->shown);
    Check("the seed shop", SeedShopScript::instance->panel);
    view->OpenCloseCalendar();
    w.engine.Step(0.016);
    Check("the calendar", view->calendarPanel);
    view->ShowTimeHint(true);
    w.engine.Step(0.016);
    Check("the time hint", view->timeHintPanel);
    view->ShowTimeHint(false);
    MonthSummary summary;
    summary.cropsQueue = {CropsType::Tomato};
    view->ShowMonthSummary(summary);
    w.engine.Step(0.016);
    Check("the month summary", view->summaryPanel);
    view->summaryPanel->shown = false;
    ASSERT_TRUE(view->settingsButton->Click());
    w.engine.Step(0.016);
    Check("the settings", &SettingsManager::instance->SettingsPanel->root());
    SettingsManager::instance->SettingsPanel->ShowBackups(true);
    w.engine.Step(0.016);
    Check("the backups", SettingsManager::instance->SettingsPanel->BackupsPanel);
}

TEST_P(HudLayoutTest, TheFieldKeepsRoomBetweenTheBars) {
    const UiLayout layout = Layout();
    // The room left for the field must exceed half the window each way, so at 1024×600 more than
    // 512 by 300, and no bar may reach into it.
    EXPECT_GT(layout.fieldRoom.w, GetParam().x / 2);
    EXPECT_GT(layout.fieldRoom.h, GetParam().y / 2);
    for (const Widget* bar : {static_cast<Widget*>(view->topBar), static_cast<Widget*>(view->fastPanel),
                              static_cast<Widget*>(view->sideButtons)}) {
        const PlacedWidget* b = layout.Find(bar);
        ASSERT_NE(b, nullptr);
        EXPECT_FALSE(Overlap(layout.fieldRoom, b->rect)) << bar->name;
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, HudLayoutTest,
                         ::testing::Values(Vec2{1024, 600}, Vec2{1280, 720}, Vec2{1920, 1080}, Vec2{1600, 720}),
                         [](const auto& p) {
                             // The casts to int keep the decimal point out of the name, since
                             // GoogleTest accepts letters, digits and underscores there. The first
                             // window becomes "1024x600".
                             return std::to_string(static_cast<int>(p.param.x)) + "x" +
                                    std::to_string(static_cast<int>(p.param.y));
                         });

}  // namespace
}  // namespace sotka
