#pragma once
// The interface's input: lays out the engine's canvases each frame and turns
// plain pointer, wheel, key and text events into the widgets' own calls
// (Button::Click, Toggle::SetIsOn, Slider::SetValue, Dropdown::SetValue,
// TextInput::SetText). Each event answers whether the interface took it; a
// taken event must not reach the game, so a click on a panel never hoes the
// cell under it, and a press that began on a button keeps its release.
//
// The controller also owns two overlays drawn over every canvas: the open
// drop-down's list and the hover card that shows a widget's `hint`.
//
// Lifetimes: widget pointers kept between events (the pressed widget, the
// focused input, the open drop-down) are checked against a fresh layout
// before every use, so a listener may remove or rebuild widgets freely.

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "platform/WidgetLayout.h"

namespace sotka {

enum class UiKey { Backspace, Enter, Escape, Tab };

// Where the parts of a control are drawn and hit: its side label and its
// body (a slider's track, a drop-down's box, a toggle's switch).
struct ControlParts {
    Rect label;
    Rect body;
};
ControlParts PartsOf(const PlacedWidget& placed, const ITextMetrics& metrics);

class UiController {
public:
    explicit UiController(const ITextMetrics& metrics);

    // Lays the interface out for this frame; call after the game's update
    // and before painting. `now` is the frame clock in seconds.
    void Layout(Engine& engine, Vec2 window, float scale, double now);
    const UiLayout& layout();

    bool PointerMove(Vec2 p);
    bool PointerButton(PointerButton button, bool down, Vec2 p);
    bool Wheel(float delta);
    bool KeyDown(UiKey key);
    bool TextTyped(std::string_view utf8);

    // Whether a text input has the keyboard: the game's keys wait then.
    bool WantsKeyboard() const;
    bool PointerOverUi() const;

    // For painting.
    const Widget* hovered() const { return hovered_; }
    const Widget* pressed() const { return pressed_; }
    const TextInput* focused() const { return focused_; }
    const Dropdown* openDropdown() const { return open_; }
    Vec2 pointer() const { return pointer_; }

    // How long the pointer rests on a widget before its hint shows.
    double hintDelay = 0.45;

private:
    void Relayout();
    bool Alive(const Widget* w);
    void Activate(Widget& w, Vec2 p);
    void CloseDropdown();
    void OpenDropdown(Dropdown& d, const PlacedWidget& placed);
    void SetSliderFrom(Slider& s, const PlacedWidget& placed, float x);
    void UpdateHover();
    void RebuildOverlays();

    const ITextMetrics& metrics_;
    Engine* engine_ = nullptr;
    Vec2 window_{};
    float scale_ = 1;
    double now_ = 0;
    UiLayout layout_;
    bool stale_ = true;

    Vec2 pointer_{-1, -1};
    Widget* hovered_ = nullptr;
    double hoverSince_ = 0;
    Widget* pressed_ = nullptr;
    std::array<bool, 3> pressOnUi_{};
    Slider* dragging_ = nullptr;
    TextInput* focused_ = nullptr;
    Dropdown* open_ = nullptr;

    // The overlays: the open drop-down's list and the hover card.
    Panel popup_{"DropdownList"};
    Panel card_{"HoverCard"};
    Text* cardText_ = nullptr;
    std::string cardFor_;
};

}  // namespace sotka
