/*
 * Draws the laid-out widgets with the SDL renderer and works out which areas of the screen need
 * drawing again. CollectDirty gives each widget a hash of its look from KeyOf and an area from
 * InkRect, and compares both with those of the previous call. Paint then goes through the layout
 * for one box and hands the widgets that touch it to PaintItem, which composes them from Box,
 * Label and Sprite. Whatever PaintItem reads to choose a look has to be part of KeyOf, or a change
 * of it stays invisible. Box shapes are baked into textures once and reused.
 */
#include "backend/sdl/UiPainter.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "backend/sdl/SpriteSource.h"

namespace sotka {

namespace {

// The farm palette, 0xRRGGBBAA: cream paper, soil browns, leaf greens.
constexpr std::uint32_t kInk = 0x3E2A1AFF;
constexpr std::uint32_t kInkFaded = 0x7A6C58FF;
constexpr std::uint32_t kCream = 0xF6ECD2FF;
constexpr std::uint32_t kCreamHover = 0xFCF6E4FF;
constexpr std::uint32_t kCreamInset = 0xEADBB8FF;
constexpr std::uint32_t kSoil = 0x8B5E3CFF;
constexpr std::uint32_t kSoilDark = 0x603E24FF;
// The alpha 0x5A is 90 of 255, about 35 %, so what lies under the shadow shows through.
constexpr std::uint32_t kShadow = 0x3220125A;
constexpr std::uint32_t kLeaf = 0x6A9A3AFF;
constexpr std::uint32_t kLeafLight = 0x7EB04AFF;
constexpr std::uint32_t kLeafDark = 0x507A28FF;
constexpr std::uint32_t kLeafEdge = 0x3A5C1EFF;
constexpr std::uint32_t kButtonText = 0xFFF9E8FF;
constexpr std::uint32_t kDisabled = 0xBEB49EFF;
constexpr std::uint32_t kDisabledEdge = 0x968C78FF;
constexpr std::uint32_t kDanger = 0xB23A2EFF;
constexpr std::uint32_t kDangerLight = 0xC8503FFF;
constexpr std::uint32_t kDangerDark = 0x8E2A20FF;
constexpr std::uint32_t kDangerEdge = 0x661C16FF;
// The cream colour at alpha 0xD2, 210 of 255, which lets about a fifth of the background through.
constexpr std::uint32_t kPlate = 0xF6ECD2D2;
constexpr std::uint32_t kGold = 0xE8A317FF;
constexpr std::uint32_t kFocus = 0x4F8A2BFF;

constexpr float kSheetMargin = 8;  // paper reaches this far past its rect

// Alpha is the lowest byte of 0xRRGGBBAA.
std::uint8_t A(std::uint32_t c) { return c & 0xFF; }

// A running 64-bit hash: each byte is xored in and the result multiplied, so the order of the
// fields matters as well as their values.
struct Fnv {
    std::uint64_t h = 1469598103934665603ull;
    void Bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    // Hashes the bytes of the object itself, so it suits numbers, flags and enums; a string has to
    // go through S, since its own bytes may hold a pointer instead of the text.
    template <class T>
    void V(const T& v) {
        Bytes(&v, sizeof v);
    }
    // The length goes in first, so that "ab" followed by "c" differs from "a" followed by "bc".
    void S(const std::string& s) {
        V(s.size());
        Bytes(s.data(), s.size());
    }
};

// Rounds outwards so that no partly covered pixel is lost: x 10.4 with width 5.2 ends at 15.6 and
// becomes pixels 10 to 16, a width of 6.
SDL_Rect ToSdl(const Rect& r) {
    const int x0 = static_cast<int>(std::floor(r.x)), y0 = static_cast<int>(std::floor(r.y));
    const int x1 = static_cast<int>(std::ceil(r.Right())), y1 = static_cast<int>(std::ceil(r.Bottom()));
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// Takes d off each side. A rectangle too small for that ends with size 0 instead of a negative
// one: 10 wide with d 6 gives 0.
Rect Inset(const Rect& r, float d) {
    return {r.x + d, r.y + d, std::max(0.0f, r.w - 2 * d), std::max(0.0f, r.h - 2 * d)};
}

// A panel with a background picture does not count, because PaintItem then draws only the picture
// inside the rect, with no paper margin or shadow.
bool IsSheet(const Widget& w) {
    return w.kind() == Widget::Kind::Panel && static_cast<const Panel&>(w).style == Panel::Style::Sheet &&
           static_cast<const Panel&>(w).background.empty();
}

// One bullet for each code point: UTF-8 continuation bytes have the form 10xxxxxx and are skipped,
// so a Cyrillic letter of two bytes gives one bullet, not two.
std::string Masked(const TextInput& t) {
    std::string out;
    for (unsigned char c : t.text)
        if ((c & 0xC0) != 0x80) out += "•";
    return out;
}

}  // namespace

UiPainter::UiPainter(SDL_Renderer* renderer, TextCache& text, SpriteSource& sprites)
    : renderer_(renderer), text_(text), sprites_(sprites) {}

// The textures belong to the renderer, and SDL frees them with it, so the painter has to go first.
UiPainter::~UiPainter() {
    for (auto& [k, b] : baked_)
        if (b.texture) SDL_DestroyTexture(b.texture);
}

// The area a widget may touch, larger than its rect and cut to its clip. Paint clips to this same
// area and CollectDirty reports it, so what is drawn and what is later repainted agree. Drawing
// that reaches further out needs a larger growth here, or it is cut off.
Rect UiPainter::InkRect(const PlacedWidget& p) {
    const Widget& w = *p.widget;
    float grow = 0;
    if (IsSheet(w))
        grow = kSheetMargin + 6;  // paper margin and shadow
    else if (w.kind() == Widget::Kind::Button)
        grow = 5;  // the lip and the selection frame
    else
        grow = 2;  // antialiased edges and glyph overhang
    const Rect r{p.rect.x - grow, p.rect.y - grow, p.rect.w + 2 * grow, p.rect.h + 2 * grow};
    return r.Intersect(p.clip);
}

// Two equal keys mean that the widget looks the same and need not be drawn again. The fields
// common to all kinds come first, then those of the particular kind.
std::uint64_t UiPainter::KeyOf(const PlacedWidget& p, const UiController& ui) const {
    const Widget& w = *p.widget;
    Fnv k;
    k.V(w.kind());
    k.V(p.rect.x), k.V(p.rect.y), k.V(p.rect.w), k.V(p.rect.h);
    k.V(p.clip.x), k.V(p.clip.y), k.V(p.clip.w), k.V(p.clip.h);
    k.V(p.disabled), k.V(p.fontPx), k.V(p.depth);
    // Only controls look different under the pointer; a sheet that the
    // pointer crosses must not be drawn again for it.
    const Widget::Kind kind = w.kind();
    if (kind == Widget::Kind::Button || kind == Widget::Kind::Toggle || kind == Widget::Kind::Slider ||
        kind == Widget::Kind::Dropdown || kind == Widget::Kind::TextInput) {
        const bool hovered = ui.hovered() == &w, pressed = ui.pressed() == &w;
        k.V(hovered), k.V(pressed);
    }
    switch (w.kind()) {
        case Widget::Kind::Panel: {
            const auto& panel = static_cast<const Panel&>(w);
            k.V(panel.style), k.S(panel.background);
            break;
        }
        case Widget::Kind::Text: {
            const auto& t = static_cast<const Text&>(w);
            // The widget's own width is included because PaintItem wraps the text only when it is
            // above 0.
            k.S(t.text), k.V(t.align), k.V(w.size.x);
            break;
        }
        case Widget::Kind::Image: {
            const auto& i = static_cast<const Image&>(w);
            k.S(i.sprite), k.V(i.color), k.V(i.rotation);
            break;
        }
        case Widget::Kind::Button: {
            const auto& b = static_cast<const Button&>(w);
            k.S(b.label), k.S(b.sprite), k.V(b.style), k.V(b.selected), k.S(b.badge), k.V(b.interactable);
            break;
        }
        case Widget::Kind::Toggle: {
            const auto& t = static_cast<const Toggle&>(w);
            k.S(t.label), k.V(t.isOn);
            break;
        }
        case Widget::Kind::Slider: {
            const auto& s = static_cast<const Slider&>(w);
            k.S(s.label), k.V(s.value), k.V(s.minValue), k.V(s.maxValue);
            break;
        }
        case Widget::Kind::Dropdown: {
            const auto& d = static_cast<const Dropdown&>(w);
            k.S(d.label), k.V(d.value), k.V(ui.openDropdown() == &d);
            // The text of the chosen option counts as well as its index, since the list may change
            // while the index stays. An index outside the list adds nothing, just as PaintItem
            // then draws no option.
            if (d.value >= 0 && d.value < static_cast<int>(d.options.size()))
                k.S(d.options[static_cast<std::size_t>(d.value)]);
            break;
        }
        case Widget::Kind::TextInput: {
            const auto& t = static_cast<const TextInput&>(w);
            k.S(t.text), k.S(t.placeholder), k.V(t.masked), k.V(ui.focused() == &t);
            break;
        }
        // These two draw nothing of their own, so the common fields are enough.
        case Widget::Kind::Grid:
        case Widget::Kind::Container:
            break;
    }
    return k.h;
}

// Appends to dirty without clearing or merging it. On the first call nothing is remembered, so
// every widget's area is reported. Each call replaces the remembered state, so the areas it
// reports must be painted: the next call will not mention them again.
void UiPainter::CollectDirty(const UiLayout& layout, const UiController& ui, std::vector<Rect>& dirty) {
    std::unordered_map<const Widget*, Seen> now;
    now.reserve(layout.items.size());
    for (const PlacedWidget& p : layout.items) {
        const Seen seen{InkRect(p), KeyOf(p, ui)};
        auto it = last_.find(p.widget);
        if (it == last_.end()) {
            dirty.push_back(seen.ink);
        } else if (it->second.key != seen.key || !(it->second.ink == seen.ink)) {
            // The old area is needed as well as the new one, because a widget that moved or shrank
            // leaves its former picture behind.
            dirty.push_back(it->second.ink);
            dirty.push_back(seen.ink);
        }
        // A widget listed twice (should not happen) keeps its first place.
        now.emplace(p.widget, seen);
    }
    // A widget that has gone can only be erased through its remembered area. The pointers in last_
    // serve as keys and are not followed here, so the widget itself may already be destroyed.
    for (const auto& [w, seen] : last_)
        if (!now.count(w)) dirty.push_back(seen.ink);
    last_ = std::move(now);
}

// Widgets are painted in layout order, so later ones cover earlier ones. A widget that touches the
// box is painted whole and the clip cuts it, which leaves the pixels outside the box as they were.
void UiPainter::Paint(const UiLayout& layout, const UiController& ui, const Rect& box) {
    for (const PlacedWidget& p : layout.items) {
        const Rect ink = InkRect(p);
        const Rect visible = ink.Intersect(box);
        if (visible.Empty()) continue;
        const SDL_Rect clip = ToSdl(visible);
        SDL_RenderSetClipRect(renderer_, &clip);
        PaintItem(p, ui);
    }
    // The clip is left at the whole box, not switched off, so drawing that follows stays inside it
    // until the caller sets another.
    const SDL_Rect whole = ToSdl(box);
    SDL_RenderSetClipRect(renderer_, &whole);
}

// Draws a rounded rectangle with an antialiased border. The shape is computed pixel by pixel once
// for each combination of size, radius, colours and border, then copied from its texture. Position
// and alpha are not in the key, as they are applied to the copy; a moving or fading box needs no
// new texture.
void UiPainter::Box(const Rect& r, float radius, std::uint32_t fill, std::uint32_t edge, float border, float alpha) {
    const int w = static_cast<int>(std::lround(r.w)), h = static_cast<int>(std::lround(r.h));
    if (w <= 0 || h <= 0) return;
    // The radius is limited to half the shorter side, so asking for 10 on a box 12 high gives 6
    // and fully round ends.
    const int rad = static_cast<int>(std::lround(std::min({radius, r.w / 2, r.h / 2})));
    // The border enters the key in quarter pixels: 1.5 becomes 6 and so does 1.6, so nearly equal
    // borders share a texture.
    const int bw = static_cast<int>(std::lround(border * 4));
    Fnv k;
    k.V(w), k.V(h), k.V(rad), k.V(fill), k.V(edge), k.V(bw);
    ++uses_;
    // This creates an empty entry for a new shape. If making the texture fails, the entry stays
    // empty and the next call tries again.
    Baked& b = baked_[k.h];
    b.lastUse = uses_;
    if (!b.texture) {
        // Evict the older half when many sizes have come and gone.
        if (baked_.size() > 400) {
            std::vector<std::uint64_t> drop;
            // What goes is each shape not used during the last 200 box draws: at use 1000, those
            // last used before 800. The entry being filled is left alone because b refers to it.
            // Keys are gathered first, since erasing inside this loop would break its iteration.
            for (auto& [key, e] : baked_)
                if (e.lastUse + 200 < uses_ && key != k.h) drop.push_back(key);
            for (std::uint64_t key : drop) {
                if (baked_[key].texture) SDL_DestroyTexture(baked_[key].texture);
                baked_.erase(key);
            }
        }
        // RGBA32 means the bytes lie in memory as R, G, B, A on any platform, which is the order
        // put writes them in.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        if (!s) return;
        auto* px = static_cast<std::uint8_t*>(s->pixels);
        const float fr = static_cast<float>(rad);
        auto put = [&](int x, int y, std::uint32_t col, float cover) {
            // Rows are pitch bytes apart, which can be more than four times the width.
            std::uint8_t* o = px + y * s->pitch + x * 4;
            o[0] = static_cast<std::uint8_t>(col >> 24);
            o[1] = static_cast<std::uint8_t>(col >> 16);
            o[2] = static_cast<std::uint8_t>(col >> 8);
            // Coverage scales only the alpha and leaves the colour alone, as SDL's normal blending
            // multiplies by alpha itself.
            o[3] = static_cast<std::uint8_t>(std::lround(static_cast<float>(col & 0xFF) * cover));
        };
        // Only the corners and a band along the edges need the distance;
        // the rest is the border colour or the fill.
        const int band = static_cast<int>(std::ceil(border)) + 2;
        // Pixels deeper than both the corner radius and the border band are plain fill. With
        // radius 10 and border 3 the band is 5 and the limit 10, so a 200 by 100 box skips the
        // distance work for its inner 180 by 80 pixels.
        const int edgeIn = std::max(rad, band);
        for (int y = 0; y < h; ++y) {
            const bool rowNearEdge = y < edgeIn || y >= h - edgeIn;
            for (int x = 0; x < w; ++x) {
                const bool colNearEdge = x < edgeIn || x >= w - edgeIn;
                if (!rowNearEdge && !colNearEdge) {
                    put(x, y, fill, 1);
                    continue;
                }
                // Distance outside the rounded rectangle (negative inside).
                const float cx = std::clamp(static_cast<float>(x) + 0.5f, fr, static_cast<float>(w) - fr);
                // The pixel centre is clamped into the rectangle shrunk by the radius; the offset
                // from that nearest point is what gives the round corners.
                const float cy = std::clamp(static_cast<float>(y) + 0.5f, fr, static_cast<float>(h) - fr);
                const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
                // The distance to the nearest side, used when the pixel lies within the shrunk
                // rectangle or the corners are square.
                const float edgeDist = std::min({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f,
                                                 static_cast<float>(w - x) - 0.5f, static_cast<float>(h - y) - 0.5f});
                const float d = (dx != 0 || dy != 0) && fr > 0 ? std::sqrt(dx * dx + dy * dy) - fr : -edgeDist;
                // A ramp one pixel wide: d of -0.5 gives full cover, 0 gives half and 0.5 gives
                // none. The outermost pixel of a straight side has its centre half a pixel inside
                // and so stays fully opaque.
                const float cover = std::clamp(0.5f - d, 0.0f, 1.0f);
                // The same ramp moved inwards by the border: with border 3 it is pure fill from d
                // -3.5 inwards and pure edge from -2.5 outwards. With border 0 the antialiased rim
                // still mixes in the edge colour, so flat shapes pass one colour for both.
                const float inner = std::clamp(0.5f - (d + border), 0.0f, 1.0f);  // inside the border
                std::uint32_t col = inner >= 1 ? fill : edge;
                if (inner > 0 && inner < 1) {
                    auto mix = [&](int shift) {
                        const float a = static_cast<float>((fill >> shift) & 0xFF),
                                    e = static_cast<float>((edge >> shift) & 0xFF);
                        // Blends one channel in place, alpha included: fill 200 and edge 100 at
                        // inner 0.25 give 125.
                        return static_cast<std::uint32_t>(std::lround(e + (a - e) * inner)) << shift;
                    };
                    col = mix(24) | mix(16) | mix(8) | mix(0);
                }
                put(x, y, col, cover);
            }
        }
        b.texture = SDL_CreateTextureFromSurface(renderer_, s);
        SDL_FreeSurface(s);
        if (b.texture) SDL_SetTextureBlendMode(b.texture, SDL_BLENDMODE_BLEND);
    }
    if (!b.texture) return;
    // Set before every copy, because the texture is shared and keeps the alpha of its previous
    // use.
    SDL_SetTextureAlphaMod(b.texture, static_cast<Uint8>(std::lround(255 * std::clamp(alpha, 0.0f, 1.0f))));
    // The target has exactly the baked size, so the copy is not scaled and the edges stay sharp.
    const SDL_Rect dst{static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)), w, h};
    SDL_RenderCopy(renderer_, b.texture, nullptr, &dst);
}

// Lays the text out and copies one texture for each coloured piece. With centre set, the block is
// centred vertically and each line horizontally; otherwise text starts at the top left of the box,
// and callers place the line themselves. The box does not cut the text: only the renderer's clip
// does.
void UiPainter::Label(const std::string& text, const Rect& box, float px, std::uint32_t ink, float alpha, bool centre,
                      float wrap) {
    if (text.empty()) return;
    const std::vector<TextCache::Line> lines = text_.LayOut(text, px, wrap);
    const float lh = text_.LineHeight(px);
    const float total = lh * static_cast<float>(lines.size());
    float y = centre ? std::round(box.y + (box.h - total) / 2) : box.y;
    for (const TextCache::Line& line : lines) {
        const float x0 = centre ? std::round(box.x + (box.w - line.width) / 2) : box.x;
        for (const TextCache::Piece& piece : line.pieces) {
            int w = 0, h = 0;
            const std::uint32_t colour = piece.rgba.value_or(ink);
            SDL_Texture* t = text_.Texture(piece.text, px, colour, &w, &h);
            if (!t) continue;
            // Text textures are opaque, so transparency is added here: the caller's alpha times
            // that of the markup colour, or of the ink where the piece has none.
            const float a = alpha * static_cast<float>(piece.rgba ? A(*piece.rgba) : A(ink)) / 255.0f;
            SDL_SetTextureAlphaMod(t, static_cast<Uint8>(std::lround(255 * std::clamp(a, 0.0f, 1.0f))));
            // Each piece is centred in the line height, since its texture may be lower or higher
            // than the line.
            const SDL_Rect dst{static_cast<int>(std::lround(x0 + piece.x)),
                               static_cast<int>(std::lround(y + (lh - static_cast<float>(h)) / 2)), w, h};
            SDL_RenderCopy(renderer_, t, nullptr, &dst);
        }
        y += lh;
    }
}

// Fits the whole picture into the box, enlarging it if needed, and centres it. A 100 by 50 picture
// in a 40 by 40 box gets scale 0.4, becomes 40 by 20 and sits 10 px down. A missing picture or an
// empty box draws nothing.
void UiPainter::Sprite(const std::string& sprite, const Rect& box, float alpha, float rotation, std::uint32_t tint) {
    if (sprite.empty() || box.Empty()) return;
    SDL_Texture* t = sprites_.Texture(sprite);
    if (!t) return;
    int tw = 0, th = 0;
    if (SDL_QueryTexture(t, nullptr, nullptr, &tw, &th) != 0 || tw <= 0 || th <= 0) return;
    // Pictures keep their proportions inside the box.
    const float scale = std::min(box.w / static_cast<float>(tw), box.h / static_cast<float>(th));
    const float w = static_cast<float>(tw) * scale, h = static_cast<float>(th) * scale;
    const SDL_Rect dst{static_cast<int>(std::lround(box.x + (box.w - w) / 2)),
                       static_cast<int>(std::lround(box.y + (box.h - h) / 2)), static_cast<int>(std::lround(w)),
                       static_cast<int>(std::lround(h))};
    SDL_SetTextureColorMod(t, static_cast<Uint8>(tint >> 24), static_cast<Uint8>(tint >> 16),
                           static_cast<Uint8>(tint >> 8));
    SDL_SetTextureAlphaMod(t, static_cast<Uint8>(std::lround(255 * std::clamp(alpha * A(tint) / 255.0f, 0.0f, 1.0f))));
    // SDL takes the angle in degrees, clockwise, and a null centre turns the picture about the
    // middle of dst. Turned corners may reach out of the box, where the clip cuts them.
    if (rotation != 0)
        SDL_RenderCopyEx(renderer_, t, nullptr, &dst, rotation, nullptr, SDL_FLIP_NONE);
    else
        SDL_RenderCopy(renderer_, t, nullptr, &dst);
    // Colour and alpha settings stay on a texture, so they are put back for the next user of the
    // same picture.
    SDL_SetTextureColorMod(t, 255, 255, 255);
    SDL_SetTextureAlphaMod(t, 255);
}

// Draws one widget in its current state, from back to front, under the clip Paint has set. Rects
// come from the layout; only the look is decided here.
void UiPainter::PaintItem(const PlacedWidget& p, const UiController& ui) {
    Widget& w = *p.widget;
    const Rect r = p.rect;
    // Lengths below are meant for an 18 px font and grow with it: at 27 px s is 1.5, so a 4 px gap
    // becomes 6. A widget without a font size uses 1.
    const float s = p.fontPx > 0 ? p.fontPx / 18.0f : 1.0f;  // the control's scale
    // A disabled widget shows neither hover nor press, even while the pointer is on it.
    const bool hovered = ui.hovered() == &w && !p.disabled;
    const bool pressed = ui.pressed() == &w && !p.disabled;
    switch (w.kind()) {
        case Widget::Kind::Container:
        case Widget::Kind::Grid:
            return;
        case Widget::Kind::Panel: {
            const auto& panel = static_cast<const Panel&>(w);
            if (!panel.background.empty()) {
                Sprite(panel.background, r, 1);
                return;
            }
            switch (panel.style) {
                case Panel::Style::Clear:
                    return;
                case Panel::Style::Sheet: {
                    const Rect paper{r.x - kSheetMargin, r.y - kSheetMargin, r.w + 2 * kSheetMargin,
                                     r.h + 2 * kSheetMargin};
                    // The shadow goes first so that the paper covers it. It reaches 8 + 5 = 13 px
                    // below the rect, within the 14 that InkRect allows for a sheet.
                    Box({paper.x + 3, paper.y + 5, paper.w, paper.h}, 12, kShadow, kShadow, 0);
                    Box(paper, 10, kCream, kSoil, 3);
                    return;
                }
                case Panel::Style::Inset:
                    // The soil colour with its alpha replaced by 0x80, about half, for a softer
                    // edge.
                    Box(r, 6, kCreamInset, (kSoil & 0xFFFFFF00) | 0x80, 1.5f);
                    return;
                case Panel::Style::Plate:
                    Box(r, 8, kPlate, kPlate, 0);
                    return;
            }
            return;
        }
        case Widget::Kind::Text: {
            const auto& t = static_cast<const Text&>(w);
            // Without a width of its own the text breaks only at newlines, as LayOut takes a wrap
            // of 0 to mean no limit.
            const bool wraps = w.size.x > 0;
            if (t.align == Text::Align::Left) {
                Label(t.text, r, p.fontPx, kInk, 1, false, wraps ? r.w : 0);
            } else {
                // Centred and right-aligned texts place each line in the box.
                const auto lines = text_.LayOut(t.text, p.fontPx, wraps ? r.w : 0);
                const float lh = text_.LineHeight(p.fontPx);
                float y = r.y;
                for (const auto& line : lines) {
                    // Each line is placed by its own width: centred in the rect, or ending at its
                    // right side.
                    const float x0 = t.align == Text::Align::Center ? std::round(r.x + (r.w - line.width) / 2)
                                                                    : std::round(r.Right() - line.width);
                    for (const auto& piece : line.pieces) {
                        int tw = 0, th = 0;
                        SDL_Texture* tex = text_.Texture(piece.text, p.fontPx, piece.rgba.value_or(kInk), &tw, &th);
                        if (!tex) continue;
                        SDL_SetTextureAlphaMod(tex, piece.rgba ? A(*piece.rgba) : 255);
                        const SDL_Rect dst{static_cast<int>(x0 + piece.x), static_cast<int>(y + (lh - th) / 2), tw, th};
                        SDL_RenderCopy(renderer_, tex, nullptr, &dst);
                    }
                    y += lh;
                }
            }
            return;
        }
        case Widget::Kind::Image: {
            const auto& i = static_cast<const Image&>(w);
            // Turns a channel from 0..1 into 0..255, so 0.5 gives 128. Values outside are clamped
            // first, because an overflow would spill into the neighbouring channel when they are
            // packed.
            const auto channel = [](float v) {
                return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
            };
            const std::uint32_t tint = (channel(i.color.r) << 24) | (channel(i.color.g) << 16) |
                                       (channel(i.color.b) << 8) | channel(i.color.a);
            Sprite(i.sprite, r, 1, i.rotation, tint);
            return;
        }
        case Widget::Kind::Button: {
            const auto& b = static_cast<const Button&>(w);
            const bool usable = !p.disabled;
            std::uint32_t face, edge, ink;
            switch (b.style) {
                case Button::Style::Danger:
                    face = pressed   ? kDangerDark
                           : hovered ? kDangerLight
                                     : kDanger,
                    edge = kDangerEdge, ink = kButtonText;
                    break;
                case Button::Style::Icon:
                case Button::Style::Slot:
                    // For these two styles a press shows in a darker edge while the face keeps its
                    // hover colour.
                    face = hovered ? kCreamHover : kCream, edge = pressed ? kSoilDark : kSoil, ink = kInk;
                    break;
                case Button::Style::Normal:
                default:
                    face = pressed ? kLeafDark : hovered ? kLeafLight : kLeaf, edge = kLeafEdge, ink = kButtonText;
                    break;
            }
            // Comes after the style's choice so that it replaces all three colours, whatever the
            // style.
            if (!usable) face = kDisabled, edge = kDisabledEdge, ink = kInkFaded;
            // The face sinks 2 px over a lip of 3 at scale 1, so a strip of 1 px still shows while
            // the button is held.
            const float sink = pressed ? 2 * s : 0;
            const float rad = std::min(10 * s, r.h / 2);
            // A raised tile: a darker lip under the face sinks when pressed.
            Box({r.x, r.y + 3 * s, r.w, r.h}, rad, edge, edge, 0);
            const Rect top{r.x, r.y + sink, r.w, r.h};
            // The border is kept at 1 px or more, or it would fade away at small scales.
            Box(top, rad, face, edge, std::max(1.0f, 1.5f * s));
            if (b.selected) {
                // The chosen one: a thick gold frame round the tile.
                const Rect frame{r.x - 4 * s, r.y - 4 * s + sink, r.w + 8 * s, r.h + 8 * s};
                // The fill is fully transparent, so the tile stays visible inside the frame. The
                // radius grows by the same 4 units as the frame, which keeps its corners parallel
                // to the tile's.
                Box(frame, rad + 4 * s, 0x00000000, kGold, 3.5f * s);
            }
            const float alpha = usable ? 1.0f : 0.6f;
            const Rect in = Inset(top, 6 * s);
            if (b.sprite.empty()) {
                Label(b.label, top, p.fontPx, ink, alpha);
            } else if (b.label.empty()) {
                Sprite(b.sprite, in, alpha);
            } else if (r.w >= 2 * r.h) {
                // Wide: the picture on the left, the label beside it.
                const float icon = in.h;
                // The picture gets a square as high as the inner area. On a 100 by 40 button at
                // scale 1 that is 28, so the label starts at 6 + 28 + 4 = 38 and its box ends at
                // 96.
                Sprite(b.sprite, {in.x, in.y, icon, icon}, alpha);
                Label(b.label, {in.x + icon + 4 * s, top.y, top.Right() - in.x - icon - 8 * s, top.h}, p.fontPx, ink,
                      alpha);
            } else {
                // Tall or square: the picture on top, a small label under it.
                const float px = std::max(kMinFontPx * s, p.fontPx * 0.78f);
                // One line at the bottom is set aside for the label and the picture gets the rest.
                // On a very low button that rest is 0 and Sprite draws nothing.
                const float lh = text_.LineHeight(px);
                Sprite(b.sprite, {in.x, in.y, in.w, std::max(0.0f, in.h - lh)}, alpha);
                Label(b.label, {top.x + 2, in.Bottom() - lh, top.w - 4, lh}, px, ink, alpha);
            }
            if (!b.badge.empty()) {
                const float px = std::max(kMinFontPx * s, p.fontPx * 0.72f);
                const Vec2 m = text_.Measure(b.badge, px, 0);
                // Never narrower than high: with height 20, a text 8 wide gives 18 and is raised
                // to 20, a circle, while one 30 wide gives a pill of 40.
                const float bh = text_.LineHeight(px) + 2 * s, bw = std::max(bh, m.x + 10 * s);
                // Hangs over the top right corner and sinks with the face. It is drawn last so
                // that it also covers the gold frame.
                const Rect badge{r.Right() - bw + 4 * s, r.y - 5 * s + sink, bw, bh};
                Box(badge, bh / 2, kGold, kSoilDark, 1.5f * s);
                Label(b.badge, badge, px, kInk, 1);
            }
            return;
        }
        case Widget::Kind::Toggle: {
            const auto& t = static_cast<const Toggle&>(w);
            const ControlParts parts = PartsOf(p, text_);
            const float alpha = p.disabled ? 0.55f : 1.0f;
            const std::uint32_t track = t.isOn ? (hovered ? kLeafLight : kLeaf) : (hovered ? 0xD2C4A6FF : 0xC8BA9CFF);
            Box(parts.body, parts.body.h / 2, track, t.isOn ? kLeafEdge : kSoil, 1.5f * s, alpha);
            // The knob leaves 4 units free above and below, so a switch 28 high has a knob of 20.
            // The same gap is kept at whichever end it rests.
            const float k = parts.body.h - 8 * s;
            const float kx = t.isOn ? parts.body.Right() - 4 * s - k : parts.body.x + 4 * s;
            Box({kx, parts.body.y + 4 * s, k, k}, k / 2, kButtonText, kButtonText, 0, alpha);
            // The label sits at the middle of the row, beside the switch.
            const float lh = text_.LineHeight(p.fontPx);
            Label(t.label, {parts.label.x, std::round(parts.label.y + (parts.label.h - lh) / 2), parts.label.w, lh},
                  p.fontPx, kInk, alpha, false);
            return;
        }
        case Widget::Kind::Slider: {
            const auto& sl = static_cast<const Slider&>(w);
            const ControlParts parts = PartsOf(p, text_);
            const float alpha = p.disabled ? 0.55f : 1.0f;
            // A range of 2 or more shows the rounded value, a smaller one a percentage of the way
            // along: 0.35 on 0..1 reads "35 %", 7 on 0..10 reads "7".
            const bool whole = sl.maxValue - sl.minValue >= 2;
            // Equal limits would divide by zero, so the knob then rests at the left end.
            const float t = sl.maxValue > sl.minValue ? (sl.value - sl.minValue) / (sl.maxValue - sl.minValue) : 0;
            const std::string value = whole ? std::to_string(static_cast<int>(std::lround(sl.value)))
                                            : std::to_string(static_cast<int>(std::lround(t * 100))) + " %";
            // The label and the value on the left; the knob never covers them.
            const float lh = text_.LineHeight(p.fontPx);
            // Joined into one string with a colour tag, so that LayOut places the value right
            // after the label, whatever its length.
            Label(sl.label + "  <color=#507A28>" + value + "</color>",
                  {parts.label.x, std::round(parts.label.y + (parts.label.h - lh) / 2), parts.label.w, lh}, p.fontPx,
                  kInk, alpha, false);
            const float knob = parts.body.h * 0.55f;
            const float railH = std::max(4.0f, 8 * s);
            // The rail is shorter than the body by half a knob at each end. With a body of 200 and
            // a knob of 20 it runs from 10 to 190, so at the far end the knob covers 180 to 200
            // and stays inside the body.
            const Rect rail{parts.body.x + knob / 2, std::round(parts.body.y + (parts.body.h - railH) / 2),
                            std::max(0.0f, parts.body.w - knob), railH};
            Box(rail, railH / 2, kCreamInset, kSoil, 1, alpha);
            // The filled part is drawn over the rail up to the knob's centre; at the lowest value
            // its width is 0 and Box returns at once.
            Box({rail.x, rail.y, rail.w * t, rail.h}, railH / 2, kLeaf, kLeafEdge, 1, alpha);
            const float kx = rail.x + rail.w * t - knob / 2;
            Box({kx, std::round(parts.body.y + (parts.body.h - knob) / 2), knob, knob}, knob / 2,
                hovered || pressed ? kLeafLight : kLeaf, kLeafEdge, 2 * s, alpha);
            return;
        }
        case Widget::Kind::Dropdown: {
            const auto& d = static_cast<const Dropdown&>(w);
            const ControlParts parts = PartsOf(p, text_);
            const float alpha = p.disabled ? 0.55f : 1.0f;
            const float lh = text_.LineHeight(p.fontPx);
            Label(d.label, {parts.label.x, std::round(parts.label.y + (parts.label.h - lh) / 2), parts.label.w, lh},
                  p.fontPx, kInk, alpha, false);
            const bool open = ui.openDropdown() == &d;
            Box(parts.body, 8 * s, hovered || open ? 0xF0E4C6FF : kCreamInset, open ? kFocus : kSoil, 1.5f * s, alpha);
            // An index outside the list leaves the field blank instead of reading past the
            // options.
            const bool valid = d.value >= 0 && d.value < static_cast<int>(d.options.size());
            // Starts 12 units in and stops 28 units before the right side, which leaves room for
            // the arrow.
            const Rect textBox{parts.body.x + 12 * s, parts.body.y, parts.body.w - 40 * s, parts.body.h};
            if (valid)
                Label(d.options[static_cast<std::size_t>(d.value)],
                      {textBox.x, std::round(textBox.y + (textBox.h - lh) / 2), textBox.w, lh}, p.fontPx, kInk, alpha,
                      false);
            Label(open ? "▲" : "▼", {parts.body.Right() - 30 * s, parts.body.y, 24 * s, parts.body.h}, p.fontPx * 0.8f,
                  kSoil, alpha);
            return;
        }
        case Widget::Kind::TextInput: {
            const auto& t = static_cast<const TextInput&>(w);
            const bool focused = ui.focused() == &t;
            const float alpha = p.disabled ? 0.55f : 1.0f;
            Box(r, 8 * s, focused ? 0xFFFBEFFF : kCreamInset, focused ? kFocus : kSoil, (focused ? 2.5f : 1.5f) * s,
                alpha);
            const float lh = text_.LineHeight(p.fontPx);
            const Rect line{r.x + 12 * s, std::round(r.y + (r.h - lh) / 2), r.w - 24 * s, lh};
            // Only the displayed copy is masked; the widget's text stays untouched.
            const std::string shown = t.masked ? Masked(t) : t.text;
            if (shown.empty() && !t.placeholder.empty())
                Label(t.placeholder, line, p.fontPx, kInkFaded, alpha, false);
            else
                Label(shown + (focused ? "|" : ""), line, p.fontPx, kInk, alpha, false);
            // While the placeholder shows, the caret is drawn separately at the start of the line
            // and in full ink, so that it does not look like part of the faded hint.
            if (shown.empty() && focused) Label("|", line, p.fontPx, kInk, alpha, false);
            return;
        }
    }
}

}  // namespace sotka
