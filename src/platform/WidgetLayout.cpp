/*
 * Turns the widget trees of the canvases into a flat list of pixel rectangles. CollectCanvases()
 * gathers the canvases in sorting order, and LayoutCanvases() anchors their top-level widgets to
 * the window and hands each to Walker, whose Place() and PlaceChildren() call each other down the
 * tree. Sizes a widget leaves open come from FitSize(), which works in unscaled pixels, while
 * Walker works in scaled ones. Parents enter the list before their children and lower canvases
 * before higher ones, and UiLayout::At() relies on this order when it searches from the back.
 */
#include "platform/WidgetLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/Scene.h"
#include "platform/TextMarkup.h"

namespace sotka {

// Rectangles that only touch count as apart. The result then has zero size but keeps the computed
// corner: {0, 0, 10, 10} with {20, 0, 5, 5} gives {20, 0, 0, 0}.
Rect Rect::Intersect(const Rect& o) const {
    const float l = std::max(x, o.x), t = std::max(y, o.y);
    const float r = std::min(Right(), o.Right()), b = std::min(Bottom(), o.Bottom());
    return r > l && b > t ? Rect{l, t, r - l, b - t} : Rect{l, t, 0, 0};
}

// An empty side is ignored, so a default rectangle does not stretch the result to the origin.
Rect Rect::Union(const Rect& o) const {
    if (Empty()) return o;
    if (o.Empty()) return *this;
    const float l = std::min(x, o.x), t = std::min(y, o.y);
    return {l, t, std::max(Right(), o.Right()) - l, std::max(Bottom(), o.Bottom()) - t};
}

namespace {

// Code points, not bytes: Cyrillic takes two bytes a letter.
float CountGlyphs(std::string_view s) {
    float n = 0;
    // UTF-8 continuation bytes have the top bits 10 and are skipped, so four Cyrillic letters in
    // eight bytes count as 4.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

Vec2 ApproxTextMetrics::Measure(std::string_view text, float px, float wrap) const {
    const std::string plain = StripColourMarkup(text);
    if (plain.empty()) return {0, 0};
    const float advance = px * 0.55f;
    const float lineHeight = std::round(px * 1.25f);
    float widest = 0;
    float lines = 0;
    std::size_t start = 0;
    // The comparison includes the end, so a text that closes with a newline counts one more, empty
    // line. The loop ends because start then becomes size + 1.
    while (start <= plain.size()) {
        std::size_t end = plain.find('\n', start);
        if (end == std::string::npos) end = plain.size();
        float w = CountGlyphs(std::string_view(plain).substr(start, end - start)) * advance;
        float rows = 1;
        if (wrap > 0 && w > wrap) {
            rows = std::ceil(w / wrap);
            w = wrap;
        }
        widest = std::max(widest, w);
        lines += rows;
        start = end + 1;
    }
    return {std::ceil(widest), lines * lineHeight};
}

float FitUiScale(Vec2 window, int percent) {
    if (percent > 0) return std::clamp(static_cast<float>(percent), 75.0f, 200.0f) / 100.0f;
    const float fit = std::min(window.x / kDesignCanvas.x, window.y / kDesignCanvas.y);
    // Whole steps of 5 %, rounded down so the design canvas always fits.
    const float stepped = std::floor(fit * 20.0f + 1e-4f) / 20.0f;
    return std::clamp(stepped, 0.75f, 2.0f);
}

namespace {

// These kinds take the pointer, get the fixed 18 px font and fill the width of a column.
bool IsControl(Widget::Kind k) {
    using K = Widget::Kind;
    return k == K::Button || k == K::Toggle || k == K::Slider || k == K::Dropdown || k == K::TextInput;
}

// A surface is a panel with something to see. It takes the pointer and clips its children; a clear
// panel without a background does neither.
bool IsSurface(const Widget& w) {
    if (w.kind() != Widget::Kind::Panel) return false;
    const auto& p = static_cast<const Panel&>(w);
    return p.style != Panel::Style::Clear || !p.background.empty();
}

float FontOf(float fontSize) { return std::max(fontSize, kMinFontPx); }

bool Usable(const Widget& w) {
    switch (w.kind()) {
        case Widget::Kind::Button:
            return static_cast<const Button&>(w).interactable;
        case Widget::Kind::Toggle:
            return static_cast<const Toggle&>(w).interactable;
        case Widget::Kind::Slider: {
            const auto& s = static_cast<const Slider&>(w);
            // A slider without a range counts as disabled, since no position on it could change
            // the value.
            return s.interactable && s.maxValue > s.minValue;
        }
        case Widget::Kind::Dropdown:
            return static_cast<const Dropdown&>(w).interactable;
        case Widget::Kind::TextInput:
            return static_cast<const TextInput&>(w).interactable;
        default:
            return true;
    }
}

constexpr float kControlHeight = 40;
constexpr float kLabelGap = 12;

}  // namespace

// Returns the size the content asks for, in unscaled pixels. The widget's own size is left to the
// caller, except that a text with a set width wraps at it.
Vec2 FitSize(const Widget& w, const ITextMetrics& metrics, float scale) {
    // Text is measured at its scaled size and brought back to unscaled
    // pixels, so that rounding in the font does not clip a label.
    auto text = [&](std::string_view s, float fontSize, float wrap) {
        const Vec2 m = metrics.Measure(s, FontOf(fontSize) * scale, wrap * scale);
        return Vec2{m.x / scale, m.y / scale};
    };
    auto children = [&]() {
        const bool column = w.flow == Flow::Column, row = w.flow == Flow::Row;
        float mainSum = 0, cross = 0, extentX = 0, extentY = 0;
        int n = 0;
        for (const auto& c : w.children()) {
            if (!c->shown) continue;
            Vec2 s = c->size;
            // Zero means fit and a negative size depends on the parent's room, which is not known
            // yet, so both count with the child's own fitted size.
            if (s.x <= 0 || s.y <= 0) {
                const Vec2 f = FitSize(*c, metrics, scale);
                if (s.x <= 0) s.x = f.x;
                if (s.y <= 0) s.y = f.y;
            }
            if (column) {
                mainSum += s.y;
                cross = std::max(cross, s.x);
            } else if (row) {
                mainSum += s.x;
                cross = std::max(cross, s.y);
            } else {
                // Children placed from the top-left reach to their far edge;
                // others need at least their own size.
                const bool topLeft = c->anchor == Anchor::TopLeft;
                extentX = std::max(extentX, (topLeft ? std::max(0.0f, c->position.x) : 0.0f) + s.x);
                extentY = std::max(extentY, (topLeft ? std::max(0.0f, c->position.y) : 0.0f) + s.y);
            }
            ++n;
        }
        // Hidden children are not in n and so leave no gap. Three children 40 high in a column
        // with gap 8 and padding 10 need 120 + 16 + 20 = 156.
        const float gaps = n > 1 ? w.gap * static_cast<float>(n - 1) : 0;
        Vec2 out = column ? Vec2{cross, mainSum + gaps} : row ? Vec2{mainSum + gaps, cross} : Vec2{extentX, extentY};
        out.x += 2 * w.padding;
        out.y += 2 * w.padding;
        return out;
    };
    switch (w.kind()) {
        case Widget::Kind::Text: {
            const auto& t = static_cast<const Text&>(w);
            return text(t.text, t.fontSize, w.size.x > 0 ? w.size.x : 0);
        }
        case Widget::Kind::Image:
            return {48, 48};
        case Widget::Kind::Button: {
            const auto& b = static_cast<const Button&>(w);
            const Vec2 label = b.label.empty() ? Vec2{} : text(b.label, 18, 0);
            // A label 60 wide makes a plain button 92 by 44, and one with a sprite 132 by 52. The
            // minimum of 44 keeps a short label from making a tiny button.
            if (b.sprite.empty()) return {std::max(label.x + 32, 44.0f), 44};
            if (b.label.empty()) return {56, 56};
            return {label.x + 32 + 40, 52};
        }
        case Widget::Kind::Toggle:
            // The switch width and the gap have to agree with PartsOf() in UiController.cpp, or
            // the label would get less room than it was measured for.
            return {46 + kLabelGap + text(static_cast<const Toggle&>(w).label, 18, 0).x, 36};
        case Widget::Kind::Slider:
            return {text(static_cast<const Slider&>(w).label, 18, 0).x + kLabelGap + 240, kControlHeight};
        case Widget::Kind::Dropdown:
            return {text(static_cast<const Dropdown&>(w).label, 18, 0).x + kLabelGap + 240, kControlHeight};
        case Widget::Kind::TextInput:
            return {320, kControlHeight};
        case Widget::Kind::Grid: {
            const auto& g = static_cast<const Grid&>(w);
            const int columns = std::max(1, g.columns);
            const int n = static_cast<int>(
                std::count_if(w.children().begin(), w.children().end(), [](const auto& c) { return c->shown; }));
            // Rounds up: 7 shown children in 3 columns give (7 + 2) / 3 = 3 rows, and none give 0.
            const int rows = (n + columns - 1) / columns;
            return {g.cellSize.x * static_cast<float>(std::min(n, columns)) + 2 * w.padding,
                    g.cellSize.y * static_cast<float>(rows) + 2 * w.padding};
        }
        case Widget::Kind::Panel: {
            const auto& p = static_cast<const Panel&>(w);
            const bool any =
                std::any_of(w.children().begin(), w.children().end(), [](const auto& c) { return c->shown; });
            // Without this an empty panel that has only a background would shrink to its padding.
            if (!any && !p.background.empty()) return {64, 64};
            return children();
        }
        case Widget::Kind::Container:
            return children();
    }
    return {};
}

namespace {

struct Walker {
    const ITextMetrics& metrics;
    float scale;
    UiLayout& out;
    int canvasOrder = 0;

    // The scaled size of a widget inside a content box of `room` pixels.
    Vec2 SizeIn(const Widget& w, Vec2 room) const {
        Vec2 s{w.size.x * scale, w.size.y * scale};
        const bool fitX = w.size.x == 0, fitY = w.size.y == 0;
        // A negative size means the room less that amount: at scale 2, a size of -30 in a room of
        // 400 gives 340.
        if (w.size.x < 0) s.x = std::max(0.0f, room.x + w.size.x * scale);
        if (w.size.y < 0) s.y = std::max(0.0f, room.y + w.size.y * scale);
        if (fitX || fitY) {
            // A wrapped text fits its height to the width it was given.
            const Vec2 f = FitSize(w, metrics, scale);
            if (fitX) s.x = f.x * scale;
            if (fitY) {
                // FitSize() wraps only at a positive width. Measuring again at the real pixel
                // width also gives the right height to a text whose width came from the room.
                if (w.kind() == Widget::Kind::Text && !fitX) {
                    const auto& t = static_cast<const Text&>(w);
                    s.y = metrics.Measure(t.text, FontOf(t.fontSize) * scale, s.x).y;
                } else {
                    s.y = f.y * scale;
                }
            }
        }
        return {std::round(s.x), std::round(s.y)};
    }

    // The share of the free space that lies before the widget. A child 100 wide in a room of 400
    // starts at 0, 150 or 300 for factors 0, 0.5 and 1.
    static Vec2 AnchorFactor(Anchor a) {
        switch (a) {
            case Anchor::TopLeft:
                return {0, 0};
            case Anchor::Top:
                return {0.5f, 0};
            case Anchor::TopRight:
                return {1, 0};
            case Anchor::Left:
                return {0, 0.5f};
            case Anchor::Center:
                return {0.5f, 0.5f};
            case Anchor::Right:
                return {1, 0.5f};
            case Anchor::BottomLeft:
                return {0, 1};
            case Anchor::Bottom:
                return {0.5f, 1};
            case Anchor::BottomRight:
                return {1, 1};
        }
        return {0, 0};
    }

    void Place(Widget& w, Rect rect, Rect clip, int depth, bool takesPointerAllowed, bool disabledAbove) {
        PlacedWidget p;
        p.widget = &w;
        p.rect = rect;
        p.depth = depth;
        p.canvasOrder = canvasOrder;
        const Widget::Kind k = w.kind();
        const bool usable = Usable(w);
        p.disabled = disabledAbove || !usable;
        // A disabled control still keeps the click off the field.
        p.takesPointer = takesPointerAllowed && (IsControl(k) || IsSurface(w));
        if (k == Widget::Kind::Text) p.fontPx = FontOf(static_cast<const Text&>(w).fontSize) * scale;
        // PartsOf() divides this by 18 to get the scale back, so the two numbers have to change
        // together.
        if (IsControl(k)) p.fontPx = 18 * scale;
        // A surface clips what it holds, so a long list never spills out of
        // its sheet; its own frame may reach a little beyond.
        p.clip = clip;
        // Added before the children are placed, so that a child lies after its parent in the list
        // and At() meets it first.
        out.items.push_back(p);
        const Rect inner = IsSurface(w) ? clip.Intersect(rect) : clip;
        // Only a control hands its disabled state on to its children.
        PlaceChildren(w, rect, inner, depth + 1, takesPointerAllowed, p.disabled && IsControl(k));
    }

    void PlaceChildren(Widget& w, Rect rect, Rect clip, int depth, bool pointer, bool disabled) {
        const float pad = w.padding * scale;
        const Rect content{rect.x + pad, rect.y + pad, std::max(0.0f, rect.w - 2 * pad),
                           std::max(0.0f, rect.h - 2 * pad)};
        const float gap = std::round(w.gap * scale);
        if (w.kind() == Widget::Kind::Grid) {
            const auto& g = static_cast<const Grid&>(w);
            const int columns = std::max(1, g.columns);
            const Vec2 cell{std::round(g.cellSize.x * scale), std::round(g.cellSize.y * scale)};
            const float cellGap = std::round(4 * scale);
            int i = 0;
            for (const auto& c : w.children()) {
                if (!c->shown) continue;
                Vec2 s = SizeIn(*c, cell);
                if (c->size.x == 0) s.x = cell.x - cellGap;
                if (c->size.y == 0) s.y = cell.y - cellGap;
                // Only shown children advance i, so a hidden one leaves no hole. With 3 columns, i
                // = 4 lands in column 1 of row 1, counted from 0.
                const Rect r{content.x + cell.x * static_cast<float>(i % columns) + std::round(c->position.x * scale),
                             content.y + cell.y * static_cast<float>(i / columns) + std::round(c->position.y * scale),
                             s.x, s.y};
                Place(*c, r, clip, depth, pointer, disabled);
                ++i;
            }
            return;
        }
        if (w.flow == Flow::Column || w.flow == Flow::Row) {
            const bool column = w.flow == Flow::Column;
            float at = column ? content.y : content.x;
            for (const auto& c : w.children()) {
                if (!c->shown) continue;
                // The room is the whole content box, not what earlier children left, so a negative
                // size is taken from the full box.
                Vec2 s = SizeIn(*c, {content.w, content.h});
                // Controls of a column share its width.
                if (column && c->size.x == 0 && IsControl(c->kind())) s.x = content.w;
                // In a flow the anchor works only across the direction of the flow, and the
                // child's position is not used.
                const Vec2 f = AnchorFactor(c->anchor);
                Rect r;
                if (column)
                    r = {std::round(content.x + (content.w - s.x) * f.x), at, s.x, s.y};
                else
                    r = {at, std::round(content.y + (content.h - s.y) * f.y), s.x, s.y};
                Place(*c, r, clip, depth, pointer, disabled);
                at += (column ? s.y : s.x) + gap;
            }
            return;
        }
        for (const auto& c : w.children()) {
            if (!c->shown) continue;
            const Vec2 s = SizeIn(*c, {content.w, content.h});
            const Vec2 f = AnchorFactor(c->anchor);
            // The position shifts the widget from its anchored place. With a right anchor, a child
            // 100 wide in a box of 400 and an x of -10 starts at 290 at scale 1.
            const Rect r{std::round(content.x + (content.w - s.x) * f.x + c->position.x * scale),
                         std::round(content.y + (content.h - s.y) * f.y + c->position.y * scale), s.x, s.y};
            Place(*c, r, clip, depth, pointer, disabled);
        }
    }
};

// A closed gate on the canvas's own object or on an ancestor turns the pointer off for the whole
// canvas, which is still laid out.
bool CanvasTakesPointer(const Canvas& canvas) {
    if (!canvas.pointerHitTesting) return false;
    for (const SceneObject* o = &canvas.gameObject(); o; o = o->parent())
        for (const auto& c : o->components())
            if (const auto* gate = dynamic_cast<const PointerHitGate*>(c.get()); gate && !gate->pointerHitTesting)
                return false;
    return true;
}

void CollectFrom(const SceneObject& o, std::vector<Canvas*>& out) {
    // A hidden object hides its whole subtree, whereas a disabled canvas is only left out itself
    // and its child objects are still searched.
    if (!o.shownSelf()) return;
    for (const auto& c : o.components())
        if (auto* canvas = dynamic_cast<Canvas*>(c.get()); canvas && canvas->enabled) out.push_back(canvas);
    for (const auto& child : o.children()) CollectFrom(*child, out);
}

// Keeps a top-level widget inside the window: a panel placed for a larger
// window slides in rather than losing its far side.
Rect KeepInside(Rect r, Vec2 window) {
    // A panel 400 wide at x 1000 in a window of 1280 moves to 880. As max() comes last, a panel
    // wider than the window starts at 0 and overruns the far side.
    r.x = std::max(0.0f, std::min(r.x, window.x - r.w));
    r.y = std::max(0.0f, std::min(r.y, window.y - r.h));
    return r;
}

}  // namespace

std::vector<Canvas*> CollectCanvases(Engine& engine) {
    std::vector<Canvas*> out;
    for (const auto& o : engine.persistentScene().roots()) CollectFrom(*o, out);
    if (Scene* active = engine.activeScene())
        for (const auto& o : active->roots()) CollectFrom(*o, out);
    // The sort has to be stable: among equal orders the active scene's canvases stay after the
    // persistent ones and so win the pointer.
    std::stable_sort(out.begin(), out.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return out;
}

UiLayout LayoutCanvases(const std::vector<Canvas*>& canvases, Vec2 window, float scale, const ITextMetrics& metrics) {
    UiLayout layout;
    layout.window = window;
    layout.scale = scale;
    const Rect whole{0, 0, window.x, window.y};
    Walker walker{metrics, scale, layout};
    // Edge bars cut the field's room from the window.
    float top = 0, bottom = 0, left = 0, right = 0;
    // The root gets no entry of its own. Its children are anchored straight to the window, without
    // the root's flow or padding.
    auto placeRoot = [&](Widget& root, bool pointer) {
        if (!root.shown) return;
        for (const auto& c : root.children()) {
            if (!c->shown) continue;
            const Vec2 s = walker.SizeIn(*c, window);
            const Vec2 f = Walker::AnchorFactor(c->anchor);
            Rect r{std::round((window.x - s.x) * f.x + c->position.x * scale),
                   std::round((window.y - s.y) * f.y + c->position.y * scale), s.x, s.y};
            r = KeepInside(r, window);
            walker.Place(*c, r, whole, 1, pointer, false);
            if (c->reservesEdge) {
                // A bar along a corner belongs to the edge it runs along.
                const bool horizontal = r.w / window.x >= r.h / window.y;
                if (horizontal && f.y == 0)
                    top = std::max(top, r.Bottom());
                else if (horizontal && f.y == 1)
                    bottom = std::max(bottom, window.y - r.y);
                else if (!horizontal && f.x == 0)
                    left = std::max(left, r.Right());
                else if (!horizontal && f.x == 1)
                    right = std::max(right, window.x - r.x);
                else if (f.y == 0)
                    top = std::max(top, r.Bottom());
                else
                    bottom = std::max(bottom, window.y - r.y);
            }
        }
    };
    for (Canvas* canvas : canvases) {
        walker.canvasOrder = canvas->sortingOrder;
        placeRoot(canvas->root, CanvasTakesPointer(*canvas));
    }
    // Each edge holds the farthest reach of its bars, not their sum. A top of 48 and a left of 300
    // in a window of 1280 by 720 leave {300, 48, 980, 672}. The size stays at least 1 when bars
    // cover everything.
    layout.fieldRoom = {left, top, std::max(1.0f, window.x - left - right), std::max(1.0f, window.y - top - bottom)};
    return layout;
}

// Returns the frontmost match, and the part of a widget outside its clip cannot be hit. The
// pointer refers into items and lasts only as long as this layout.
const PlacedWidget* UiLayout::At(Vec2 p) const {
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (it->takesPointer && it->rect.Intersect(it->clip).Contains(p)) return &*it;
    return nullptr;
}

// Only addresses are compared, and UiController::Alive() depends on that when w may already be
// destroyed.
const PlacedWidget* UiLayout::Find(const Widget* w) const {
    for (const PlacedWidget& p : items)
        if (p.widget == w) return &p;
    return nullptr;
}

// Reads each widget's name, so the widgets must still exist. Of several with one name, the first
// placed is returned.
const PlacedWidget* UiLayout::FindByName(std::string_view name) const {
    for (const PlacedWidget& p : items)
        if (p.widget->name == name) return &p;
    return nullptr;
}

}  // namespace sotka
