/*
 * Draws the field's hexagon layers into a cached texture and copies boxes of it to the window.
 * Layout() fits the camera and must run before Update(), which compares the layers with what was
 * drawn last, redraws the cells that differ and reports their boxes. Paint() then copies from the
 * cache. Cells are not drawn one by one: DrawCell() gathers triangles in shared lists, and Flush()
 * draws and empties them after each layer.
 */
#include "backend/sdl/FieldRenderer.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>

#include "platform/Scene.h"

namespace sotka {

namespace {

// Walks the tree depth first, parent before children. A hidden object ends the walk there, so its
// children are left out even if they are shown themselves.
void CollectLayers(const SceneObject& object, std::vector<HexTilemap*>& out) {
    if (!object.shownSelf()) return;
    for (const auto& c : object.components())
        if (auto* t = dynamic_cast<HexTilemap*>(c.get()); t && t->enabled) out.push_back(t);
    for (const auto& child : object.children()) CollectLayers(*child, out);
}

// Scales a colour channel by a tint from 0 to 1, rounding to the nearest value: 255 at 0.5 is
// 127.5 and gives 128.
std::uint8_t Mul(std::uint8_t v, float f) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v * std::clamp(f, 0.0f, 1.0f)), 0L, 255L));
}

SDL_Rect ToSdl(const Rect& r) {
    const int x0 = static_cast<int>(std::floor(r.x)), y0 = static_cast<int>(std::floor(r.y));
    const int x1 = static_cast<int>(std::ceil(r.Right())), y1 = static_cast<int>(std::ceil(r.Bottom()));
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

}  // namespace

FieldRenderer::FieldRenderer(SDL_Renderer* renderer, SpriteAtlas& sprites) : renderer_(renderer), sprites_(sprites) {}

// The renderer must still exist here; DesktopApp releases the field before it.
FieldRenderer::~FieldRenderer() {
    if (cache_) SDL_DestroyTexture(cache_);
}

// The pointers belong to the scene, so the list is built afresh for each use rather than kept.
std::vector<HexTilemap*> FieldRenderer::Layers(Engine& engine) const {
    std::vector<HexTilemap*> layers;
    if (Scene* scene = engine.activeScene())
        for (const auto& root : scene->roots()) CollectLayers(*root, layers);
    // Lower orders are drawn first and end up underneath. The stable sort leaves layers of equal
    // order as the scene lists them, so they do not swap places between frames.
    std::stable_sort(layers.begin(), layers.end(),
                     [](const HexTilemap* a, const HexTilemap* b) { return a->sortingOrder < b->sortingOrder; });
    return layers;
}

void FieldRenderer::Layout(Engine& engine, Vec2 window, Rect room) {
    const std::vector<HexTilemap*> layers = Layers(engine);
    HexGeometry g{};
    // The bottom layer's geometry decides the fit; without layers the default one is used.
    if (!layers.empty()) g = layers.front()->layer.geometry();
    camera_ = FitFieldCameraInRoom(window.x, window.y, g, room.x, room.y, room.w, room.h);
    // The game gets the very camera the cells are drawn with, so a pointer position finds the cell
    // seen under it.
    engine.mainCamera = camera_;
    cameraSet_ = true;
    // Pictures a little smaller than the hexagon's inner circle.
    const float cellPx = g.cellWidth * camera_.pixelsPerUnit;
    // A cell 50 pixels wide gets a picture of 41.
    sprites_.SetFieldPictureSize(static_cast<int>(std::lround(cellPx * 0.82f)));
}

// The box that is cleared and redrawn when a cell changes, with 2 pixels to spare on each side. A
// cell 40 wide centred at 100 gives rx = 22, so the box starts at 78 and is 45 wide, to 123. The
// extra 1 makes up for rounding the left edge down.
Rect FieldRenderer::CellBox(const HexGeometry& g, Vector3Int cell) const {
    const Vec2 c = camera_.WorldToScreen(g.CellToWorld(cell));
    const float rx = g.cellWidth / 2 * camera_.pixelsPerUnit + 2, ry = g.CellHeight() / 2 * camera_.pixelsPerUnit + 2;
    return {std::floor(c.x - rx), std::floor(c.y - ry), std::ceil(2 * rx) + 1, std::ceil(2 * ry) + 1};
}

void FieldRenderer::DrawCell(const HexGeometry& g, Vector3Int cell, const MemoryHexTileLayer::CellState& state) {
    // A cell without a graphic adds nothing here; the background or a lower layer shows through.
    if (state.graphic.empty()) return;
    const SpriteAtlas::FieldArt& art = sprites_.Field(state.graphic);
    const Color& t = state.color;
    const Vec2 c = camera_.WorldToScreen(g.CellToWorld(cell));
    ++cellsDrawn_;
    if (art.outline) {
        // A ring: a dark band outside a light band, which reads on pale sand
        // and dark soil alike, over a faint wash.
        const float r = g.CellHeight() / 2 * camera_.pixelsPerUnit;
        // A cell with r = 20 gets bands of 2.4 pixels. Small cells keep at least 1.5 so the ring
        // stays visible, large ones stop at 4.
        const float band = std::clamp(r * 0.12f, 1.5f, 4.0f);
        // Adds a closed band between two hexagons, measured as pixels inwards from the cell's
        // edge. Outer and inner corners alternate in the list, so corner i sits at base + 2i and
        // its inner partner right after it.
        auto ring = [&](float outerInset, float innerInset, SDL_Color col) {
            const auto outer = HexCornersOnScreen(camera_, g, cell, outerInset);
            const auto inner = HexCornersOnScreen(camera_, g, cell, innerInset);
            const int base = static_cast<int>(ground_.size());
            for (std::size_t i = 0; i < 6; ++i) {
                ground_.push_back({{outer[i].x, outer[i].y}, col, {}});
                ground_.push_back({{inner[i].x, inner[i].y}, col, {}});
            }
            for (int i = 0; i < 6; ++i) {
                // Each side is a quad of two triangles. The remainder closes the ring: for i = 5
                // the next corner is 0 again.
                const int o0 = base + 2 * i, i0 = o0 + 1, o1 = base + 2 * ((i + 1) % 6), i1 = o1 + 1;
                for (int k : {o0, o1, i0, i0, o1, i1}) groundIndex_.push_back(k);
            }
        };
        const SDL_Color wash{255, 255, 255, Mul(60, t.a)};
        // The wash is a fan from the cell's centre and reaches just to the inner edge of the light
        // band, so the two do not overlap.
        const int centre = static_cast<int>(ground_.size());
        ground_.push_back({{c.x, c.y}, wash, {}});
        for (const Vec2& p : HexCornersOnScreen(camera_, g, cell, band * 2)) ground_.push_back({{p.x, p.y}, wash, {}});
        for (int i = 0; i < 6; ++i)
            for (int k : {centre, centre + 1 + i, centre + 1 + (i + 1) % 6}) groundIndex_.push_back(k);
        // With a band of 2.4 the dark ring covers 0 to 2.4 pixels from the edge and the light one
        // 2.4 to 4.8. The dark ring follows the tint's alpha but not its colour.
        ring(0, band, SDL_Color{35, 25, 10, Mul(255, t.a)});
        const Rgba o = art.outlineColour;
        ring(band, band * 2, SDL_Color{Mul(o.r, t.r), Mul(o.g, t.g), Mul(o.b, t.b), Mul(255, t.a)});
    } else if (art.ground.a > 0) {
        const SDL_Color col{Mul(art.ground.r, t.r), Mul(art.ground.g, t.g), Mul(art.ground.b, t.b),
                            Mul(art.ground.a, t.a)};
        // A hairline of background between cells shows the grid.
        const auto corners = HexCornersOnScreen(camera_, g, cell, 0.75f);
        const int base = static_cast<int>(ground_.size());
        // A fan of six triangles around the centre, with the corners at base + 1 to base + 6. The
        // last triangle uses base + 6 and base + 1.
        ground_.push_back({{c.x, c.y}, col, {0, 0}});
        for (const Vec2& p : corners) ground_.push_back({{p.x, p.y}, col, {0, 0}});
        for (int i = 0; i < 6; ++i) {
            groundIndex_.push_back(base);
            groundIndex_.push_back(base + 1 + i);
            groundIndex_.push_back(base + 1 + (i + 1) % 6);
        }
    }
    if (art.hasPicture && sprites_.FieldTexture()) {
        // Texture coordinates are fractions of the atlas: x = 128 in an atlas of 512 is 0.25. The
        // lower bound of 1 avoids a division by zero.
        const float atlasPx = static_cast<float>(std::max(1, sprites_.atlasSize()));
        const float half = static_cast<float>(sprites_.fieldPictureSize()) / 2.0f;
        // White times the tint: an untinted picture keeps its own colours.
        const SDL_Color pc{Mul(255, t.r), Mul(255, t.g), Mul(255, t.b), Mul(255, t.a)};
        const float u0 = static_cast<float>(art.x) / atlasPx, v0 = static_cast<float>(art.y) / atlasPx;
        const float u1 = static_cast<float>(art.x + art.size) / atlasPx,
                    v1 = static_cast<float>(art.y + art.size) / atlasPx;
        // Whole pixels keep the shrunk picture crisp: one texel a pixel.
        const float x0 = std::round(c.x - half), y0 = std::round(c.y - half);
        const float x1 = x0 + static_cast<float>(art.size), y1 = y0 + static_cast<float>(art.size);
        // Corners run clockwise from the top left, and two triangles, 0-1-2 and 0-2-3, share the
        // diagonal. The indices are offset by the vertices already gathered for this layer.
        const int pb = static_cast<int>(pictures_.size());
        pictures_.push_back({{x0, y0}, pc, {u0, v0}});
        pictures_.push_back({{x1, y0}, pc, {u1, v0}});
        pictures_.push_back({{x1, y1}, pc, {u1, v1}});
        pictures_.push_back({{x0, y1}, pc, {u0, v1}});
        for (int k : {0, 1, 2, 0, 2, 3}) pictureIndex_.push_back(pb + k);
    }
}

// Two calls, since one SDL_RenderGeometry() call takes a single texture and the grounds have none.
// Without an atlas the pictures are dropped. The lists must be emptied here, or the next layer
// would draw this one again.
void FieldRenderer::Flush(SDL_Texture* atlas) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    if (!groundIndex_.empty())
        SDL_RenderGeometry(renderer_, nullptr, ground_.data(), static_cast<int>(ground_.size()), groundIndex_.data(),
                           static_cast<int>(groundIndex_.size()));
    if (!pictureIndex_.empty() && atlas)
        SDL_RenderGeometry(renderer_, atlas, pictures_.data(), static_cast<int>(pictures_.size()), pictureIndex_.data(),
                           static_cast<int>(pictureIndex_.size()));
    ground_.clear();
    groundIndex_.clear();
    pictures_.clear();
    pictureIndex_.clear();
}

// Repaints one box of the current render target, which Update() has set to the cache. All layers
// are gone through, because clearing the box also wipes neighbouring cells and the other layers
// within it. The clip cuts those cells off at the box's edge, so translucent parts outside are not
// blended a second time.
void FieldRenderer::Redraw(const std::vector<HexTilemap*>& layers, const Rect& box) {
    const SDL_Rect clip = ToSdl(box);
    SDL_RenderSetClipRect(renderer_, &clip);
    // Blending is off so that the background replaces the old pixels; Flush() turns it on again
    // for the cells.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, background.r, background.g, background.b, 255);
    SDL_RenderFillRect(renderer_, &clip);
    for (const HexTilemap* layer : layers) {
        const HexGeometry& g = layer->layer.geometry();
        for (const auto& [cell, state] : layer->layer.cells())
            if (!CellBox(g, cell).Intersect(box).Empty()) DrawCell(g, cell, state);
        // Each layer over the one before it, pictures over grounds.
        Flush(sprites_.FieldTexture());
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
}

void FieldRenderer::Update(Engine& engine, std::vector<Rect>& dirty) {
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    const Rect whole{0, 0, static_cast<float>(outW), static_cast<float>(outH)};
    // A new texture holds no picture yet, so a changed output size also asks for a full redraw.
    if (!cache_ || cacheW_ != outW || cacheH_ != outH) {
        if (cache_) SDL_DestroyTexture(cache_);
        cache_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, outW, outH);
        // Opaque, background included: copying it replaces clearing.
        if (cache_) SDL_SetTextureBlendMode(cache_, SDL_BLENDMODE_NONE);
        cacheW_ = outW;
        cacheH_ = outH;
        full_ = true;
    }
    if (!cache_) return;
    const std::vector<HexTilemap*> layers = Layers(engine);
    // The camera, the picture size and the layers' set decide the whole
    // picture; the cells decide their own boxes.
    std::uint64_t key = 1469598103934665603ull;
    // Folds bytes into the key one at a time, so both their values and their order count.
    auto mix = [&key](const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) key = (key ^ b[i]) * 1099511628211ull;
    };
    mix(&camera_, sizeof camera_);
    const int pic = sprites_.fieldPictureSize();
    mix(&pic, sizeof pic);
    mix(sprites_.FieldTexture() ? static_cast<const void*>(&layers) : nullptr, 0);
    for (const HexTilemap* l : layers) {
        // The layer's address goes in with its order, so adding, removing, swapping or reordering
        // layers changes the key.
        mix(&l, sizeof l);
        mix(&l->sortingOrder, sizeof l->sortingOrder);
    }
    // Another atlas texture may hold new pictures, which no cell's state would show.
    const SDL_Texture* atlasNow = sprites_.FieldTexture();
    mix(&atlasNow, sizeof atlasNow);
    // Past this check an unchanged key means that seen_[i] and layers[i] are the same layer, which
    // the comparison below relies on.
    if (key != cameraKey_ || seen_.size() != layers.size()) full_ = true;
    cameraKey_ = key;

    // Drawing goes to the cache from here on. The former target is put back at the end, or the
    // window's boxes would be painted into the cache too.
    SDL_Texture* outer = SDL_GetRenderTarget(renderer_);
    SDL_SetRenderTarget(renderer_, cache_);
    if (full_) {
        Redraw(layers, whole);
        seen_.clear();
        // Remembers the cells as drawn, for the next comparison.
        for (const HexTilemap* l : layers) seen_.push_back({l, l->layer.version(), l->layer.cells()});
        dirty.push_back(whole);
        full_ = false;
        ++fullRedraws_;
    } else {
        std::vector<Rect> boxes;
        for (std::size_t i = 0; i < layers.size(); ++i) {
            LayerSeen& s = seen_[i];
            const HexTilemap* l = layers[i];
            // An equal version means no change, which spares the walk over the cells.
            if (s.version == l->layer.version()) continue;
            const HexGeometry& g = l->layer.geometry();
            const auto& now = l->layer.cells();
            // Both maps are ordered by cell: one merge walk finds the changes.
            auto a = s.cells.begin();
            auto b = now.begin();
            while (a != s.cells.end() || b != now.end()) {
                // If cells 1 and 3 were drawn and now there are 1 and 2, the walk compares 1 with
                // 1, finds 2 new and then 3 gone. A removed cell needs its box as well, to be
                // wiped.
                if (b == now.end() || (a != s.cells.end() && a->first < b->first)) {
                    boxes.push_back(CellBox(g, a->first));
                    ++a;
                } else if (a == s.cells.end() || b->first < a->first) {
                    boxes.push_back(CellBox(g, b->first));
                    ++b;
                } else {
                    // The cell is in both maps, so it needs drawing again if its graphic or colour
                    // differs.
                    if (a->second.graphic != b->second.graphic || !(a->second.color == b->second.color))
                        boxes.push_back(CellBox(g, b->first));
                    ++a;
                    ++b;
                }
            }
            // Updated before any drawing, which is fine for both ways below: each brings the cache
            // to this state.
            s.cells = now;
            s.version = l->layer.version();
        }
        // Many changed cells (a day's growth) cost less as one redraw.
        if (boxes.size() > 60) {
            // From 61 boxes on. Up to 60 they are redrawn one by one, and each of those goes
            // through the cells of all layers.
            Redraw(layers, whole);
            dirty.push_back(whole);
            ++fullRedraws_;
        } else {
            for (const Rect& box : boxes) {
                // A cell can lie partly or fully outside the window; the outside part is cut off
                // and an empty rest is skipped.
                const Rect inside = box.Intersect(whole);
                if (inside.Empty()) continue;
                Redraw(layers, inside);
                dirty.push_back(inside);
            }
        }
    }
    SDL_SetRenderTarget(renderer_, outer);
}

// Source and target are the same box, since the cache has the window's size. The copy is opaque
// and replaces what was there, so the interface must be painted after it.
void FieldRenderer::Paint(const Rect& box) {
    if (!cache_) return;
    const SDL_Rect r = ToSdl(box);
    SDL_RenderCopy(renderer_, cache_, &r, &r);
}

}  // namespace sotka
