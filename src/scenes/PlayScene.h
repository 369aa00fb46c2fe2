#pragma once
// Authoring of the play scenes: every object and component of a play scene
// is made here from the scene's data file, for the desktop game and the
// headless runner alike.

#include <filesystem>
#include <functional>
#include <string>

#include "platform/Scene.h"
#include "scenes/SceneData.h"

namespace sotka {

// The play scenes by index, with the data file each one reads.
struct PlaySceneEntry {
    int index;
    const char* name;
    const char* dataFile;  // relative to the data folder
};
inline constexpr PlaySceneEntry kPlayScenes[] = {
    {1, "Training", "scenes/training.json"},
    {2, "RealTime", "scenes/realtime.json"},
    {3, "FastTime", "scenes/fasttime.json"},
    {4, "OnlineFarm", "scenes/online.json"},
};

// Builds a play scene into `scene`. Bad entries of the catalogue files are
// reported in the platform log and the scene is still built; when a file
// cannot be read at all, or gives no crops, tools or tiles, the scene is the
// refusal of BuildRefusedScene instead.
void BuildPlayScene(Engine& engine, Scene& scene, const PlaySceneData& data, const std::filesystem::path& dataRoot);

// The game services and the new-day notification, kept for the whole run
// by the first scene that adds them (a later scene's copy removes itself).
void AddGameServices(Engine& engine, Scene& scene, const std::filesystem::path& dataRoot);

// The services that live for the whole run (sound, the in-game log, the
// settings with their panel): every scene makes them, and only those of the
// first scene stay; later ones remove themselves.
void BuildRunServices(Engine& engine, Scene& scene, const std::string& audioFile,
                      const std::filesystem::path& dataRoot);

// The farm service's base address: `farmServiceOverride` when set (the
// desktop's --farm-service or SOTKA_FARM_SERVICE), else services.json's.
inline std::string farmServiceOverride;
// Run before the first request to the farm service with its address (see
// DBManager); answers where the player finds the confirmation code when the
// service does not mail it, or empty text.
inline std::function<std::string(const std::string& baseAddress, ILog& log)> farmServiceHook;
std::string FarmServiceAddress(const std::filesystem::path& dataRoot, ILog& log);

// The farm scene's session, its canvas and the upload at the end of every
// action sequence; made after the play scene's managers.
void BuildOnlineFarm(Scene& scene);

// Registers every scene of the game with the engine's scene loader.
void RegisterGameScenes(Engine& engine, std::filesystem::path dataRoot);

// Loads the catalogue tables of a scene from the data folder; false when a
// file could not be read or the crops, tools or tiles came out empty.
bool LoadCatalogue(SceneObject& holder, const PlaySceneData& data, const std::filesystem::path& dataRoot);

// A play scene that cannot start without its design data: an error line
// naming the folder and what is missing, and a message on screen. It holds
// no save manager, so the player's saves are neither read nor written.
void BuildRefusedScene(Engine& engine, Scene& scene, const std::filesystem::path& dataRoot, const std::string& missing);

}  // namespace sotka
