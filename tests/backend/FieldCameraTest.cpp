// The desktop camera: the whole field fits any window beside the HUD, and
// the drawn hexagons agree with the field's pointer test at their edges.

#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

#include "backend/sdl/FieldCamera.h"
#include "field/HexGrid.h"

namespace sotka {
namespace {

// Lists the cells of the hexagonal field in offset coordinates by walking the square around it and
// dropping the corners that lie too far from the middle.
std::vector<Vector3Int> FieldCells() {
    std::vector<Vector3Int> cells;
    for (int y = -kFieldRadius; y <= kFieldRadius; ++y)
        for (int x = -kFieldRadius; x <= kFieldRadius; ++x) {
            // Odd rows sit half a cell right: offset to axial coordinates.
            const int q = x - (y - (y & 1)) / 2;
            // This is the hex distance from the middle in axial coordinates. For x = -2, y = 3 the
            // offset step gives q = -2 - 1 = -3, and (3 + 3 + 0) / 2 = 3. Taking off y & 1 first
            // makes the division exact for negative rows too: y = -3 gives -4 / 2 = -2.
            if ((std::abs(q) + std::abs(y) + std::abs(q + y)) / 2 <= kFieldRadius) cells.push_back({x, y, 0});
        }
    return cells;
}

// Width and height are the window in pixels; cellWidth is in world units, so a change of it alone
// must be made up for by the camera's scale.
struct WindowCase {
    float width, height, cellWidth;
};

class FieldCameraFit : public ::testing::TestWithParam<WindowCase> {};

// Measures the box around the corners of all cells on the screen, then checks that it stays inside
// the area the HUD leaves free, fills it and sits in its middle.
TEST_P(FieldCameraFit, WholeFieldInsideTheFreeAreaAndTight) {
    const WindowCase w = GetParam();
    HexGeometry g{w.cellWidth};
    const HudMargins hud = DefaultHudMargins(w.width, w.height);
    const Camera2D cam = FitFieldCamera(w.width, w.height, g, hud);
    const std::vector<Vector3Int> cells = FieldCells();
    // A hexagon of radius 12 has 3 * 12 * 13 + 1 = 469 cells; a wrong cell list would make the
    // bounds below meaningless.
    ASSERT_EQ(cells.size(), 469u);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (Vector3Int c : cells)
        for (Vec2 p : HexCornersOnScreen(cam, g, c)) {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
    const float eps = 0.01f;
    EXPECT_GE(minX, -eps);
    EXPECT_LE(maxX, w.width - hud.right + eps);
    EXPECT_GE(minY, hud.top - eps);
    EXPECT_LE(maxY, w.height - hud.bottom + eps);
    // Tight: one direction fills the free area but for the border.
    const float usedX = (maxX - minX) / (w.width - hud.right - 16);
    // The 16 pixels are the border of both sides together. Usually one of the two ratios stays
    // below 1, because the field keeps its shape, so the larger one is tested.
    const float usedY = (maxY - minY) / (w.height - hud.bottom - hud.top - 16);
    EXPECT_NEAR(std::max(usedX, usedY), 1.0f, 0.002f);
    // Centred in the free area.
    EXPECT_NEAR((minX + maxX) / 2, (w.width - hud.right) / 2, 0.05f);
    EXPECT_NEAR((minY + maxY) / 2, hud.top + (w.height - hud.bottom - hud.top) / 2, 0.05f);
}

// Compares drawing with picking: for each of the six edges of each cell, a point just inside must
// pick the cell itself and a point just outside the neighbour across that edge.
TEST_P(FieldCameraFit, EdgesOfEveryDrawnHexagonSplitTheSameCellsAsThePointerTest) {
    const WindowCase w = GetParam();
    HexGeometry g{w.cellWidth};
    const Camera2D cam = FitFieldCamera(w.width, w.height, g, DefaultHudMargins(w.width, w.height));
    for (Vector3Int c : FieldCells()) {
        const auto corners = HexCornersOnScreen(cam, g, c);
        const Vec2 centre = cam.WorldToScreen(g.CellToWorld(c));
        // The centre has to survive the way to the screen and back first; if it does not, the edge
        // checks for this cell say nothing.
        ASSERT_EQ(g.WorldToCell(cam.ScreenToWorld(centre)), c);
        for (int i = 0; i < 6; ++i) {
            const Vec2 a = corners[static_cast<std::size_t>(i)];
            // The remainder closes the outline: edge 5 runs from corner 5 back to corner 0.
            const Vec2 b = corners[static_cast<std::size_t>((i + 1) % 6)];
            // The middle of an edge is its point farthest from both corners, where a third cell
            // could be picked instead.
            const Vec2 mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
            const float dx = mid.x - centre.x, dy = mid.y - centre.y;
            const float len = std::hypot(dx, dy);
            // A fifth of a pixel either side of the drawn edge.
            const float step = 0.2f / len;
            // dx and dy reach from the centre to the edge, so scaling them by step moves the point
            // exactly 0.2 pixels. With len = 20, step is 0.01 and 20 * 0.01 = 0.2.
            const Vec2 inside{mid.x - dx * step, mid.y - dy * step};
            const Vec2 outside{mid.x + dx * step, mid.y + dy * step};
            EXPECT_EQ(g.WorldToCell(cam.ScreenToWorld(inside)), c) << "edge " << i;
            // Edge i faces neighbour direction i: upper right first, clockwise.
            EXPECT_EQ(g.WorldToCell(cam.ScreenToWorld(outside)), GetHexNeighbor(c, i)) << "edge " << i;
        }
    }
}

// Wide and tall windows make different directions the limiting one, and the cell widths 0.16 and
// 2.5 show that the fit does not lean on cells one unit wide.
INSTANTIATE_TEST_SUITE_P(Windows, FieldCameraFit,
                         ::testing::Values(WindowCase{1280, 720, 1.0f}, WindowCase{1920, 1080, 1.0f},
                                           WindowCase{800, 600, 1.0f}, WindowCase{600, 1000, 1.0f},
                                           WindowCase{3840, 600, 1.0f}, WindowCase{1280, 720, 0.16f},
                                           WindowCase{400, 300, 2.5f}));

TEST(FieldCamera, TinyWindowKeepsNoHudStripsAndStillShowsTheField) {
    const HudMargins hud = DefaultHudMargins(300, 200);
    EXPECT_EQ(hud.right, 0);
    EXPECT_EQ(hud.bottom, 0);
    EXPECT_EQ(hud.top, 0);
    // A window of one pixel is smaller than the border itself: 1 - 16 is negative. The scale must
    // still come out above zero, or the field would vanish or be mirrored.
    const Camera2D cam = FitFieldCamera(1, 1, HexGeometry{}, hud);
    EXPECT_GT(cam.pixelsPerUnit, 0);
}

// The position is rounded down to a whole pixel and half a pixel is added, so 10 and 10.75 both
// give 10.5.
TEST(FieldCamera, MousePixelIsTestedAtItsCentre) {
    EXPECT_EQ(PixelCentre(10, 20), (Vec2{10.5f, 20.5f}));
    EXPECT_EQ(PixelCentre(10.75f, 0.2f), (Vec2{10.5f, 0.5f}));
}

// The inset is measured along the line from centre to corner: each corner's distance to the centre
// must shrink by one pixel, whatever the zoom.
TEST(FieldCamera, InsetPullsCornersTowardsTheCentreByPixels) {
    HexGeometry g{};
    const Camera2D cam = FitFieldCamera(1280, 720, g, DefaultHudMargins(1280, 720));
    const auto full = HexCornersOnScreen(cam, g, {3, -2, 0});
    const auto inset = HexCornersOnScreen(cam, g, {3, -2, 0}, 1.0f);
    const Vec2 c = cam.WorldToScreen(g.CellToWorld({3, -2, 0}));
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(std::hypot(full[i].x - c.x, full[i].y - c.y) - std::hypot(inset[i].x - c.x, inset[i].y - c.y), 1.0f,
                    1e-3f);
}

}  // namespace
}  // namespace sotka
