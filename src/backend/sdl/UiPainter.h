#pragma once
// Paints a laid-out interface (UiLayout) with SDL's renderer, in the farm's
// look: cream paper, soil frames, leaf-green buttons. Rounded boxes are
// baked into textures once per size and copied afterwards, texts come from
// the TextCache, pictures from the SpriteSource.
//
// The painter also tells what changed since the last frame: each placed
// widget gets a key of everything its pixels depend on, and the boxes whose
// keys differ (old and new places) are the frame's dirty rectangles. Paint
// then draws only what meets a given box.
//
// Lifetimes: textures belong to the renderer given at construction; the
// painter must go before it.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "backend/sdl/TextCache.h"
#include "platform/UiController.h"
#include "platform/WidgetLayout.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace sotka {

class SpriteSource;

class UiPainter {
public:
    UiPainter(SDL_Renderer* renderer, TextCache& text, SpriteSource& sprites);
    ~UiPainter();
    UiPainter(const UiPainter&) = delete;
    UiPainter& operator=(const UiPainter&) = delete;

    // Compares this frame's layout with the last one and appends the boxes
    // that must be drawn again.
    void CollectDirty(const UiLayout& layout, const UiController& ui, std::vector<Rect>& dirty);
    // Forgets the last frame: the next CollectDirty reports everything.
    void Invalidate() { last_.clear(); }
    // Draws every item that meets `box` (the renderer's clip is the box).
    void Paint(const UiLayout& layout, const UiController& ui, const Rect& box);

    // The pixels an item may touch: its rect plus shadow and frame.
    static Rect InkRect(const PlacedWidget& p);

private:
    struct Baked {
        SDL_Texture* texture = nullptr;
        std::uint64_t lastUse = 0;
    };
    std::uint64_t KeyOf(const PlacedWidget& p, const UiController& ui) const;
    void PaintItem(const PlacedWidget& p, const UiController& ui);
    // A rounded box: fill, border of `border` px, optional drop shadow.
    void Box(const Rect& r, float radius, std::uint32_t fill, std::uint32_t edge, float border, float alpha = 1);
    void Label(const std::string& text, const Rect& box, float px, std::uint32_t ink, float alpha, bool centre = true,
               float wrap = 0);
    void Sprite(const std::string& sprite, const Rect& box, float alpha, float rotation = 0,
                std::uint32_t tint = 0xFFFFFFFF);

    SDL_Renderer* renderer_;
    TextCache& text_;
    SpriteSource& sprites_;
    std::unordered_map<std::uint64_t, Baked> baked_;
    std::uint64_t uses_ = 0;
    struct Seen {
        Rect ink;
        std::uint64_t key;
    };
    std::unordered_map<const Widget*, Seen> last_;
};

}  // namespace sotka
