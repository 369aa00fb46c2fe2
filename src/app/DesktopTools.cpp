#include "app/DesktopTools.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/resource.h>
#include <vector>

#include "app/DemoField.h"
#include "economy/BuildingShopPanel.h"
#include "economy/InventoryManager.h"
#include "field/SmartTilemap.h"
#include "platform/Scene.h"
#include "player/PlayerController.h"
#include "tiles/SmartTile.h"
#include "ui/UIScript.h"

namespace sotka {

namespace {

// The buttons that open each panel, by widget name.
const std::map<std::string, std::vector<std::string>> kOpeners = {
    {"backpack", {"Backpack", "BackpackButton"}},
    {"calendar", {"CalendarSlot", "Календарь"}},
    {"seedshop", {"SeedShopButton"}},
    {"toolshop", {"ToolShopButton"}},
    {"settings", {"SettingsButton"}},
    // The menu's (and the HUD's) encyclopedia button, the menu's rain and online sheet.
    {"encyclopedia", {"CroponomButton"}},
    {"rain", {"LogoToggle"}},
    {"online", {"OnlineButton"}},
    {"backups", {"SettingsButton"}},
};
// A button inside the opened panel that the picture wants pressed as well.
const std::map<std::string, std::string> kThen = {
    {"backups", "BackupsButton"},
};

void PushMouse(DesktopApp& app, Vec2 pixel, int type, Uint8 button = SDL_BUTTON_LEFT) {
    const float s = app.PixelScale();
    SDL_Event e{};
    const int x = static_cast<int>(pixel.x / s), y = static_cast<int>(pixel.y / s);
    if (type == SDL_MOUSEMOTION) {
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(app.window());
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.type = static_cast<Uint32>(type);
        e.button.windowID = SDL_GetWindowID(app.window());
        e.button.button = button;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
    }
    SDL_PushEvent(&e);
}

void PushClick(DesktopApp& app, Vec2 pixel) {
    PushMouse(app, pixel, SDL_MOUSEMOTION);
    PushMouse(app, pixel, SDL_MOUSEBUTTONDOWN);
    PushMouse(app, pixel, SDL_MOUSEBUTTONUP);
}

bool ClickNamed(DesktopApp& app, const std::string& panel) {
    auto it = kOpeners.find(panel);
    // Any other name is a control's own widget name.
    const std::vector<std::string> own{panel};
    const std::vector<std::string>& names = it == kOpeners.end() ? own : it->second;
    for (const std::string& name : names)
        if (const PlacedWidget* p = app.layout().FindByName(name)) {
            PushClick(app, {p->rect.x + p->rect.w / 2, p->rect.y + p->rect.h / 2});
            return true;
        }
    return false;
}

void ClickWidget(DesktopApp& app, const Widget* w) {
    if (const PlacedWidget* p = w ? app.layout().Find(w) : nullptr)
        PushClick(app, {p->rect.x + p->rect.w / 2, p->rect.y + p->rect.h / 2});
}

// The food market's pictures, reached with the mouse like a player: the
// market ("market"), a building's confirmation page ("confirm") and the
// bought biogen carried over the field ("preview", and "refused" where its
// parts would stand on the rocks). The market is open on a
// month's first day only, so the picture opens its button for the day and
// hands the player the crops to pay with.
void StepMarketPicture(DesktopApp& app, const std::string& picture, int frame) {
    if (picture != "market" && picture != "confirm" && picture != "preview" && picture != "refused") return;
    BuildingShopPanel* market = BuildingShopPanel::instance;
    if (!market || !UIScript::instance || !InventoryManager::instance) return;
    if (frame == 2) {
        UIScript::instance->OpenBuildingsShop();
        InventoryManager::instance->AllCropsCollected = 140;
    }
    if (frame == 4)
        ClickWidget(app, app.layout().FindByName("BuildingShopButton")
                             ? app.layout().FindByName("BuildingShopButton")->widget
                             : nullptr);
    if (picture == "market") return;
    if (frame == 7)
        ClickWidget(app, market->buildingButtonsD.count(BuildingType::Biogen)
                             ? market->buildingButtonsD.at(BuildingType::Biogen).button
                             : nullptr);
    if (picture == "confirm") return;
    if (frame == 10) ClickWidget(app, market->ConfirmButton);
    if (frame == 13 && SmartTilemap::instance && SmartTilemap::instance->MainTilemap) {
        // The pointer over the field, where the biogen may stand, or at the
        // field's edge.
        const Vector3Int cell = picture == "refused" ? Vector3Int{1, 7, 0} : Vector3Int{2, 1, 0};
        const Vec2 at =
            app.engine().mainCamera.WorldToScreen(SmartTilemap::instance->MainTilemap->geometry().CellToWorld(cell));
        PushMouse(app, at, SDL_MOUSEMOTION);
    }
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(
        std::clamp(p * static_cast<double>(v.size() - 1) + 0.5, 0.0, static_cast<double>(v.size() - 1)));
    return v[i];
}

// A point of a figure-eight over the field's room, one step per frame, so
// that the pointer crosses new cells every frame.
Vec2 PathPoint(const Rect& room, int frame) {
    const double t = frame * 0.045;
    return {static_cast<float>(room.x + room.w * (0.5 + 0.42 * std::sin(t))),
            static_cast<float>(room.y + room.h * (0.5 + 0.40 * std::sin(2 * t)))};
}

// Writes where the field's cells and the controls are, whenever that
// changes, as whole lines in window coordinates:
//   window W H
//   cell X Y PX PY
//   widget NAME X Y W H TOP KIND BAR
// TOP is the name of the widget's top-level panel, KIND its kind's number
// and BAR 1 when that panel is an edge bar that always stays on screen.
class E2ePrinter {
public:
    explicit E2ePrinter(std::string file) : file_(std::move(file)) {}

    void Update(DesktopApp& app) {
        // Right after a scene load the last layout still holds the old
        // scene's widgets: wait for the next one.
        if (app.engine().activeScene() != scene_) {
            scene_ = app.engine().activeScene();
            return;
        }
        // The menu has no field: its controls are written all the same.
        SmartTilemap* field = SmartTilemap::instance;
        const bool withField = field && field->MainTilemap && !field->tiles.empty();
        std::ostringstream out;
        const float s = app.PixelScale();
        int ww = 0, wh = 0;
        SDL_GetWindowSize(app.window(), &ww, &wh);
        out << "window " << ww << " " << wh << "\n";
        if (withField) {
            const HexGeometry& g = field->MainTilemap->geometry();
            const Camera2D& cam = app.engine().mainCamera;
            for (const auto& e : field->tiles) {
                const Vector3Int c = e.tile->GetPosition();
                const Vec2 p = cam.WorldToScreen(g.CellToWorld(c));
                out << "cell " << c.x << " " << c.y << " " << static_cast<int>(p.x / s) << " "
                    << static_cast<int>(p.y / s) << " " << static_cast<int>(e.tile->type) << "\n";
            }
        }
        for (const PlacedWidget& p : app.layout().items) {
            if (!p.takesPointer || p.widget->name.empty()) continue;
            const Widget* top = p.widget;
            while (top->parent() && top->parent()->parent()) top = top->parent();
            std::string name = p.widget->name;
            std::replace(name.begin(), name.end(), ' ', '_');
            out << "widget " << name << " " << static_cast<int>(p.rect.x / s) << " " << static_cast<int>(p.rect.y / s)
                << " " << static_cast<int>(p.rect.w / s) << " " << static_cast<int>(p.rect.h / s) << " "
                << (top->name.empty() ? "-" : top->name.substr(0, top->name.find(' '))) << " "
                << static_cast<int>(p.widget->kind()) << " " << (top->reservesEdge ? 1 : 0) << "\n";
        }
        const std::string text = out.str();
        if (text == written_) return;
        written_ = text;
        // Whole files only: a reader never sees half a list.
        const std::string tmp = file_ + ".tmp";
        {
            std::ofstream f(tmp, std::ios::trunc);
            f << text;
        }
        std::error_code ec;
        std::filesystem::rename(tmp, file_, ec);
    }

private:
    const Scene* scene_ = nullptr;
    std::string file_;
    std::string written_;
};

}  // namespace

int RunDesktopTool(const DesktopOptions& desktop, const ToolOptions& tool) {
    DesktopOptions opt = desktop;
    opt.timed = tool.benchFrames > 0 || tool.frames > 0;
    DesktopApp app(opt);
    if (!app.Open()) return 1;

    std::unique_ptr<E2ePrinter> printer;
    if (!tool.e2eFile.empty()) printer = std::make_unique<E2ePrinter>(tool.e2eFile);
    bool demoDone = !tool.demoField;
    bool panelOpened = tool.openPanel.empty();
    std::string clicksLeft;
    int nextClick = 0;
    const bool paced = tool.openPanel.find(',') != std::string::npos;
    int frame = 0;
    const std::string mode = tool.benchMode;
    app.afterStep = [&](DesktopApp& a) {
        if (!demoDone && SmartTilemap::instance && !SmartTilemap::instance->tiles.empty()) {
            FillDemoField(*SmartTilemap::instance);
            demoDone = true;
        }
        if (printer) printer->Update(a);
    };
    if (!opt.timed) {
        // Play, with the printer watching.
        return app.Run();
    }

    const int total = tool.benchFrames > 0 ? tool.benchFrames : tool.frames;
    std::vector<double> wall, cpu, paint, dirty;
    int exitCode = 0;
    // The first frames build the scene and the pictures: start-up, not play.
    const int warmup = std::min(30, total / 10);
    for (frame = 0; frame < total; ++frame) {
        const Rect room = app.layout().fieldRoom;
        StepMarketPicture(app, tool.openPanel, frame);
        if (!panelOpened && frame == 3) {
            // "a,b,c": one control after the other, a second of real time
            // apart, so that the farm service can answer in between.
            const auto comma = tool.openPanel.find(',');
            ClickNamed(app, tool.openPanel.substr(0, comma));
            clicksLeft = comma == std::string::npos ? std::string() : tool.openPanel.substr(comma + 1);
            panelOpened = true;
            nextClick = frame + 60;
        }
        if (paced) SDL_Delay(16);
        if (!clicksLeft.empty()) {
            if (frame == nextClick) {
                const auto comma = clicksLeft.find(',');
                ClickNamed(app, clicksLeft.substr(0, comma));
                clicksLeft = comma == std::string::npos ? std::string() : clicksLeft.substr(comma + 1);
                nextClick = frame + 60;
            }
        }
        if (frame == 6)
            if (auto then = kThen.find(tool.openPanel); then != kThen.end())
                if (const PlacedWidget* p = app.layout().FindByName(then->second))
                    PushClick(app, {p->rect.x + p->rect.w / 2, p->rect.y + p->rect.h / 2});
        if (tool.benchFrames > 0 && frame >= 5) {
            if (mode == "hover") {
                PushMouse(app, PathPoint(room, frame), SDL_MOUSEMOTION);
            } else if (mode == "tool") {
                // Hoe a cell every few frames, energy topped up so that the
                // animations keep coming.
                if (frame == 5) {
                    SDL_Event e{};
                    e.type = SDL_KEYDOWN;
                    e.key.keysym.sym = SDLK_1;
                    SDL_PushEvent(&e);
                }
                if (PlayerController* p = PlayerController::instance) p->curEnergy = p->maxEnergy;
                const Vec2 at = PathPoint(room, frame * 7);
                if (frame % 12 == 0)
                    PushClick(app, at);
                else
                    PushMouse(app, at, SDL_MOUSEMOTION);
            } else if (mode == "calendar" || mode == "backpack" || mode == "shop") {
                if (frame == 5) ClickNamed(app, mode == "shop" ? "seedshop" : mode);
                if (frame > 8) PushMouse(app, PathPoint(room, frame), SDL_MOUSEMOTION);
            }
        }
        if (!app.Frame()) break;
        if (frame >= warmup) {
            wall.push_back(app.lastFrame().wallMs);
            cpu.push_back(app.lastFrame().cpuMs);
            paint.push_back(app.lastFrame().paintMs);
            dirty.push_back(app.lastFrame().dirtyPixels);
        }
    }
    if (!tool.screenshot.empty() && !app.WritePng(tool.screenshot)) exitCode = 1;
    if (tool.benchFrames > 0) {
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        int w = 0, h = 0;
        SDL_GetWindowSize(app.window(), &w, &h);
        std::printf("mode %s, frames %zu (first %d not counted), window %dx%d\n", mode.c_str(), wall.size(), warmup, w,
                    h);
        std::printf("frame wall ms: median %.3f  p99 %.3f  max %.3f\n", Percentile(wall, 0.5), Percentile(wall, 0.99),
                    Percentile(wall, 1.0));
        std::printf("frame cpu ms:  median %.3f  p99 %.3f  max %.3f\n", Percentile(cpu, 0.5), Percentile(cpu, 0.99),
                    Percentile(cpu, 1.0));
        std::printf("compose ms:    median %.3f  p99 %.3f\n", Percentile(paint, 0.5), Percentile(paint, 0.99));
        std::printf("redrawn pixels per frame: median %.0f  p99 %.0f\n", Percentile(dirty, 0.5),
                    Percentile(dirty, 0.99));
        std::printf("field cells drawn: %ld\n", app.fieldCellsDrawn());
        std::printf("peak memory: %ld KiB\n", ru.ru_maxrss);
        std::fflush(stdout);
    }
    return exitCode;
}

}  // namespace sotka
