// The `sotka` executable: the game and its headless subcommands.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string_view>

#include "app/DesktopTools.h"
#include "app/SimCommand.h"
#include "backend/farmd/LocalFarmService.h"
#include "backend/headless/ScenarioRunner.h"
#include "backend/sdl/DesktopApp.h"
#include "platform/DataFiles.h"

namespace {

// The caller picks stream and exit code together: requested help goes to standard output with 0, a
// bad command line to standard error with 2.
int Usage(std::ostream& os, int code) {
    os << "usage:\n"
          "  sotka [--scene N] [--width W --height H] [--ui-scale PERCENT] [--software]\n"
          "        [--farm-service URL]\n"
          "                        play in a window: the main menu (scene 0) by default,\n"
          "                        1 training, 2 real time, 3 fast time; the farm service at URL\n"
          "                        (or SOTKA_FARM_SERVICE), else services.json's, else one in the game\n"
          "  sotka --screenshot FILE.png --frames K [--scene N] [--demo-field] [--open PANEL]\n"
          "                        run K frames, save the window's picture, quit;\n"
          "                        PANEL: backpack, calendar, seedshop, toolshop, settings,\n"
          "                        backups, encyclopedia, market, confirm (a building's page),\n"
          "                        preview (a biogen carried), refused; in the menu also rain,\n"
          "                        online; or several, comma-separated, also controls by name\n"
          "  sotka --bench-frames K [--bench-mode MODE] [--demo-field]\n"
          "                        time K frames and print median, 99th percentile, peak memory;\n"
          "                        MODE: idle, hover, tool, calendar, backpack, shop\n"
          "  sotka scenario [--data-dir DIR] FILE\n"
          "                        play a scenario script headless and print its results\n"
          "                        (grammar: docs/scenario.md)\n"
          "  sotka sim [--days N] [--seed S] [--bot greedy]\n"
          "                        play N days headless: random actions checked against the\n"
          "                        game's invariants, or the greedy balance bot\n";
    return code;
}

// A whole number from `least` up to a million, or nothing.
std::optional<int> Count(const char* text, long least = 1) {
    // The range is tested while the value is still a long, so the cast to int cannot cut it:
    // 1000000 passes, while 1000001, "12x" and an empty text answer nothing. An overflowing number
    // comes back from strtol as its limit and fails the same test.
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < least || v > 1'000'000) return std::nullopt;
    return static_cast<int>(v);
}

// Reads the options in three layers: the environment, then the command line, then the values that
// follow from both. Any bad option returns before the farm service is set up, so that path has
// nothing to stop.
int RunWindow(int argc, char** argv) {
    sotka::DesktopOptions opt;
    sotka::ToolOptions tool;
    std::string farmService;
    // Read before the arguments so that --farm-service overwrites it. A variable that is set but
    // empty counts as unset.
    if (const char* env = std::getenv("SOTKA_FARM_SERVICE"); env && *env) farmService = env;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // Both helpers move the loop's own `i` past the value they take, so the loop does not see
        // it again as an option. They answer false when no value follows; `number` also does so
        // for a bad one and then leaves `out` as it was.
        auto number = [&](int& out, long least = 1) {
            if (i + 1 >= argc) return false;
            const auto v = Count(argv[++i], least);
            if (v) out = *v;
            return v.has_value();
        };
        auto text = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        bool ok = true;
        if (a == "--scene")
            ok = number(opt.scene, 0);  // 0 is the main menu
        else if (a == "--frames")
            ok = number(tool.frames);
        else if (a == "--bench-frames")
            ok = number(tool.benchFrames);
        else if (a == "--bench-mode")
            ok = text(tool.benchMode);
        else if (a == "--width")
            ok = number(opt.width);
        else if (a == "--height")
            ok = number(opt.height);
        else if (a == "--ui-scale")
            ok = number(opt.uiScalePercent);
        else if (a == "--screenshot")
            ok = text(tool.screenshot);
        else if (a == "--open")
            ok = text(tool.openPanel);
        else if (a == "--demo-field")
            tool.demoField = true;
        else if (a == "--farm-service")
            ok = text(farmService);
        else if (a == "--software")
            ;  // the renderer is always SDL's software one
        else
            ok = false;
        if (!ok) return Usage(std::cerr, 2);
    }
    // Since --frames accepts nothing below 1, 0 means it was not given. Without this default,
    // --screenshot alone would pass the test below as an ordinary play, and RunDesktop is never
    // handed the file name.
    if (!tool.screenshot.empty() && tool.frames == 0) tool.frames = 1;
    // The end-to-end test asks where cells and controls are.
    if (const char* e2e = std::getenv("SOTKA_E2E"); e2e && *e2e) tool.e2eFile = e2e;
    // Comes before either kind of run, so both find the choice already made; the text is still
    // empty when neither the variable nor the option named a service.
    sotka::UseFarmService(farmService);
    // One of a frame count, a benchmark count or the end-to-end file is enough to choose the tool
    // run. Both branches come back here, so the local farm service is stopped whatever code they
    // answer.
    const int code = tool.frames == 0 && tool.benchFrames == 0 && tool.e2eFile.empty()
                         ? sotka::RunDesktop(opt)
                         : sotka::RunDesktopTool(opt, tool);
    sotka::StopLocalFarmService();
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    // Subcommands are recognised only as the first argument; anywhere else the word reaches
    // RunWindow, which refuses it as an unknown option.
    if (argc >= 2 && std::strcmp(argv[1], "sim") == 0) return sotka::RunSimCommand(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "scenario") == 0) {
        std::optional<std::filesystem::path> dataDir;
        const char* file = nullptr;
        for (int i = 2; i < argc; ++i) {
            // The last --data-dir wins, but a second script name is refused. A --data-dir with
            // nothing after it fails the first test, and its leading dash keeps it from being
            // taken for the script.
            if (std::strcmp(argv[i], "--data-dir") == 0 && i + 1 < argc)
                dataDir = argv[++i];
            else if (!file && argv[i][0] != '-')
                file = argv[i];
            else
                return Usage(std::cerr, 2);
        }
        if (!file) return Usage(std::cerr, 2);
        // Opened before the runner is built, so an unreadable script ends with 2 before any game
        // data is looked up.
        std::ifstream script(file);
        if (!script) {
            std::cerr << "cannot read " << file << "\n";
            return 2;
        }
        sotka::ScenarioRunner runner(sotka::GameDataRoot(), std::cout, dataDir);
        return runner.Run(script, std::cerr);
    }
    // With no arguments at all this is skipped, and RunWindow plays with its default options.
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return Usage(std::cout, 0);
    return RunWindow(argc, argv);
}
