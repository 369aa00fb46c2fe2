#pragma once
// A play scene's data file (data/scenes/*.json): its mode and test switches,
// the catalogue files it loads and the field's timings.

#include <filesystem>
#include <optional>
#include <string>

#include "catalogue/Enums.h"
#include "modes/GameModeManager.h"
#include "platform/Log.h"

namespace sotka {

struct PlaySceneData {
    std::string name;
    int index = -1;
    GameModeData mode;

    // Catalogue files, relative to the data folder.
    std::string tilesFile = "catalogue/tiles.json";
    std::string cropsFile = "catalogue/crops.json";
    std::string toolsFile = "catalogue/tools.json";
    std::string buildingsFile = "catalogue/buildings.json";
    std::string weatherFile = "catalogue/weather.json";

    float animtime = 0.5f;
    float cellWidth = 1.0f;
    std::string hoeAnimation = "anim/hoe";
    std::string watercanAnimation = "anim/watercan";
    float animationTime = 0.4f;

    int maxEnergy = 10;
    float clickDistance = 10.0f;  // screen pixels between press and release
    int startCoins = 5;
    int seedChangeCost = 5;  // coins for the seed shop's paid draw
    int toolChangeCost = 5;  // coins for the tool shop's paid draw
    std::string audioFile = "audio.json";
    std::string hudFile = "ui/hud.json";
    // The tutorial's steps and results panel; empty outside training.
    std::string tutorialFile;
};

// Reads a scene file; problems are warnings naming the file and key, and a
// file that cannot be read at all answers nothing.
std::optional<PlaySceneData> LoadPlaySceneData(const std::filesystem::path& file, ILog& log);

}  // namespace sotka
