#pragma once
// The desktop game: an SDL window running a play scene with the field and
// HUD drawn each frame, plus the picture and timing runs used for the docs.

#include <optional>
#include <string>

namespace sotka {

struct DesktopOptions {
    int scene = 0;  // the main menu
    int width = 1280;
    int height = 720;
    std::string screenshot;  // write the picture here after `frames`
    int frames = 0;          // frames to run before a screenshot (0: play)
    int benchFrames = 0;     // frames to time, then print the figures
    bool demoField = false;  // fill the field with every kind of cell
    bool softwareRenderer = false;
    bool printCellPositions = false;  // SOTKA_E2E: where a few cells are on screen
};

// Runs until the window closes (or the frames are done); the exit code.
int RunDesktop(const DesktopOptions& options);

}  // namespace sotka
