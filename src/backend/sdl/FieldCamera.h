#pragma once
// Where the field sits in the window: the camera that shows the whole field
// with room left for the HUD, and the hexagon corners the renderer draws.
// Free of SDL so that the fitting can be tested without a display.

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "platform/Camera.h"
#include "platform/HexTileLayer.h"

namespace sotka {

// The field is a disc of hexagons of this radius around (0, 0).
inline constexpr int kFieldRadius = 12;

// Window strips kept free of the field for the HUD, in pixels.
struct HudMargins {
    float right = 0;
    float bottom = 0;
    float top = 0;
};

// The HUD has buttons on the right, a tool bar at the bottom and a status
// bar at the top; the strips grow with the window but never swallow a
// small one.
inline HudMargins DefaultHudMargins(float width, float height) {
    const float tall = height >= 320 ? 1.0f : 0.0f;
    return {std::clamp(width * 0.2f, 160.0f, 340.0f) * (width >= 480 ? 1.0f : 0.0f),
            std::clamp(height * 0.12f, 64.0f, 120.0f) * tall, std::clamp(height * 0.08f, 48.0f, 80.0f) * tall};
}

// Half the field's extent in world units around its centre, outer edges of
// the hexagons included. Row 0 is the widest row (2R + 1 cells); the top and
// bottom rows end in a hexagon's point.
inline Vec2 FieldHalfExtent(const HexGeometry& g, int radius = kFieldRadius) {
    return {(static_cast<float>(radius) + 0.5f) * g.cellWidth,
            static_cast<float>(radius) * g.RowSpacing() + g.CellHeight() / 2};
}

// A camera showing the whole field inside the window minus the HUD strips,
// centred in what is left, with a small border. Uniform scale keeps the
// hexagons regular whatever the window's shape.
inline Camera2D FitFieldCamera(float width, float height, const HexGeometry& g, HudMargins hud, float border = 8.0f) {
    Camera2D cam;
    cam.screenSize = {width, height};
    const float availW = std::max(1.0f, width - hud.right - 2 * border);
    const float availH = std::max(1.0f, height - hud.bottom - hud.top - 2 * border);
    const Vec2 half = FieldHalfExtent(g);
    cam.pixelsPerUnit = std::max(1e-3f, std::min(availW / (2 * half.x), availH / (2 * half.y)));
    // The field's centre (world origin) goes to the middle of the free area.
    const float freeCentreX = (width - hud.right) / 2;
    const float freeCentreY = hud.top + (height - hud.bottom - hud.top) / 2;
    cam.centre = {(width / 2 - freeCentreX) / cam.pixelsPerUnit, (freeCentreY - height / 2) / cam.pixelsPerUnit};
    return cam;
}

// The same fit into a room of the window that the interface leaves free
// (left, top, width, height in window pixels).
inline Camera2D FitFieldCameraInRoom(float width, float height, const HexGeometry& g, float left, float top,
                                     float roomW, float roomH, float border = 8.0f) {
    Camera2D cam;
    cam.screenSize = {width, height};
    const float availW = std::max(1.0f, roomW - 2 * border);
    const float availH = std::max(1.0f, roomH - 2 * border);
    const Vec2 half = FieldHalfExtent(g);
    cam.pixelsPerUnit = std::max(1e-3f, std::min(availW / (2 * half.x), availH / (2 * half.y)));
    const float freeCentreX = left + roomW / 2;
    const float freeCentreY = top + roomH / 2;
    cam.centre = {(width / 2 - freeCentreX) / cam.pixelsPerUnit, (freeCentreY - height / 2) / cam.pixelsPerUnit};
    return cam;
}

// The six corners of a cell in screen pixels, clockwise from the top point,
// optionally pulled in towards the centre by `insetPx` pixels. The same
// camera turns the pointer back into a cell, so what is drawn and what is
// hit agree to the pixel.
inline std::array<Vec2, 6> HexCornersOnScreen(const Camera2D& cam, const HexGeometry& g, Vector3Int cell,
                                              float insetPx = 0) {
    const Vec2 c = g.CellToWorld(cell);
    const float r = std::max(0.0f, g.CellHeight() / 2 - insetPx / cam.pixelsPerUnit);
    std::array<Vec2, 6> out{};
    for (int i = 0; i < 6; ++i) {
        constexpr float kPi = std::numbers::pi_v<float>;
        const float a = kPi / 2 - static_cast<float>(i) * kPi / 3;
        out[static_cast<std::size_t>(i)] = cam.WorldToScreen({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return out;
}

// The pixel a mouse position names, as the point the game tests: the
// pixel's centre, so a pixel belongs to the hexagon that covers its centre.
inline Vec2 PixelCentre(float x, float y) { return {std::floor(x) + 0.5f, std::floor(y) + 0.5f}; }

}  // namespace sotka
