// The scenario parser: any text as a script. A bad line is reported with its
// number; nothing else may happen. Scripts are cut short, and waits long in
// virtual time are dropped, so that one input stays quick.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "FuzzWorld.h"
#include "backend/headless/ScenarioRunner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 2048) return 0;
    sotka::fuzz::ScratchDir();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::string script;
    int lines = 0;
    for (std::string line; std::getline(in, line) && lines < 40; ++lines) {
        std::istringstream words(line);
        std::string command, value;
        words >> command >> value;
        if ((command == "wait" || command == "advance") && std::strtod(value.c_str(), nullptr) > 400) continue;
        script += line + "\n";
    }
    std::ostringstream out, err;
    sotka::ScenarioRunner runner(sotka::GameDataRoot(), out);
    std::istringstream play(script);
    (void)runner.Run(play, err);
    return 0;
}
