#pragma once
// Draws the tile layers of the active scene: every shown HexTilemap in
// sortingOrder, each cell a regular hexagon in its ground colour times the
// cell's tint, its picture on top; marks (the pointer's ring) are layers
// too. The field is kept in a texture of its own and only the cells that
// changed are drawn into it again; their boxes become dirty rectangles of
// the frame. Nothing here reads the game: what is drawn is what the layers
// hold.

#include <cstdint>
#include <map>
#include <vector>

#include "backend/sdl/FieldCamera.h"
#include "backend/sdl/SpriteAtlas.h"
#include "platform/WidgetLayout.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Vertex;

namespace sotka {

class Engine;
class HexTilemap;

class FieldRenderer {
public:
    FieldRenderer(SDL_Renderer* renderer, SpriteAtlas& sprites);
    ~FieldRenderer();
    FieldRenderer(const FieldRenderer&) = delete;
    FieldRenderer& operator=(const FieldRenderer&) = delete;

    // Fits the camera into `room` of a window of `window` pixels and gives
    // it to the engine, so that the field's pointer test uses what is drawn.
    void Layout(Engine& engine, Vec2 window, Rect room);
    // Brings the field's texture up to date and appends the window boxes
    // that changed. The whole window when the camera or the size changed.
    void Update(Engine& engine, std::vector<Rect>& dirty);
    // Copies the field's picture of `box` to the current target.
    void Paint(const Rect& box);

    Rgba background{46, 64, 43, 255};
    // How often cells were drawn into the texture (for the frame figures).
    long cellsDrawn() const { return cellsDrawn_; }
    long fullRedraws() const { return fullRedraws_; }

private:
    struct LayerSeen {
        const HexTilemap* layer = nullptr;
        std::uint64_t version = 0;
        std::map<Vector3Int, MemoryHexTileLayer::CellState> cells;
    };
    std::vector<HexTilemap*> Layers(Engine& engine) const;
    Rect CellBox(const HexGeometry& g, Vector3Int cell) const;
    void Redraw(const std::vector<HexTilemap*>& layers, const Rect& box);
    void DrawCell(const HexGeometry& g, Vector3Int cell, const MemoryHexTileLayer::CellState& state);
    void Flush(SDL_Texture* atlas);

    SDL_Renderer* renderer_;
    SpriteAtlas& sprites_;
    Camera2D camera_{};
    bool cameraSet_ = false;
    std::uint64_t cameraKey_ = 0;
    SDL_Texture* cache_ = nullptr;
    int cacheW_ = 0, cacheH_ = 0;
    bool full_ = true;
    std::vector<LayerSeen> seen_;
    std::vector<SDL_Vertex> ground_, pictures_;
    std::vector<int> groundIndex_, pictureIndex_;
    long cellsDrawn_ = 0;
    long fullRedraws_ = 0;
};

}  // namespace sotka
