#pragma once

#include "platform/Input.h"

namespace sotka {

// The camera: a world point at the screen's centre and a zoom in pixels per
// world unit. Screen y grows downward, world y upward.
struct Camera2D {
    Vec2 centre{};
    float pixelsPerUnit = 32.0f;
    Vec2 screenSize{1280, 720};

    Vec2 ScreenToWorld(Vec2 screen) const;
    Vec2 WorldToScreen(Vec2 world) const;
};

}  // namespace sotka
