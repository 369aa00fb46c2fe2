#include "backend/sdl/FieldRenderer.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>

#include "backend/sdl/SpriteAtlas.h"
#include "field/SmartTilemap.h"
#include "platform/Scene.h"

namespace sotka {

namespace {

void CollectLayers(const SceneObject& object, std::vector<HexTilemap*>& out) {
    if (!object.shownSelf()) return;
    for (const auto& c : object.components())
        if (auto* t = dynamic_cast<HexTilemap*>(c.get()); t && t->enabled) out.push_back(t);
    for (const auto& child : object.children()) CollectLayers(*child, out);
}

std::uint8_t Mul(std::uint8_t v, float f) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v * std::clamp(f, 0.0f, 1.0f)), 0L, 255L));
}

const HexGeometry* FieldGeometry(Engine& engine) {
    if (SmartTilemap::instance && SmartTilemap::instance->MainTilemap)
        return &SmartTilemap::instance->MainTilemap->geometry();
    if (Scene* scene = engine.activeScene()) {
        std::vector<HexTilemap*> layers;
        for (const auto& root : scene->roots()) CollectLayers(*root, layers);
        if (!layers.empty()) return &layers.front()->layer.geometry();
    }
    return nullptr;
}

}  // namespace

void FieldRenderer::Layout(Engine& engine, int width, int height) {
    if (const HexGeometry* g = FieldGeometry(engine)) geometry_ = *g;
    const auto w = static_cast<float>(width), h = static_cast<float>(height);
    engine.mainCamera = FitFieldCamera(w, h, geometry_, DefaultHudMargins(w, h));
    // Pictures a little smaller than the hexagon's inner circle.
    const float cellPx = geometry_.cellWidth * engine.mainCamera.pixelsPerUnit;
    sprites_.SetFieldPictureSize(static_cast<int>(std::lround(cellPx * 0.82f)));
}

FieldRenderer::FieldRenderer(SDL_Renderer* renderer, SpriteAtlas& sprites) : renderer_(renderer), sprites_(sprites) {}

FieldRenderer::~FieldRenderer() {
    if (cache_) SDL_DestroyTexture(cache_);
}

namespace {

// FNV-1a over what the field's picture depends on.
struct Fnv {
    std::uint64_t h = 1469598103934665603ull;
    void Bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <class T>
    void Value(const T& v) {
        Bytes(&v, sizeof v);
    }
};

}  // namespace

void FieldRenderer::DrawLayers(const std::vector<HexTilemap*>& layers, const Camera2D& cam) {
    SDL_Texture* atlas = sprites_.FieldTexture();
    const float atlasPx = static_cast<float>(std::max(1, sprites_.atlasSize()));
    for (HexTilemap* layer : layers) {
        const HexGeometry& g = layer->layer.geometry();
        ground_.clear();
        groundIndex_.clear();
        pictures_.clear();
        pictureIndex_.clear();
        const float half = sprites_.fieldPictureSize() / 2.0f;
        for (const auto& [cell, state] : layer->layer.cells()) {
            if (state.graphic.empty()) continue;
            const SpriteAtlas::FieldArt& art = sprites_.Field(state.graphic);
            const Color& t = state.color;
            const SDL_Color col{Mul(art.ground.r, t.r), Mul(art.ground.g, t.g), Mul(art.ground.b, t.b),
                                Mul(art.ground.a, t.a)};
            // A hairline of background between cells shows the grid.
            const auto corners = HexCornersOnScreen(cam, g, cell, 0.75f);
            const Vec2 c = cam.WorldToScreen(g.CellToWorld(cell));
            const int base = static_cast<int>(ground_.size());
            ground_.push_back({{c.x, c.y}, col, {0, 0}});
            for (const Vec2& p : corners) ground_.push_back({{p.x, p.y}, col, {0, 0}});
            for (int i = 0; i < 6; ++i) {
                groundIndex_.push_back(base);
                groundIndex_.push_back(base + 1 + i);
                groundIndex_.push_back(base + 1 + (i + 1) % 6);
            }
            if (art.hasPicture && atlas) {
                const SDL_Color pc{255, 255, 255, Mul(255, t.a)};
                const float u0 = art.x / atlasPx, v0 = art.y / atlasPx;
                const float u1 = (art.x + art.size) / atlasPx, v1 = (art.y + art.size) / atlasPx;
                // Whole pixels keep the shrunk picture crisp: one texel a pixel.
                const float x0 = std::round(c.x - half), y0 = std::round(c.y - half);
                const float x1 = x0 + static_cast<float>(art.size), y1 = y0 + static_cast<float>(art.size);
                const int pb = static_cast<int>(pictures_.size());
                pictures_.push_back({{x0, y0}, pc, {u0, v0}});
                pictures_.push_back({{x1, y0}, pc, {u1, v0}});
                pictures_.push_back({{x1, y1}, pc, {u1, v1}});
                pictures_.push_back({{x0, y1}, pc, {u0, v1}});
                for (int k : {0, 1, 2, 0, 2, 3}) pictureIndex_.push_back(pb + k);
            }
        }
        if (!groundIndex_.empty())
            SDL_RenderGeometry(renderer_, nullptr, ground_.data(), static_cast<int>(ground_.size()),
                               groundIndex_.data(), static_cast<int>(groundIndex_.size()));
        if (!pictureIndex_.empty())
            SDL_RenderGeometry(renderer_, atlas, pictures_.data(), static_cast<int>(pictures_.size()),
                               pictureIndex_.data(), static_cast<int>(pictureIndex_.size()));
    }
}

std::uint64_t FieldRenderer::LayersKey(Engine& engine, std::vector<HexTilemap*>& layers) const {
    layers.clear();
    Scene* scene = engine.activeScene();
    if (!scene) return 0;
    for (const auto& root : scene->roots()) CollectLayers(*root, layers);
    std::stable_sort(layers.begin(), layers.end(),
                     [](const HexTilemap* a, const HexTilemap* b) { return a->sortingOrder < b->sortingOrder; });
    const Camera2D& cam = engine.mainCamera;
    Fnv key;
    key.Value(cam.centre.x), key.Value(cam.centre.y), key.Value(cam.pixelsPerUnit);
    key.Value(cam.screenSize.x), key.Value(cam.screenSize.y), key.Value(sprites_.fieldPictureSize());
    for (const HexTilemap* layer : layers) {
        key.Value(layer), key.Value(layer->sortingOrder), key.Value(layer->layer.geometry().cellWidth);
        key.Value(layer->layer.cells().size());
        for (const auto& [cell, state] : layer->layer.cells()) {
            key.Value(cell.x), key.Value(cell.y), key.Value(cell.z);
            key.Bytes(state.graphic.data(), state.graphic.size());
            key.Value(state.color.r), key.Value(state.color.g), key.Value(state.color.b), key.Value(state.color.a);
        }
    }
    return key.h;
}

std::uint64_t FieldRenderer::FrameKey(Engine& engine) const {
    std::vector<HexTilemap*> layers;
    Fnv key;
    key.Value(LayersKey(engine, layers));
    key.Value(showPointerCell);
    if (SmartTilemap* field = SmartTilemap::instance) {
        key.Value(field->Playercoord.x), key.Value(field->Playercoord.y), key.Value(field->Playercoord.z);
    }
    return key.h;
}

bool FieldRenderer::Draw(Engine& engine) {
    Scene* scene = engine.activeScene();
    if (!scene) return false;
    std::vector<HexTilemap*> layers;
    Fnv key;
    key.h = LayersKey(engine, layers);
    const Camera2D& cam = engine.mainCamera;
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    if (!cache_ || cacheW_ != outW || cacheH_ != outH) {
        if (cache_) SDL_DestroyTexture(cache_);
        cache_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, outW, outH);
        cacheW_ = outW;
        cacheH_ = outH;
        cacheValid_ = false;
        // Opaque, background included: copying it replaces clearing.
        if (cache_) SDL_SetTextureBlendMode(cache_, SDL_BLENDMODE_NONE);
    }
    if (!cache_) {
        // No target textures: draw straight to the window every frame.
        SDL_SetRenderDrawColor(renderer_, background.r, background.g, background.b, 255);
        SDL_RenderClear(renderer_);
        DrawLayers(layers, cam);
    } else {
        if (!cacheValid_ || key.h != cacheKey_) {
            // Back to whatever the caller draws into (the window, a composed
            // frame or a screenshot), not always the window.
            SDL_Texture* outer = SDL_GetRenderTarget(renderer_);
            SDL_SetRenderTarget(renderer_, cache_);
            SDL_SetRenderDrawColor(renderer_, background.r, background.g, background.b, 255);
            SDL_RenderClear(renderer_);
            DrawLayers(layers, cam);
            SDL_SetRenderTarget(renderer_, outer);
            cacheKey_ = key.h;
            cacheValid_ = true;
            ++redraws_;
        }
        SDL_RenderCopy(renderer_, cache_, nullptr, nullptr);
    }

    // The cell under the pointer, when it is a cell of the field: a light
    // wash inside a dark band and a white band, which reads on pale sand
    // and dark soil alike.
    SmartTilemap* field = SmartTilemap::instance;
    if (showPointerCell && field && field->MainTilemap && field->GetPlayerTile()) {
        const HexGeometry& g = field->MainTilemap->geometry();
        const Vector3Int cell = field->Playercoord;
        const float r = g.CellHeight() / 2 * cam.pixelsPerUnit;
        const float band = std::clamp(r * 0.12f, 1.5f, 4.0f);
        const Vec2 c = cam.WorldToScreen(g.CellToWorld(cell));
        ground_.clear();
        groundIndex_.clear();
        auto ring = [&](float outerInset, float innerInset, SDL_Color col) {
            const auto outer = HexCornersOnScreen(cam, g, cell, outerInset);
            const auto inner = HexCornersOnScreen(cam, g, cell, innerInset);
            const int base = static_cast<int>(ground_.size());
            for (int i = 0; i < 6; ++i) {
                ground_.push_back(
                    {{outer[static_cast<std::size_t>(i)].x, outer[static_cast<std::size_t>(i)].y}, col, {}});
                ground_.push_back(
                    {{inner[static_cast<std::size_t>(i)].x, inner[static_cast<std::size_t>(i)].y}, col, {}});
            }
            for (int i = 0; i < 6; ++i) {
                const int o0 = base + 2 * i, i0 = o0 + 1, o1 = base + 2 * ((i + 1) % 6), i1 = o1 + 1;
                for (int k : {o0, o1, i0, i0, o1, i1}) groundIndex_.push_back(k);
            }
        };
        const SDL_Color wash{255, 255, 255, 70};
        const int centre = static_cast<int>(ground_.size());
        ground_.push_back({{c.x, c.y}, wash, {}});
        for (const Vec2& p : HexCornersOnScreen(cam, g, cell, band * 2)) ground_.push_back({{p.x, p.y}, wash, {}});
        for (int i = 0; i < 6; ++i)
            for (int k : {centre, centre + 1 + i, centre + 1 + (i + 1) % 6}) groundIndex_.push_back(k);
        ring(0, band, SDL_Color{35, 25, 10, 255});
        ring(band, band * 2, SDL_Color{255, 255, 240, 255});
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        SDL_RenderGeometry(renderer_, nullptr, ground_.data(), static_cast<int>(ground_.size()), groundIndex_.data(),
                           static_cast<int>(groundIndex_.size()));
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    }
    return true;
}

}  // namespace sotka
