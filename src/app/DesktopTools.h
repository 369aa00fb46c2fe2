#pragma once
// The desktop's tools that are not the game: a screenshot after some
// frames, timing runs that drive the pointer like a player, and the
// end-to-end printer that tells a test where cells and controls are.

#include <string>

#include "backend/sdl/DesktopApp.h"

namespace sotka {

struct ToolOptions {
    std::string screenshot;  // write the picture here after `frames`
    int frames = 0;
    int benchFrames = 0;  // frames to time, then print the figures
    // idle, hover (the pointer crosses the field every frame), tool (hoe
    // clicks with their animations), calendar, backpack, shop (hover with
    // that panel open).
    std::string benchMode = "idle";
    bool demoField = false;  // fill the field with every kind of cell
    std::string e2eFile;     // where to write cell and control positions
    std::string openPanel;   // a panel to open before the screenshot
};

int RunDesktopTool(const DesktopOptions& desktop, const ToolOptions& tool);

}  // namespace sotka
