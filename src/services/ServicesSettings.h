#pragma once
// The settings of the game services (data/services.json): the farm
// service's base address, which also keeps the training leaderboard, the
// leaderboard's identifier and how many of its best scores the leaderboard
// screen shows.

#include <filesystem>
#include <string>

#include "platform/Log.h"

namespace sotka {

struct ServicesSettings {
    // Ends in "api/"; request paths are appended to it.
    std::string farmServiceAddress = "http://127.0.0.1:8765/api/";
    std::string tutorialLeaderboard = "tutorialLeaderboard";
    int leaderboardTop = 10;
};

// Bad entries are warnings naming the file and key and keep the default;
// a file that cannot be read gives the defaults.
ServicesSettings LoadServicesSettings(const std::filesystem::path& file, ILog& log);

}  // namespace sotka
