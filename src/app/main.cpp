// The `sotka` executable: the game and its headless subcommands.

#include <cstring>
#include <fstream>
#include <iostream>

#include "backend/headless/ScenarioRunner.h"
#include "platform/DataFiles.h"

namespace {

int Usage(std::ostream& os, int code) {
    os << "usage:\n"
          "  sotka scenario FILE   play a scenario script headless and print its results\n"
          "                        (grammar: docs/scenario.md)\n";
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "scenario") == 0) {
        if (argc != 3) return Usage(std::cerr, 2);
        std::ifstream script(argv[2]);
        if (!script) {
            std::cerr << "cannot read " << argv[2] << "\n";
            return 2;
        }
        sotka::ScenarioRunner runner(sotka::GameDataRoot(), std::cout);
        return runner.Run(script, std::cerr);
    }
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return Usage(std::cout, 0);
    if (argc >= 2) return Usage(std::cerr, 2);
    std::cout << "Sotka: the desktop window is not part of this build yet.\n";
    return Usage(std::cout, 0);
}
