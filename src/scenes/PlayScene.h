#pragma once
// Authoring of the play scenes: every object and component of a play scene
// is made here from the scene's data file, for the desktop game and the
// headless runner alike.

#include <filesystem>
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
};

// Builds a play scene into `scene`. Bad entries of the catalogue files are
// reported in the platform log and the scene is still built; when a file
// cannot be read at all, or gives no crops, tools or tiles, the scene is the
// refusal of BuildRefusedScene instead.
void BuildPlayScene(Engine& engine, Scene& scene, const PlaySceneData& data, const std::filesystem::path& dataRoot);

// The services that live for the whole run (sound, the in-game log, the
// settings with their panel): every scene makes them, and only those of the
// first scene stay; later ones remove themselves.
void BuildRunServices(Engine& engine, Scene& scene, const std::string& audioFile,
                      const std::filesystem::path& dataRoot);

// The game services and the new-day notification, kept for the whole run
// by the first scene that adds them (a later scene's copy removes itself).
void AddGameServices(Engine& engine, Scene& scene, const std::filesystem::path& dataRoot);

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
