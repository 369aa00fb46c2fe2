#pragma once
// Hexagonal tile layers and the camera that maps screen to world.
//
// Cells are pointy-top hexagons. Rows are stacked upward with y, and rows
// with odd y (two's complement, so -1 is odd) sit half a cell to the right.
// Every layer of the field shares one geometry, so a cell means the same
// place on all of them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/Camera.h"

namespace sotka {

struct Vector3Int {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
    bool operator==(const Vector3Int&) const = default;
    auto operator<=>(const Vector3Int&) const = default;
};

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

// A tile graphic is a sprite name that the backend resolves; empty means
// no graphic.
using TileGraphic = std::string;
// A picture by sprite name, resolved by the backend; empty means absent.
using Sprite = std::string;

// Geometry of regular pointy-top hexagons of a given width (flat side to
// flat side). Centres lie on a lattice whose Voronoi cells are exactly the
// hexagons, so the nearest centre is the cell under a point.
struct HexGeometry {
    float cellWidth = 1.0f;

    float CellHeight() const;                  // point to point
    float RowSpacing() const;                  // vertical distance between row centres
    Vec2 CellToWorld(Vector3Int cell) const;   // centre of the cell
    Vector3Int WorldToCell(Vec2 world) const;  // z is 0 on the field's plane
};

class IHexTileLayer {
public:
    virtual ~IHexTileLayer() = default;
    // Placing a graphic resets the cell's tint to white; an empty graphic
    // clears the cell.
    virtual void SetTile(Vector3Int cell, const TileGraphic& graphic) = 0;
    virtual TileGraphic GetTile(Vector3Int cell) const = 0;
    virtual void SetColor(Vector3Int cell, Color color) = 0;
    virtual Color GetColor(Vector3Int cell) const = 0;
    virtual void ClearAllTiles() = 0;
    virtual const HexGeometry& geometry() const = 0;

    Vector3Int WorldToCell(Vec2 world) const { return geometry().WorldToCell(world); }
};

// The layer as plain data: what tests read and what the renderer draws.
class MemoryHexTileLayer final : public IHexTileLayer {
public:
    struct CellState {
        TileGraphic graphic;
        Color color;
    };

    void SetTile(Vector3Int cell, const TileGraphic& graphic) override;
    TileGraphic GetTile(Vector3Int cell) const override;
    void SetColor(Vector3Int cell, Color color) override;
    Color GetColor(Vector3Int cell) const override;
    void ClearAllTiles() override {
        cells_.clear();
        ++version_;
    }
    const HexGeometry& geometry() const override { return geometry_; }

    const std::map<Vector3Int, CellState>& cells() const { return cells_; }
    // Grows with every change, so a painter can skip a layer that stayed.
    std::uint64_t version() const { return version_; }
    HexGeometry geometry_;

private:
    std::map<Vector3Int, CellState> cells_;
    std::uint64_t version_ = 0;
};

}  // namespace sotka

#include "platform/Scene.h"

namespace sotka {

// A tile layer as a scene component, so that a scene owns its layers. The
// backend draws every shown layer of the active scene in sorting order.
class HexTilemap final : public Component {
public:
    MemoryHexTileLayer layer;
    int sortingOrder = 0;
};

}  // namespace sotka
