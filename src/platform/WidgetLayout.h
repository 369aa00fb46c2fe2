#pragma once
// The widget layout: turns the shown widget trees of a scene's canvases and
// the window's size into placed rectangles, in window pixels and in the
// order they are painted. Every decision about where a widget goes is made
// here, so the headless tests, the scenario runner and the desktop painter
// all see the same places; the painter only draws what it is handed.
//
// The result holds raw widget pointers: it is valid until the next change
// of a widget tree (a listener that rebuilds a panel invalidates it), and is
// made again every frame.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/Widgets.h"

namespace sotka {

class Engine;

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    float Right() const { return x + w; }
    float Bottom() const { return y + h; }
    bool Contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
    bool Empty() const { return w <= 0 || h <= 0; }
    Rect Intersect(const Rect& o) const;
    Rect Union(const Rect& o) const;
    bool operator==(const Rect&) const = default;
};

// Text sizes come from the backend's fonts; the headless one is an even
// approximation, so layouts in tests do not depend on a font file.
class ITextMetrics {
public:
    virtual ~ITextMetrics() = default;
    // The extent of `text` (colour markup removed) at `px` pixels, wrapped
    // at `wrap` pixels when it is positive.
    virtual Vec2 Measure(std::string_view text, float px, float wrap) const = 0;
};

class ApproxTextMetrics final : public ITextMetrics {
public:
    Vec2 Measure(std::string_view text, float px, float wrap) const override;
};

// The smallest text the layout draws at 100 %.
inline constexpr float kMinFontPx = 12;
// The canvas the screens are designed for; other windows scale it.
inline constexpr Vec2 kDesignCanvas{1280, 720};

// A UI scale that fits the design canvas into the window, in steps of
// 5 %, within 75–200 %; `percent` above 0 is the player's own choice.
float FitUiScale(Vec2 window, int percent = 0);

struct PlacedWidget {
    Widget* widget = nullptr;
    Rect rect;            // where the widget is, in window pixels
    Rect clip;            // what of it may show (its surfaces' bounds)
    int depth = 0;        // in its tree; canvas roots are 0
    int canvasOrder = 0;  // the canvas's sortingOrder
    bool takesPointer = false;
    float fontPx = 0;       // text size, scaled (texts and labels)
    bool disabled = false;  // a control that is not usable, or inside a hidden-for-input canvas
};

struct UiLayout {
    Vec2 window{};
    float scale = 1;
    std::vector<PlacedWidget> items;  // paint order: back to front
    // The room the edge bars leave; the field is fitted into it.
    Rect fieldRoom;

    // The front-most widget under `p` that takes the pointer, or null.
    const PlacedWidget* At(Vec2 p) const;
    const PlacedWidget* Find(const Widget* w) const;
    const PlacedWidget* FindByName(std::string_view name) const;
};

// Every shown Canvas of the engine's persistent and active scenes, lowest
// sortingOrder first.
std::vector<Canvas*> CollectCanvases(Engine& engine);

UiLayout LayoutCanvases(const std::vector<Canvas*>& canvases, Vec2 window, float scale, const ITextMetrics& metrics);

// What a widget measures when its size says "fit", in unscaled pixels.
Vec2 FitSize(const Widget& w, const ITextMetrics& metrics, float scale);

}  // namespace sotka
