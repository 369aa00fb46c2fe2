/*
 * Converts points between screen and world, each function undoing the other; by default pixel
 * (672, 328) is world (1, 1).
 */
#include "platform/Camera.h"

namespace sotka {

Vec2 Camera2D::ScreenToWorld(Vec2 s) const {
    return {centre.x + (s.x - screenSize.x / 2) / pixelsPerUnit, centre.y - (s.y - screenSize.y / 2) / pixelsPerUnit};
}

Vec2 Camera2D::WorldToScreen(Vec2 w) const {
    return {screenSize.x / 2 + (w.x - centre.x) * pixelsPerUnit, screenSize.y / 2 - (w.y - centre.y) * pixelsPerUnit};
}

}  // namespace sotka
