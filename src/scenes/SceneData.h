#pragma once
// A play scene's data file (data/scenes/*.json): its mode and test switches,
// the catalogue files it loads and the field's timings.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/Enums.h"
#include "modes/GameModeManager.h"
#include "platform/Log.h"
#include "ui/Encyclopedia.h"
#include "ui/Veg.h"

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
    // The food market, in harvested crops: the k-th building bought costs
    // entry k; unlocking a rare crop or a rare tool costs one flat price.
    std::vector<int> buildingPriceProgression{60, 120, 180, 250, 320};
    int cropPrice = 100;
    int toolPrice = 80;
    std::string audioFile = "audio.json";
    // The tutorial's steps and results panel; empty outside training.
    std::string tutorialFile;
    std::string encyclopediaFile = "encyclopedia.json";
    std::string hudFile = "ui/hud.json";
};

// Reads a scene file; problems are warnings naming the file and key, and a
// file that cannot be read at all answers nothing.
std::optional<PlaySceneData> LoadPlaySceneData(const std::filesystem::path& file, ILog& log);

// One button of the main menu's column. `action` is one of: "scene" (loads
// `scene`), "online", "settings", "encyclopedia", "chat", "quit",
// "fakeGame" (the development builds' button, loads `scene`).
struct MenuButtonData {
    std::string name;
    std::string label;
    std::string hint;
    std::string action;
    int scene = -1;
    bool danger = false;
};

// The main menu's data file (data/scenes/menu.json).
struct MenuSceneData {
    std::string name = "MainMenu";
    int index = 0;
    std::string cropsFile = "catalogue/crops.json";
    std::string toolsFile = "catalogue/tools.json";
    std::string weatherFile = "catalogue/weather.json";
    std::string audioFile = "audio.json";
    std::string encyclopediaFile = "encyclopedia.json";

    std::string title;
    std::string logoLabel;
    std::string logoHint;
    std::vector<MenuButtonData> buttons;
    std::string onlineTitle;
    std::string onlineText;
    std::string onlineClose;

    std::string chatLink;
    bool hideDiscordButton = false;
    bool hideExitButton = false;

    // The rain, in interface pixels of the 1280×720 design (y down).
    Vec2 Lcorner{80, -60};
    Vec2 Rcorner{1200, -60};
    float impulseMultiplier = 2;
    float secondsWait = 0.1f;
    int cropMax = 150;
    VegLook veg;
    float floorY = 740;  // the top of the ground the vegetables land on
    float wallLeftX = -20;
    float wallRightX = 1300;
};

std::optional<MenuSceneData> LoadMenuSceneData(const std::filesystem::path& file, ILog& log);
// The encyclopedia's texts; a file that cannot be read gives the defaults.
EncyclopediaTexts LoadEncyclopediaTexts(const std::filesystem::path& file, ILog& log);

}  // namespace sotka
