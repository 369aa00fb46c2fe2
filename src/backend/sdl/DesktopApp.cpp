/*
 * Opens the window, builds the engine with its desktop services and runs the frame loop. Frame()
 * takes the events, steps the game and calls Compose(), which lays out the interface, gathers the
 * changed boxes, merges them and paints just those. Run() repeats this at the display's rate and
 * sleeps while nothing moves, judging by what the last frame changed and what the scheduler waits
 * for. Open() must succeed before the other steps are used, since they rely on the objects it
 * creates.
 */
#include "backend/sdl/DesktopApp.h"

#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <iostream>
#include <stb_image_write.h>

#include "backend/curl/CurlHttpClient.h"
#include "backend/notify/LibnotifySink.h"
#include "backend/physics/Box2DPhysics.h"
#include "backend/sdl/FieldRenderer.h"
#include "backend/sdl/SdlApplication.h"
#include "backend/sdl/SdlAudio.h"
#include "backend/sdl/SpriteAtlas.h"
#include "backend/sdl/TextCache.h"
#include "backend/sdl/UiPainter.h"
#include "platform/AppData.h"
#include "platform/DataFiles.h"
#include "platform/Preferences.h"
#include "platform/Scene.h"
#include "scenes/PlayScene.h"

namespace sotka {

namespace {

std::atomic<bool> gStopRequested{false};
// The handler does no more than set the flag, as little is allowed inside a signal handler;
// Frame() reads it after the events and ends the loop.
extern "C" void OnStopSignal(int) { gStopRequested = true; }

Services DesktopServices() {
    Services s;
    s.log = std::make_unique<StderrLog>();
    s.clock = std::make_unique<SystemClock>();
    // The log and the clock are created first because the services from here on are built with
    // references to them.
    s.prefs = std::make_unique<FilePreferenceStore>(DefaultPreferencesFile(), *s.log, *s.clock);
    s.physics = MakeBox2DPhysicsWorld();
    s.browser = std::make_unique<SpawnBrowserOpener>(*s.log);
    s.application = std::make_unique<SdlApplication>();
    s.http = std::make_unique<CurlHttpClient>(*s.log);
    s.notifications = std::make_unique<LibnotifySink>();
    // Without a sound device the game plays on silently.
    if (auto device = MakeSdlAudioDevice(*s.log)) s.audio = std::move(device);
    return s;
}

// Processor time of the calling thread alone, so waiting and other threads do not count in cpuMs.
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// A steady clock, so changing the system's time cannot make a step jump or run backwards.
double NowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Rounds outwards, so a partly covered pixel is included: x 10.4 with width 5 ends at 15.4 and
// becomes 10 to 16, width 6.
SDL_Rect ToSdl(const Rect& r) {
    const int x0 = static_cast<int>(std::floor(r.x)), y0 = static_cast<int>(std::floor(r.y));
    const int x1 = static_cast<int>(std::ceil(r.Right())), y1 = static_cast<int>(std::ceil(r.Bottom()));
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// Overlapping boxes become one; many small boxes or most of the window
// become a single box, which costs less to draw and to hand over.
std::vector<Rect> MergeBoxes(std::vector<Rect> boxes, const Rect& whole) {
    std::vector<Rect> out;
    for (Rect r : boxes) {
        r = r.Intersect(whole);
        if (r.Empty()) continue;
        // Whole pixels, so neighbouring boxes meet without seams.
        const SDL_Rect s = ToSdl(r);
        out.push_back(
            {static_cast<float>(s.x), static_cast<float>(s.y), static_cast<float>(s.w), static_cast<float>(s.h)});
    }
    // A merged box may now touch one that was compared earlier, so the search starts over after
    // each merge. It ends because a merge removes one box from the list.
    bool merged = true;
    while (merged) {
        merged = false;
        for (std::size_t i = 0; i < out.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < out.size(); ++j) {
                // Two 10 x 10 boxes with a gap of 2 have a union of 22 x 10 = 220, within 200 *
                // 1.3 = 260, so they merge. With a gap of 7 the union is 270 and they stay apart.
                const Rect u = out[i].Union(out[j]);
                const float sum = out[i].w * out[i].h + out[j].w * out[j].h;
                // Overlapping, or so close that one box wastes little.
                if (!out[i].Intersect(out[j]).Empty() || u.w * u.h <= sum * 1.3f) {
                    out[i] = u;
                    out.erase(out.begin() + static_cast<long>(j));
                    merged = true;
                    break;
                }
            }
    }
    // No two boxes overlap by now, so the plain sum counts no pixel twice. In a 1280 x 720 window
    // the limit of 0.6 is 552960 pixels.
    float area = 0;
    for (const Rect& r : out) area += r.w * r.h;
    if (out.size() > 32 || area > 0.6f * whole.w * whole.h) {
        Rect u{};
        for (const Rect& r : out) u = u.Union(r);
        return out.empty() ? out : std::vector<Rect>{u};
    }
    return out;
}

}  // namespace

DesktopApp::DesktopApp(DesktopOptions options) : options_(options) {}

// Works after an Open() that stopped halfway too: resetting an empty pointer does nothing, and the
// window and renderer are checked for null.
DesktopApp::~DesktopApp() {
    // Textures go before the renderer, the engine's scenes before the
    // services they use.
    ui_.reset();
    painter_.reset();
    field_.reset();
    text_.reset();
    sprites_.reset();
    engine_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
}

// Valid once Open() has created the engine; before that the pointer is empty. The same holds for
// ui() and layout().
Engine& DesktopApp::engine() { return *engine_; }
UiController& DesktopApp::ui() { return *ui_; }
const UiLayout& DesktopApp::layout() { return ui_->layout(); }
long DesktopApp::fieldCellsDrawn() const { return field_ ? field_->cellsDrawn() : 0; }

// An output 2560 wide for a window 1280 wide gives 2. The width alone decides, so both axes share
// one scale, and a window width of 0 counts as 1.
float DesktopApp::PixelScale() const {
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    return static_cast<float>(ow) / static_cast<float>(std::max(1, ww));
}

bool DesktopApp::Open() {
    std::signal(SIGTERM, OnStopSignal);
    std::signal(SIGINT, OnStopSignal);
    // The software renderer draws into the window's own surface, which keeps
    // its pixels between frames: only changed boxes need drawing. Without
    // this hint SDL might present through OpenGL, a second software
    // renderer on a machine without a GPU.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    // The hints are read when the window and renderer are made, so they must be set before both.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::cerr << "The window system cannot start: " << SDL_GetError() << "\n";
        return false;
    }
    window_ = SDL_CreateWindow("Сотка", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options_.width, options_.height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        std::cerr << "The window cannot be opened: " << SDL_GetError() << "\n";
        return false;
    }
    SDL_SetWindowMinimumSize(window_, 800, 500);
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) {
        std::cerr << "No renderer: " << SDL_GetError() << "\n";
        return false;
    }
    // The engine comes before the drawing objects because they are given its log. The field and
    // the painter in turn are built on the sprites and the text.
    engine_ = std::make_unique<Engine>(DesktopServices());
    ILog& log = engine_->log();
    sprites_ = std::make_unique<SpriteAtlas>(renderer_, GameDataRoot() / "art" / "sprites.json", log);
    text_ = std::make_unique<TextCache>(renderer_, log);
    field_ = std::make_unique<FieldRenderer>(renderer_, *sprites_);
    painter_ = std::make_unique<UiPainter>(renderer_, *text_, *sprites_);
    ui_ = std::make_unique<UiController>(*text_);
    RegisterGameScenes(*engine_, GameDataRoot());
    if (!engine_->LoadScene(options_.scene)) {
        std::cerr << "There is no scene " << options_.scene << "\n";
        return false;
    }
    SDL_StartTextInput();
    // Taken last, so the time spent loading is not counted in the first step.
    lastTick_ = NowSeconds();
    return true;
}

void DesktopApp::Compose() {
    const auto t0 = std::chrono::steady_clock::now();
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    const Vec2 win{static_cast<float>(w), static_cast<float>(h)};
    const Rect whole{0, 0, win.x, win.y};
    int percent = options_.uiScalePercent;
    // The option wins when it is above 0; otherwise the player's setting is used, and 0 goes on to
    // FitUiScale() if none is stored.
    if (percent <= 0) percent = engine_->prefs().GetInt("UiScale", 0);
    ui_->Layout(*engine_, win, FitUiScale(win, percent), engine_->Time());
    const UiLayout& layout = ui_->layout();
    // The field's room comes from the interface's layout, so the interface is laid out first. The
    // camera is refitted when the room or the window size differs from the last frame, and the old
    // picture is then useless everywhere.
    if (!(layout.fieldRoom == fieldRoom_) || !(win == windowSize_)) {
        field_->Layout(*engine_, win, layout.fieldRoom);
        fieldRoom_ = layout.fieldRoom;
        windowSize_ = win;
        fullRedraw_ = true;
    }
    // Set after this frame's step, so the game meets the new value in the next one.
    engine_->input().pointerOverUi = ui_->PointerOverUi();

    std::vector<Rect> dirty;
    // Runs even when the whole window will be redrawn: it brings the field's cache up to date,
    // which Paint() below merely copies from.
    field_->Update(*engine_, dirty);
    painter_->CollectDirty(layout, *ui_, dirty);
    if (fullRedraw_) {
        dirty.assign(1, whole);
        fullRedraw_ = false;
    }
    const std::vector<Rect> boxes = MergeBoxes(std::move(dirty), whole);
    std::vector<SDL_Rect> rects;
    rects.reserve(boxes.size());
    double pixels = 0;
    for (const Rect& box : boxes) {
        const SDL_Rect r = ToSdl(box);
        // The field goes first and replaces what the box held, then the interface is painted over
        // it. The clip keeps widgets that reach out of the box from being drawn twice on pixels
        // outside it.
        SDL_RenderSetClipRect(renderer_, &r);
        field_->Paint(box);
        painter_->Paint(layout, *ui_, box);
        rects.push_back(r);
        pixels += static_cast<double>(r.w) * r.h;
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    changed_ = !rects.empty();
    if (changed_) {
        // SDL may hold drawing commands back in a batch; they must reach the surface before its
        // boxes are handed to the window system.
        SDL_RenderFlush(renderer_);
        SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    }
    last_.paintMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    last_.dirtyPixels = pixels;
}

bool DesktopApp::Frame() {
    const auto start = std::chrono::steady_clock::now();
    const double cpu0 = ThreadCpuMs();
    // Cleared before the events are polled, as HandleEvent() sets it and Run() reads it after the
    // frame.
    sawInput_ = false;
    SDL_Event ev;
    bool running = running_;
    while (SDL_PollEvent(&ev)) HandleEvent(ev, running);
    if (gStopRequested) running = false;
    running_ = running;
    if (!running_) return false;
    const double now = NowSeconds();
    // After a pause of 2 seconds the game moves on by 0.5 at most, so a stall does not become one
    // huge step. Timed runs take 1/60 whatever the clock says, which makes them repeatable.
    const double dt = options_.timed ? 1.0 / 60.0 : std::clamp(now - lastTick_, 0.0, 0.5);
    lastTick_ = now;
    engine_->Step(dt);
    if (afterStep) afterStep(*this);
    Compose();
    last_.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    last_.cpuMs = ThreadCpuMs() - cpu0;
    return true;
}

int DesktopApp::Run() {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    // An unknown display, a failed query or a reported rate of 0 falls back to 60.
    const int hz = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
                       ? mode.refresh_rate
                       : 60;
    const double period = 1.0 / std::clamp(hz, 30, 240);
    while (true) {
        const double begin = NowSeconds();
        if (!Frame()) break;
        Scheduler& s = engine_->scheduler();
        // A change in the last frame, input or a routine waiting for a frame or physics step keeps
        // the loop at full rate.
        const bool moving =
            changed_ || sawInput_ || s.HasFrameWaiters() || s.HasEndOfFrameWaiters() || s.HasPhysicsWaiters();
        if (!moving) {
            // Nothing on screen moves: sleep until an event comes or a
            // routine's timed wait is due, and look again now and then for
            // whatever the game does in its frames.
            double wait = 0.25;
            // A routine due in 0.1 seconds shortens the wait to 100 ms; one already overdue makes
            // it 0. With no timed wait the loop looks again after 250 ms.
            if (auto next = s.NextWakeTime()) wait = std::clamp(*next - engine_->Time(), 0.0, wait);
            // The null pointer leaves the event in the queue, so Frame() still finds it.
            SDL_WaitEventTimeout(nullptr, static_cast<int>(wait * 1000));
        } else if (const double left = period - (NowSeconds() - begin); left > 0.001) {
            // At 60 Hz the period is 16.7 ms: a frame that took 5.2 leaves 11.5, cut to 11 whole
            // milliseconds.
            SDL_Delay(static_cast<Uint32>(left * 1000));
        }
    }
    return 0;
}

bool DesktopApp::WritePng(const std::string& file) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 4);
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), w * 4) != 0) {
        engine_->log().Error(std::string("The picture cannot be read back: ") + SDL_GetError());
        return false;
    }
    // The bytes run red, green, blue, alpha, so alpha sits at 3, 7, 11 and so on. Setting it to
    // 255 makes the picture opaque whatever the surface held there.
    for (std::size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    if (!stbi_write_png(file.c_str(), w, h, 4, px.data(), w * 4)) {
        engine_->log().Error("The picture cannot be written to " + file);
        return false;
    }
    return true;
}

int RunDesktop(const DesktopOptions& options) {
    DesktopApp app(options);
    if (!app.Open()) return 1;
    return app.Run();
}

}  // namespace sotka
