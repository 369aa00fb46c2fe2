#pragma once
// The desktop game: an SDL window running the engine, with the field and
// the interface drawn by SDL's software renderer straight into the window's
// surface. Only what changed is drawn again each frame and only those boxes
// are handed to the window system, so a still game costs almost nothing and
// a pointer moving over the field redraws two cells.
//
// Tools that are not the game (screenshots, timing runs, the end-to-end
// printer, the demo field) live in src/app and use the hooks below.
//
// Lifetimes: the app owns the window, the renderer and the engine; Close()
// (or the destructor) releases them in the right order.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/UiController.h"
#include "platform/WidgetLayout.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace sotka {

class Engine;
class FieldRenderer;
class SpriteAtlas;
class TextCache;
class UiPainter;

struct DesktopOptions {
    int scene = 0;  // the main menu
    int width = 1280;
    int height = 720;
    int uiScalePercent = 0;  // 0: fit the window (or the player's setting)
    bool timed = false;      // fixed 1/60 s steps, no frame cap, no waiting
};

// What one frame cost, for the timing runs.
struct FrameFigures {
    double wallMs = 0;
    double cpuMs = 0;
    double paintMs = 0;
    double dirtyPixels = 0;
};

class DesktopApp {
public:
    explicit DesktopApp(DesktopOptions options);
    ~DesktopApp();
    DesktopApp(const DesktopApp&) = delete;
    DesktopApp& operator=(const DesktopApp&) = delete;

    // Opens the window and loads the first scene; false with a message on
    // standard error when that cannot be done.
    bool Open();
    // One frame: events, the game's step, layout, drawing, presenting.
    // False once the player has closed the window (or a stop was asked).
    bool Frame();
    // Frames until the window closes, at the display's rate, waiting for
    // events while nothing moves. The exit code.
    int Run();

    Engine& engine();
    UiController& ui();
    const UiLayout& layout();
    SDL_Window* window() const { return window_; }
    // Window pixels of a window coordinate (they differ on HiDPI screens).
    float PixelScale() const;
    const FrameFigures& lastFrame() const { return last_; }
    long fieldCellsDrawn() const;
    // The picture of the window as it was last presented.
    bool WritePng(const std::string& file);

    // Called after each step of the game, before the frame is drawn.
    std::function<void(DesktopApp&)> afterStep;

private:
    void HandleEvent(const SDL_Event& e, bool& running);
    void Compose();

    DesktopOptions options_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<SpriteAtlas> sprites_;
    std::unique_ptr<TextCache> text_;
    std::unique_ptr<FieldRenderer> field_;
    std::unique_ptr<UiPainter> painter_;
    std::unique_ptr<UiController> ui_;
    bool running_ = true;
    bool fullRedraw_ = true;
    Rect fieldRoom_{};
    Vec2 windowSize_{};
    double lastTick_ = 0;
    bool sawInput_ = false;
    bool changed_ = true;
    FrameFigures last_;
};

// Runs the game in a window until it is closed; the exit code.
int RunDesktop(const DesktopOptions& options);

}  // namespace sotka
