// The widget layout and the interface's input, headless: where widgets land
// at several window sizes, what the field is left with, and which presses
// reach which widget.

#include <gtest/gtest.h>

#include "platform/Scene.h"
#include "platform/UiController.h"
#include "platform/WidgetLayout.h"

namespace sotka {
namespace {

struct Size {
    float w, h;
};

TEST(UiScale, FitsTheDesignCanvasInFivePercentStepsWithinLimits) {
    struct Case {
        Vec2 window;
        int percent;
        float scale;
    };
    // A percent of 0 fits the window: the smaller of width / 1280 and height / 720 is rounded down
    // to a step of 0.05 and kept between 0.75 and 2. For 1366x768 both ratios are near 1.067,
    // which gives 1.05; 800x500 gives 0.625 and is raised to 0.75. Any other percent replaces the
    // fit but keeps the limits, so 300 gives 2 and 10 gives 0.75.
    const Case cases[] = {
        {{1280, 720}, 0, 1.0f},   {{1024, 600}, 0, 0.8f},   {{1920, 1080}, 0, 1.5f}, {{2560, 1440}, 0, 2.0f},
        {{3840, 2160}, 0, 2.0f},  {{800, 500}, 0, 0.75f},   {{1366, 768}, 0, 1.05f}, {{1280, 720}, 150, 1.5f},
        {{1280, 720}, 300, 2.0f}, {{1280, 720}, 10, 0.75f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(FitUiScale(c.window, c.percent), c.scale)
            << c.window.x << "x" << c.window.y << " " << c.percent;
}

// A HUD like the game's: a top bar, a bottom tool bar, a right column, and
// a centred dialog.
struct Hud {
    // Declared first and so destroyed last. The pointers below refer to objects living in its
    // scene and own nothing.
    Engine engine;
    Canvas* canvas;
    Panel* top;
    Panel* bottom;
    Panel* side;
    Panel* dialog;
    Button* ok;
    Hud() {
        canvas = &engine.activeScene()->CreateObject("HUD").AddComponent<Canvas>();
        top = &canvas->root.Add<Panel>("Top");
        top->style = Panel::Style::Plate;
        top->size = {560, 56};
        top->position = {12, 8};
        // Panels with this flag take their strip away from the field. The dialog leaves it unset,
        // so it may lie over the field without shrinking it.
        top->reservesEdge = true;
        bottom = &canvas->root.Add<Panel>("Bottom");
        bottom->anchor = Anchor::Bottom;
        // Offsets count from the anchored edge in design units, with y pointing down, so a
        // negative y lifts the bar off the bottom.
        bottom->position = {0, -8};
        bottom->size = {640, 60};
        bottom->reservesEdge = true;
        side = &canvas->root.Add<Panel>("Side");
        side->anchor = Anchor::TopRight;
        side->position = {-12, 80};
        side->flow = Flow::Column;
        side->size = {160, 0};
        side->reservesEdge = true;
        for (const char* n : {"A", "B", "C"}) side->Add<Button>(n).label = n;
        dialog = &canvas->root.Add<Panel>("Dialog");
        dialog->anchor = Anchor::Center;
        dialog->style = Panel::Style::Sheet;
        dialog->size = {500, 300};
        ok = &dialog->Add<Button>("Ok");
        ok->anchor = Anchor::BottomRight;
        ok->position = {-16, -16};
        ok->size = {120, 40};
        ok->label = "Хорошо";
    }
    // Collects the canvases, fits the scale and lays out from scratch on each call, so a test may
    // change widgets and simply call it again.
    UiLayout Layout(Size s) {
        const Vec2 w{s.w, s.h};
        return LayoutCanvases(CollectCanvases(engine), w, FitUiScale(w), metrics);
    }
    ApproxTextMetrics metrics;
};

class LayoutAtSizes : public testing::TestWithParam<Size> {};

TEST_P(LayoutAtSizes, EdgeBarsStayInsideAndLeaveTheFieldTheRestAndDialogsCentre) {
    Hud hud;
    const Size s = GetParam();
    const UiLayout layout = hud.Layout(s);
    const float scale = layout.scale;
    // Covers nested widgets as well as the bars, so a button sticking out of its panel past the
    // window would be caught.
    for (const PlacedWidget& p : layout.items) {
        EXPECT_GE(p.rect.x, 0) << p.widget->name;
        EXPECT_GE(p.rect.y, 0) << p.widget->name;
        EXPECT_LE(p.rect.Right(), s.w) << p.widget->name;
        EXPECT_LE(p.rect.Bottom(), s.h) << p.widget->name;
    }
    const Rect top = layout.Find(hud.top)->rect;
    const Rect bottom = layout.Find(hud.bottom)->rect;
    const Rect side = layout.Find(hud.side)->rect;
    EXPECT_NEAR(bottom.x + bottom.w / 2, s.w / 2, 1);
    // Margins grow with the scale: at 1920x1080 it is 1.5, so the bar ends 12 pixels above the
    // bottom, at 1068. The tolerance of 1 leaves room for rounding to whole pixels.
    EXPECT_NEAR(bottom.Bottom(), s.h - 8 * scale, 1);
    EXPECT_NEAR(side.Right(), s.w - 12 * scale, 1);
    // The field gets what the three bars leave and meets none of them.
    const Rect room = layout.fieldRoom;
    // The field begins exactly where a bar ends, so the margin between a bar and the window edge
    // is lost to it as well.
    EXPECT_FLOAT_EQ(room.y, top.Bottom());
    EXPECT_FLOAT_EQ(room.Bottom(), bottom.y);
    EXPECT_FLOAT_EQ(room.Right(), side.x);
    for (const Rect& bar : {top, bottom, side}) EXPECT_TRUE(room.Intersect(bar).Empty());
    // The buttons of a column stack at its width.
    const PlacedWidget* a = layout.FindByName("A");
    const PlacedWidget* b = layout.FindByName("B");
    ASSERT_TRUE(a && b);
    EXPECT_FLOAT_EQ(a->rect.w, side.w);
    EXPECT_NEAR(b->rect.y, a->rect.Bottom() + 8 * scale, 1);
    const Rect dialog = layout.Find(hud.dialog)->rect;
    EXPECT_NEAR(dialog.x + dialog.w / 2, s.w / 2, 1);
    EXPECT_NEAR(dialog.y + dialog.h / 2, s.h / 2, 1);
    const Rect ok = layout.Find(hud.ok)->rect;
    // A child is anchored to its parent and not to the window, so the offset of 16 counts from the
    // dialog's corner.
    EXPECT_NEAR(ok.Right(), dialog.Right() - 16 * scale, 1);
    EXPECT_NEAR(ok.Bottom(), dialog.Bottom() - 16 * scale, 1);
}

// 1000x900 is the odd one out: its width alone decides the scale, 1000 / 1280 = 0.78, which is
// stepped down to 0.75.
INSTANTIATE_TEST_SUITE_P(Windows, LayoutAtSizes,
                         testing::Values(Size{1024, 600}, Size{1280, 720}, Size{1920, 1080}, Size{2560, 1440},
                                         Size{1000, 900}),
                         [](const testing::TestParamInfo<Size>& param) {
                             // Test names may not contain a dot, so the sizes are cut to whole
                             // numbers, giving names like 1024x600.
                             return std::to_string(static_cast<int>(param.param.w)) + "x" +
                                    std::to_string(static_cast<int>(param.param.h));
                         });

TEST(Layout, APanelTooLargeForTheWindowSlidesInFromItsFarSide) {
    Hud hud;
    hud.dialog->anchor = Anchor::TopLeft;
    // The scale is 0.8 here, so the dialog would start at (720, 400) and measure 400 by 240. It
    // would end at (1120, 640), and has to move 96 pixels left and 40 up to end at (1024, 600).
    hud.dialog->position = {900, 500};
    const UiLayout layout = hud.Layout({1024, 600});
    const Rect d = layout.Find(hud.dialog)->rect;
    EXPECT_FLOAT_EQ(d.Right(), 1024);
    EXPECT_FLOAT_EQ(d.Bottom(), 600);
}

TEST(Layout, NegativeSizesStretchAndTextNeverShrinksBelowTwelvePixels) {
    Hud hud;
    Text& t = hud.dialog->Add<Text>("Small");
    t.text = "мелко";
    t.fontSize = 8;
    Panel& strip = hud.dialog->Add<Panel>("Strip");
    // A negative width means the parent's width less that amount. The scale is 1 in this window,
    // so 500 - 40 leaves 460 pixels.
    strip.size = {-40, 20};
    const UiLayout layout = hud.Layout({1280, 720});
    EXPECT_FLOAT_EQ(layout.FindByName("Small")->fontPx, kMinFontPx);
    EXPECT_FLOAT_EQ(layout.FindByName("Strip")->rect.w, 500 - 40);
}

TEST(Layout, OnlySurfacesAndControlsTakeThePointerAndTheFrontOneWins) {
    Hud hud;
    // Added last, and large enough to cover the dialog, so it would win the hits below if a panel
    // without a style took the pointer.
    Panel& clear = hud.canvas->root.Add<Panel>("Clear");
    clear.anchor = Anchor::Center;
    clear.size = {1000, 600};
    Text& label = hud.dialog->Add<Text>("Label");
    label.text = "подпись";
    const UiLayout layout = hud.Layout({1280, 720});
    EXPECT_FALSE(layout.FindByName("Clear")->takesPointer);
    EXPECT_FALSE(layout.FindByName("Label")->takesPointer);
    const Rect ok = layout.Find(hud.ok)->rect;
    // The button lies inside the dialog, and the child wins over its parent; the dialog answers
    // only where no control covers it.
    EXPECT_EQ(layout.At({ok.x + 2, ok.y + 2})->widget, hud.ok);
    const Rect d = layout.Find(hud.dialog)->rect;
    EXPECT_EQ(layout.At({d.x + 4, d.y + 4})->widget, hud.dialog);
    // Between the bars, where only the clear panel is, the field gets it.
    EXPECT_EQ(layout.At({200, 400}), nullptr);
    // Hiding a panel takes its children out of the layout too, although the button's own flag is
    // unchanged.
    hud.dialog->shown = false;
    EXPECT_EQ(hud.Layout({1280, 720}).Find(hud.ok), nullptr);
}

// ---- Input ----

struct Ui : Hud {
    // The metrics live in the base class, which is built first, so they are ready when the
    // controller receives them.
    UiController ui{metrics};
    double now = 0;
    Vec2 window{1280, 720};
    // Time moves only here, by a sixtieth of a second per call, so delays do not depend on the
    // speed of the machine. Tests that change a widget call this before pressing, because presses
    // are matched against the layout of the last frame.
    void Frame() {
        now += 1.0 / 60;
        ui.Layout(engine, window, FitUiScale(window), now);
    }
    Vec2 Centre(const Widget* w) {
        // A missing widget fails the test and gives the origin, so the test can go on without
        // following a null pointer.
        const PlacedWidget* p = ui.layout().Find(w);
        EXPECT_NE(p, nullptr);
        return p ? Vec2{p->rect.x + p->rect.w / 2, p->rect.y + p->rect.h / 2} : Vec2{};
    }
    // True means the interface took the event; false leaves it to the field.
    bool Press(Vec2 p) { return ui.PointerButton(PointerButton::Left, true, p); }
    bool Release(Vec2 p) { return ui.PointerButton(PointerButton::Left, false, p); }
    // Both calls are made before the results are joined. With && directly between them, a refused
    // press would skip the release.
    bool Click(Vec2 p) {
        const bool a = Press(p);
        const bool b = Release(p);
        return a && b;
    }
};

TEST(UiInput, AClickIsAPressAndAReleaseOnTheSameButtonAndKeepsItOffTheField) {
    Ui t;
    int clicks = 0;
    t.ok->AddListener([&] { ++clicks; });
    t.Frame();
    EXPECT_TRUE(t.Click(t.Centre(t.ok)));
    EXPECT_EQ(clicks, 1);
    // Pressed on the button, released on the field: no click, and the
    // release still belongs to the interface.
    EXPECT_TRUE(t.Press(t.Centre(t.ok)));
    // (200, 400) is open field: at this window size the centred dialog covers x from 390 to 890,
    // and the bars lie elsewhere.
    EXPECT_TRUE(t.Release({200, 400}));
    EXPECT_EQ(clicks, 1);
    // Pressed on the field: the field's, whatever is under the release.
    EXPECT_FALSE(t.Press({200, 400}));
    EXPECT_FALSE(t.Release(t.Centre(t.ok)));
    EXPECT_EQ(clicks, 1);
    // A disabled button keeps the click off the field but does nothing.
    t.ok->interactable = false;
    t.Frame();
    EXPECT_TRUE(t.Click(t.Centre(t.ok)));
    EXPECT_EQ(clicks, 1);
}

TEST(UiInput, ALockedCanvasPassesPressesThrough) {
    Ui t;
    int clicks = 0;
    t.ok->AddListener([&] { ++clicks; });
    // The gate is a second component on the canvas's own object, and its flag opens or closes the
    // canvas as a whole. The button itself stays interactable throughout.
    struct Gate : Component, PointerHitGate {};
    auto& gate = t.canvas->gameObject().AddComponent<Gate>();
    gate.pointerHitTesting = false;
    t.Frame();
    EXPECT_FALSE(t.Click(t.Centre(t.ok)));
    EXPECT_EQ(clicks, 0);
    gate.pointerHitTesting = true;
    t.Frame();
    EXPECT_TRUE(t.Click(t.Centre(t.ok)));
    EXPECT_EQ(clicks, 1);
}

TEST(UiInput, AListenerMayRemoveItsOwnPanel) {
    Ui t;
    Panel* dialog = t.dialog;
    // This takes away the parent of the very button whose click is still being handled, so the
    // controller cannot count on the button being there once the listener returns.
    t.ok->AddListener([&] { t.canvas->root.Remove(*dialog); });
    t.Frame();
    EXPECT_TRUE(t.Click(t.Centre(t.ok)));
    // No frame has run since the click, so the controller must have dropped the removed panel from
    // its layout by itself.
    EXPECT_EQ(t.ui.layout().FindByName("Dialog"), nullptr);
    // The next press finds nothing stale.
    EXPECT_FALSE(t.Click({640, 360}));
}

TEST(UiInput, ToggleSliderDropdownAndTextInputAnswerThePointerAndKeys) {
    Ui t;
    t.dialog->flow = Flow::Column;
    t.dialog->padding = 16;
    t.ok->shown = false;
    Toggle& toggle = t.dialog->Add<Toggle>("Toggle");
    toggle.label = "Уведомления";
    Slider& slider = t.dialog->Add<Slider>("Slider");
    slider.label = "Музыка";
    Dropdown& drop = t.dialog->Add<Dropdown>("Drop");
    drop.label = "Время";
    drop.options = {"Утро", "День", "Вечер"};
    TextInput& input = t.dialog->Add<TextInput>("Name");
    // The limit counts characters and not bytes: "Ёжик" is 4 characters but 8 bytes in UTF-8, and
    // has to fit.
    input.characterLimit = 5;
    int fieldClicks = 0;
    t.Frame();

    EXPECT_TRUE(t.Click(t.Centre(&toggle)));
    EXPECT_TRUE(toggle.isOn);

    // The knob follows a drag along the track; the label keeps its room.
    const PlacedWidget* sp = t.ui.layout().Find(&slider);
    const ControlParts parts = PartsOf(*sp, t.metrics);
    EXPECT_TRUE(parts.label.Intersect(parts.body).Empty());
    const float y = parts.body.y + parts.body.h / 2;
    // The press alone already sets the value from its place on the track; the drag then goes on
    // from there.
    EXPECT_TRUE(t.Press({parts.body.x, y}));
    EXPECT_FLOAT_EQ(slider.value, 0);
    t.ui.PointerMove({parts.body.Right(), y});
    EXPECT_FLOAT_EQ(slider.value, 1);
    t.Release({parts.body.Right(), y});

    // The list opens over everything; an option sets the value.
    EXPECT_TRUE(t.Click(t.Centre(&drop)));
    // The options become widgets only at the next layout, so they cannot be found before this
    // frame. Their names count from 0, which makes Option2 the third entry.
    t.Frame();
    ASSERT_EQ(t.ui.openDropdown(), &drop);
    const PlacedWidget* evening = t.ui.layout().FindByName("Option2");
    ASSERT_NE(evening, nullptr);
    EXPECT_TRUE(t.Click({evening->rect.x + 4, evening->rect.y + 4}));
    EXPECT_EQ(drop.value, 2);
    EXPECT_EQ(t.ui.openDropdown(), nullptr);
    // A press outside an open list only closes it, even over the field.
    EXPECT_TRUE(t.Click(t.Centre(&drop)));
    t.Frame();
    // (100, 400) is over the field, so the counter would go up if the press that closes the list
    // were passed on.
    if (!t.Click({100, 400})) ++fieldClicks;
    EXPECT_EQ(fieldClicks, 0);
    EXPECT_EQ(t.ui.openDropdown(), nullptr);
    EXPECT_EQ(drop.value, 2);

    // Typing goes to the focused input, within its limit, and keeps the
    // game's keys away.
    t.Frame();
    EXPECT_TRUE(t.Click(t.Centre(&input)));
    EXPECT_TRUE(t.ui.WantsKeyboard());
    EXPECT_TRUE(t.ui.TextTyped("Ёжик"));
    // Four characters are in and the limit is five, so only the first of these two letters is
    // added. The call still returns true, which keeps the rest from reaching the game.
    EXPECT_TRUE(t.ui.TextTyped("ик"));
    EXPECT_EQ(input.text, "Ёжики");
    EXPECT_TRUE(t.ui.KeyDown(UiKey::Backspace));
    // One key press removes a whole character, here two bytes.
    EXPECT_EQ(input.text, "Ёжик");
    // Enter ends the editing and tells the input's listeners; Escape and
    // Tab only let the keyboard go.
    std::vector<std::string> ended;
    input.onEndEdit.push_back([&](const std::string& text) { ended.push_back(text); });
    EXPECT_TRUE(t.ui.KeyDown(UiKey::Enter));
    EXPECT_EQ(ended, std::vector<std::string>{"Ёжик"});
    EXPECT_FALSE(t.ui.WantsKeyboard());
    // The game may hand the keyboard to an input itself.
    input.focusRequested = true;
    t.Frame();
    EXPECT_TRUE(t.ui.WantsKeyboard());
    // The request is used up by the frame that grants it; left set, it would take the keyboard
    // back after Escape.
    EXPECT_FALSE(input.focusRequested);
    EXPECT_TRUE(t.ui.KeyDown(UiKey::Escape));
    EXPECT_FALSE(t.ui.TextTyped("x"));
}

TEST(UiInput, AHintShowsInACardAfterThePointerRestsAndNeverTakesThePointer) {
    Ui t;
    t.ok->hint = "Закрыть окно";
    t.Frame();
    const Vec2 at = t.Centre(t.ok);
    t.ui.PointerMove(at);
    t.Frame();
    EXPECT_EQ(t.ui.layout().FindByName("HoverCard"), nullptr);
    // 40 frames are about 0.67 seconds of the test's own clock, enough for the card to appear,
    // while the single frame above was not.
    for (int i = 0; i < 40; ++i) t.Frame();
    const PlacedWidget* card = t.ui.layout().FindByName("HoverCard");
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->takesPointer);
    // The card must not come between the pointer and the button, or it would end the very hover
    // that opened it.
    EXPECT_EQ(t.ui.layout().At(at)->widget, t.ok);
    const PlacedWidget* text = t.ui.layout().FindByName("HintText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(static_cast<const Text*>(text->widget)->text, "Закрыть окно");
    t.ui.PointerMove({200, 400});
    t.Frame();
    EXPECT_EQ(t.ui.layout().FindByName("HoverCard"), nullptr);
}

TEST(UiInput, APanelOverAHintedButtonHidesItsHint) {
    Ui t;
    t.ok->hint = "Закрыть окно";
    // Added after the dialog and larger than it, so it lies in front of the button. The Sheet
    // style makes it a surface that takes the pointer.
    Panel& cover = t.canvas->root.Add<Panel>("Cover");
    cover.style = Panel::Style::Sheet;
    cover.anchor = Anchor::Center;
    cover.size = {700, 500};
    t.Frame();
    const Vec2 at = t.Centre(t.ok);
    t.ui.PointerMove(at);
    // One full second, longer than the wait that brings up the card in the test above, so a
    // missing card cannot be put down to waiting too briefly.
    for (int i = 0; i < 60; ++i) t.Frame();
    EXPECT_EQ(t.ui.layout().At(at)->widget, &cover);
    EXPECT_EQ(t.ui.layout().FindByName("HoverCard"), nullptr);
}

}  // namespace
}  // namespace sotka
