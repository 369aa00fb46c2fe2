#include "backend/sdl/DesktopApp.h"

#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <stb_image_write.h>
#include <sys/resource.h>
#include <vector>

#include "backend/physics/Box2DPhysics.h"
#include "backend/sdl/DemoField.h"
#include "backend/sdl/FieldRenderer.h"
#include "backend/sdl/SdlApplication.h"
#include "backend/sdl/SpriteAtlas.h"
#include "field/SmartTilemap.h"
#include "platform/AppData.h"
#include "platform/DataFiles.h"
#include "platform/Scene.h"
#include "scenes/PlayScene.h"

#if __has_include("backend/sdl/WidgetRenderer.h")
#include "backend/sdl/WidgetRenderer.h"
#define SOTKA_HAS_WIDGETS 1
#endif
#if __has_include("backend/sdl/SdlAudio.h")
#include "backend/sdl/SdlAudio.h"
#define SOTKA_HAS_AUDIO 1
#endif

namespace sotka {

namespace {

std::atomic<bool> gStopRequested{false};
extern "C" void OnStopSignal(int) { gStopRequested = true; }

std::optional<Key> KeyOf(SDL_Keycode k) {
    switch (k) {
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_ESCAPE:
            return Key::Escape;
        case SDLK_1:
        case SDLK_KP_1:
            return Key::Digit1;
        case SDLK_2:
        case SDLK_KP_2:
            return Key::Digit2;
        case SDLK_3:
        case SDLK_KP_3:
            return Key::Digit3;
        case SDLK_4:
        case SDLK_KP_4:
            return Key::Digit4;
        default:
            return std::nullopt;
    }
}

std::optional<PointerButton> ButtonOf(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT:
            return PointerButton::Left;
        case SDL_BUTTON_RIGHT:
            return PointerButton::Right;
        case SDL_BUTTON_MIDDLE:
            return PointerButton::Middle;
        default:
            return std::nullopt;
    }
}

Services DesktopServices() {
    Services s;
    s.log = std::make_unique<StderrLog>();
    s.clock = std::make_unique<SystemClock>();
    s.prefs = std::make_unique<FilePreferenceStore>(DefaultPreferencesFile(), *s.log, *s.clock);
    s.physics = MakeBox2DPhysicsWorld();
    s.browser = std::make_unique<SpawnBrowserOpener>(*s.log);
    s.application = std::make_unique<SdlApplication>();
#ifdef SOTKA_HAS_AUDIO
    // Without a sound device the game plays on silently.
    if (auto device = MakeSdlAudioDevice(*s.log)) s.audio = std::move(device);
#endif
    return s;
}

bool WritePng(SDL_Renderer* renderer, const std::string& file, ILog& log) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 4);
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), w * 4) != 0) {
        log.Error(std::string("The picture cannot be read back: ") + SDL_GetError());
        return false;
    }
    for (std::size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    if (!stbi_write_png(file.c_str(), w, h, 4, px.data(), w * 4)) {
        log.Error("The picture cannot be written to " + file);
        return false;
    }
    return true;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(
        std::clamp(p * static_cast<double>(v.size() - 1) + 0.5, 0.0, static_cast<double>(v.size() - 1)));
    return v[i];
}

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The window pixel a world point falls on, in window coordinates.
Vec2 WindowPoint(const Camera2D& cam, Vec2 world, float scaleX, float scaleY) {
    const Vec2 s = cam.WorldToScreen(world);
    return {s.x / scaleX, s.y / scaleY};
}

}  // namespace

int RunDesktop(const DesktopOptions& opt) {
    std::signal(SIGTERM, OnStopSignal);
    std::signal(SIGINT, OnStopSignal);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::cerr << "The window system cannot start: " << SDL_GetError() << "\n";
        return 1;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    if (opt.softwareRenderer) {
        // Otherwise SDL may present the software picture through OpenGL,
        // which on a machine without a GPU is a second software renderer.
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    SDL_Window* window = SDL_CreateWindow("Сотка", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, opt.width,
                                          opt.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        std::cerr << "The window cannot be opened: " << SDL_GetError() << "\n";
        SDL_Quit();
        return 1;
    }
    const bool timed = opt.frames > 0 || opt.benchFrames > 0;
    Uint32 flags = opt.softwareRenderer ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED;
    if (!timed) flags |= SDL_RENDERER_PRESENTVSYNC;
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, flags);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        std::cerr << "No renderer: " << SDL_GetError() << "\n";
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }

    int exitCode = 0;
    {
        Engine engine(DesktopServices());
        ILog& log = engine.log();
        SpriteAtlas sprites(renderer, GameDataRoot() / "art" / "sprites.json", log);
        FieldRenderer field(renderer, sprites);
#ifdef SOTKA_HAS_WIDGETS
        WidgetRenderer widgets(window, renderer, sprites, log);
#endif
        RegisterGameScenes(engine, GameDataRoot());
        if (!engine.LoadScene(opt.scene)) {
            std::cerr << "There is no scene " << opt.scene << "\n";
            exitCode = 2;
        }
        InputState& input = engine.input();
        int outW = 0, outH = 0;
        auto layout = [&] {
            SDL_GetRendererOutputSize(renderer, &outW, &outH);
            field.Layout(engine, outW, outH);
        };
        // Window coordinates to output pixels (they differ on HiDPI screens).
        auto pixelScale = [&](float& sx, float& sy) {
            int ww = 1, wh = 1;
            SDL_GetWindowSize(window, &ww, &wh);
            sx = static_cast<float>(outW) / static_cast<float>(std::max(1, ww));
            sy = static_cast<float>(outH) / static_cast<float>(std::max(1, wh));
        };
        auto toPixels = [&](int x, int y) {
            float sx = 1, sy = 1;
            pixelScale(sx, sy);
            return PixelCentre(static_cast<float>(x) * sx, static_cast<float>(y) * sy);
        };
        std::vector<double> fieldMs, widgetMs, presentMs;
        auto msSince = [](std::chrono::steady_clock::time_point t) {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
        };
        // The composed frame (field and widgets) is kept in a target texture:
        // when neither the field nor the interface would draw anything else,
        // the frame is copied again instead of being rasterised again.
        SDL_Texture* composed = nullptr;
        int composedW = 0, composedH = 0;
        std::uint64_t lastFieldKey = 0, lastUiKey = 0;
        bool composedValid = false;
        engine.onDraw = [&] {
            const auto t0 = std::chrono::steady_clock::now();
#ifdef SOTKA_HAS_WIDGETS
            field.showPointerCell = !widgets.PointerOverUi();
            const std::uint64_t uiKey = widgets.Prepare(engine);
#else
            const std::uint64_t uiKey = 0;
#endif
            const std::uint64_t fieldKey = field.FrameKey(engine);
            int frameW = 0, frameH = 0;
            SDL_GetRendererOutputSize(renderer, &frameW, &frameH);
            if (!composed || composedW != frameW || composedH != frameH) {
                if (composed) SDL_DestroyTexture(composed);
                composed =
                    SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, frameW, frameH);
                if (composed) SDL_SetTextureBlendMode(composed, SDL_BLENDMODE_NONE);
                composedW = frameW;
                composedH = frameH;
                composedValid = false;
            }
            const bool reuse = composed && composedValid && fieldKey == lastFieldKey && uiKey == lastUiKey;
            // Screenshots draw into a target of their own: compose into ours,
            // then copy into whatever was the target before.
            SDL_Texture* outer = SDL_GetRenderTarget(renderer);
            if (!reuse) {
                if (composed) SDL_SetRenderTarget(renderer, composed);
                if (!field.Draw(engine)) {
                    SDL_SetRenderDrawColor(renderer, field.background.r, field.background.g, field.background.b, 255);
                    SDL_RenderClear(renderer);
                }
                fieldMs.push_back(msSince(t0));
#ifdef SOTKA_HAS_WIDGETS
                const auto t1 = std::chrono::steady_clock::now();
                widgets.Render();
                widgetMs.push_back(msSince(t1));
#endif
                if (composed) SDL_SetRenderTarget(renderer, outer);
                composedValid = composed != nullptr;
                lastFieldKey = fieldKey;
                lastUiKey = uiKey;
            } else {
                fieldMs.push_back(msSince(t0));
                widgetMs.push_back(0.0);
            }
            if (composed) SDL_RenderCopy(renderer, composed, nullptr, nullptr);
#ifdef SOTKA_HAS_WIDGETS
            widgets.Finish(engine);
#endif
        };

        const int framesToRun = opt.benchFrames > 0 ? opt.benchFrames : opt.frames;
        std::vector<double> frameMs, cpuMs;
        frameMs.reserve(static_cast<std::size_t>(std::max(0, framesToRun)));
        cpuMs.reserve(frameMs.capacity());
        bool running = exitCode == 0;
        bool demoDone = !opt.demoField;
        bool positionsPrinted = !opt.printCellPositions;
        int frame = 0;
        auto last = std::chrono::steady_clock::now();
        layout();
        while (running) {
            const auto frameStart = std::chrono::steady_clock::now();
            const double cpuStart = ThreadCpuMs();
#ifdef SOTKA_HAS_WIDGETS
            widgets.BeginFrame();
#endif
            SDL_Event ev;
            while (SDL_PollEvent(&ev)) {
                if (ev.type == SDL_QUIT || (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_CLOSE)) {
                    running = false;
                    continue;
                }
                if (ev.type == SDL_WINDOWEVENT &&
                    (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || ev.window.event == SDL_WINDOWEVENT_RESIZED)) {
                    layout();
                }
                bool uiTook = false;
#ifdef SOTKA_HAS_WIDGETS
                uiTook = widgets.HandleEvent(ev);
#endif
                switch (ev.type) {
                    case SDL_KEYDOWN:
                        if (!uiTook && !ev.key.repeat)
                            if (auto k = KeyOf(ev.key.keysym.sym)) input.PressKey(*k);
                        break;
                    case SDL_MOUSEWHEEL:
                        // Positive is away from the player, whatever the system's setting.
                        if (!uiTook)
                            input.scroll +=
                                ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.preciseY : ev.wheel.preciseY;
                        break;
                    case SDL_MOUSEMOTION:
                        input.pointer = toPixels(ev.motion.x, ev.motion.y);
                        break;
                    case SDL_MOUSEBUTTONDOWN:
                    case SDL_MOUSEBUTTONUP: {
                        const Vec2 p = toPixels(ev.button.x, ev.button.y);
                        input.pointer = p;
                        if (!uiTook)
                            if (auto b = ButtonOf(ev.button.button))
                                input.pointerEvents.push_back({*b, ev.type == SDL_MOUSEBUTTONDOWN, p});
                        break;
                    }
                    default:
                        break;
                }
            }
            if (gStopRequested) running = false;
            if (!running) break;

            // Scenes may reset the camera when they load; the window decides.
            layout();
            double dt = 1.0 / 60.0;
            if (!timed) {
                const auto now = std::chrono::steady_clock::now();
                dt = std::clamp(std::chrono::duration<double>(now - last).count(), 0.0, 0.1);
                last = now;
            }
            engine.Step(dt);
            if (!demoDone && SmartTilemap::instance && !SmartTilemap::instance->tiles.empty()) {
                FillDemoField(*SmartTilemap::instance);
                demoDone = true;
                engine.onDraw();
            }
            if (!positionsPrinted && SmartTilemap::instance && SmartTilemap::instance->MainTilemap) {
                float sx = 1, sy = 1;
                pixelScale(sx, sy);
                const HexGeometry& g = SmartTilemap::instance->MainTilemap->geometry();
                int ww = 0, wh = 0;
                SDL_GetWindowSize(window, &ww, &wh);
                std::cout << "window " << ww << " " << wh << "\n";
                for (Vector3Int c : {Vector3Int{0, 0, 0}, Vector3Int{1, 0, 0}, Vector3Int{0, 1, 0}}) {
                    const Vec2 p = WindowPoint(engine.mainCamera, g.CellToWorld(c), sx, sy);
                    std::cout << "cell " << c.x << " " << c.y << " " << static_cast<int>(p.x) << " "
                              << static_cast<int>(p.y) << "\n";
                }
                std::cout << std::flush;
                positionsPrinted = true;
            }
            ++frame;
            const bool last_frame = framesToRun > 0 && frame >= framesToRun;
            if (last_frame && !opt.screenshot.empty() && !WritePng(renderer, opt.screenshot, log)) exitCode = 1;
            const auto presentStart = std::chrono::steady_clock::now();
            SDL_RenderPresent(renderer);
            presentMs.push_back(msSince(presentStart));
            frameMs.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frameStart).count());
            cpuMs.push_back(ThreadCpuMs() - cpuStart);
            if (last_frame) running = false;
        }

        if (opt.benchFrames > 0) {
            rusage ru{};
            getrusage(RUSAGE_SELF, &ru);
            // The first frames build the scene and the pictures; they are
            // start-up, not play.
            const std::size_t skip = std::min<std::size_t>(frameMs.size() / 10, 30);
            std::vector<double> wall(frameMs.begin() + static_cast<long>(skip), frameMs.end());
            std::vector<double> cpu(cpuMs.begin() + static_cast<long>(skip), cpuMs.end());
            std::printf("frames %zu (first %zu not counted), output %dx%d, renderer %s\n", wall.size(), skip, outW,
                        outH, [&] {
                            SDL_RendererInfo info{};
                            SDL_GetRendererInfo(renderer, &info);
                            return info.name ? info.name : "?";
                        }());
            std::printf("frame wall ms: median %.3f  p99 %.3f  max %.3f\n", Percentile(wall, 0.5),
                        Percentile(wall, 0.99), Percentile(wall, 1.0));
            std::printf("frame cpu ms:  median %.3f  p99 %.3f  max %.3f\n", Percentile(cpu, 0.5), Percentile(cpu, 0.99),
                        Percentile(cpu, 1.0));
            std::printf("field ms:      median %.3f  p99 %.3f (redrawn %ld times)\n", Percentile(fieldMs, 0.5),
                        Percentile(fieldMs, 0.99), field.redraws());
            std::printf("widgets ms:    median %.3f  p99 %.3f\n", Percentile(widgetMs, 0.5),
                        Percentile(widgetMs, 0.99));
            std::printf("present ms:    median %.3f  p99 %.3f\n", Percentile(presentMs, 0.5),
                        Percentile(presentMs, 0.99));
            std::printf("peak memory: %ld KiB\n", ru.ru_maxrss);
            std::fflush(stdout);
        }
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return exitCode;
}

}  // namespace sotka
