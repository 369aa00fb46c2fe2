// The `sotka` executable: the game and its headless subcommands.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

#include "backend/headless/ScenarioRunner.h"
#include "platform/DataFiles.h"

namespace {

int Usage(std::ostream& os, int code) {
    os << "usage:\n"
          "  sotka scenario [--data-dir DIR] FILE\n"
          "                        play a scenario script headless and print its results\n"
          "                        (grammar: docs/scenario.md)\n";
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "scenario") == 0) {
        std::optional<std::filesystem::path> dataDir;
        const char* file = nullptr;
        for (int i = 2; i < argc; ++i) {
            if (std::strcmp(argv[i], "--data-dir") == 0 && i + 1 < argc)
                dataDir = argv[++i];
            else if (!file && argv[i][0] != '-')
                file = argv[i];
            else
                return Usage(std::cerr, 2);
        }
        if (!file) return Usage(std::cerr, 2);
        std::ifstream script(file);
        if (!script) {
            std::cerr << "cannot read " << file << "\n";
            return 2;
        }
        sotka::ScenarioRunner runner(sotka::GameDataRoot(), std::cout, dataDir);
        return runner.Run(script, std::cerr);
    }
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return Usage(std::cout, 0);
    if (argc >= 2) return Usage(std::cerr, 2);
    std::cout << "Sotka: the desktop window is not part of this build yet.\n";
    return Usage(std::cout, 0);
}
