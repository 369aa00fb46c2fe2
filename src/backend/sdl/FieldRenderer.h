#pragma once
// Draws the field's tile layers of the active scene: every shown HexTilemap
// in sortingOrder, each cell a regular hexagon in its ground colour times
// the cell's tint, its picture on top, and an outline round the cell under
// the pointer.

#include <cstdint>
#include <vector>

#include "backend/sdl/FieldCamera.h"
#include "backend/sdl/SpriteAtlas.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Vertex;

namespace sotka {

class Engine;
class HexTilemap;
class SpriteAtlas;

class FieldRenderer {
public:
    FieldRenderer(SDL_Renderer* renderer, SpriteAtlas& sprites);
    ~FieldRenderer();
    FieldRenderer(const FieldRenderer&) = delete;
    FieldRenderer& operator=(const FieldRenderer&) = delete;

    // Fits the camera to an output of that many pixels and gives it to the
    // engine, so that the field's pointer test uses what is drawn.
    void Layout(Engine& engine, int width, int height);
    // Draws over the whole output, background included; false (nothing
    // drawn) when no scene is active.
    bool Draw(Engine& engine);
    // Changes whenever Draw would draw something else: the layers' cells and
    // tints, the camera, the pointer cell and its outline.
    std::uint64_t FrameKey(Engine& engine) const;
    // Off while the pointer is over the HUD, where a click is not the field's.
    bool showPointerCell = true;
    // Between the cells and round the field.
    Rgba background{46, 64, 43, 255};
    // How often the field's picture was redrawn (for the frame figures).
    long redraws() const { return redraws_; }

private:
    std::uint64_t LayersKey(Engine& engine, std::vector<HexTilemap*>& layers) const;
    void DrawLayers(const std::vector<HexTilemap*>& layers, const Camera2D& cam);

    SDL_Renderer* renderer_;
    SpriteAtlas& sprites_;
    HexGeometry geometry_{};
    std::vector<SDL_Vertex> ground_;
    std::vector<SDL_Vertex> pictures_;
    std::vector<int> groundIndex_;
    std::vector<int> pictureIndex_;
    SDL_Texture* cache_ = nullptr;
    int cacheW_ = 0, cacheH_ = 0;
    std::uint64_t cacheKey_ = 0;
    bool cacheValid_ = false;
    long redraws_ = 0;
};

}  // namespace sotka
