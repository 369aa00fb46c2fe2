#pragma once
// The play scene's start-up and the bracket around every action sequence.
// On its first frame it wires the scene's managers in a fixed order, builds
// the tile catalogue, picks the save profile of the mode and restores that
// mode's saved game or makes and saves a new one. During play every action
// sequence ends here, which saves the game.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "persistence/GameSaveProfile.h"
#include "persistence/SaveBackups.h"
#include "platform/Scene.h"

namespace sotka {

class SaveLoadManager final : public Component {
public:
    static inline SaveLoadManager* instance = nullptr;
    // Outlive the scene; the next play scene overwrites them on its first frame.
    static inline int profile = 0;
    static inline std::string path;
    static inline std::string filename;
    static inline std::string filepath;

    std::optional<GameSaveProfile> currentSave;
    // Called with each text just before it is written to the save file;
    // the kill test notes them, to tell a saved state from a torn one.
    static inline std::function<void(const std::string&)> beforeWrite;
    // How often the game has been written in this scene.
    int saveCount = 0;
    // The online farm takes the record instead of the file and unlocks
    // interaction when the service has answered.
    std::function<void(const std::string&)> onlineUpload;

    void Awake() override { RegisterOrDestroy(this); }
    void OnDestroy() override { Unregister(this); }
    void Start() override;

    static int ProfileOf(GameMode mode);
    static void SetPaths(int newProfile);
    static std::string GetPath();

    // Restores from `jsonString`, or from the mode's file when there is none.
    void LoadGame(const std::optional<std::string>& jsonString = std::nullopt);
    void GenerateGame();
    void FakeGenerateGame();
    void Sequence(bool isStart);
    std::string GenerateJsonString() const;
    // False when the record could not be written (the reason is logged).
    bool SaveGame();
    // The dated versions of this mode's save, newest first (SaveBackups.h).
    std::vector<SaveBackup> Backups() const;
    // Puts the version of `date` back as the save and starts the scene again
    // from it; the game as it stood is first kept as today's version. False,
    // with an error line, when there is no readable version of that day.
    bool RestoreBackup(const std::string& date);
    void Reload();
    // The file is deleted and the scene loaded again; until the reload has
    // replaced this scene, nothing is written, so the game still in memory
    // (an action finishing, a purchase) cannot bring the deleted file back.
    void ClearSaveAndReload();
    void ClearAll();
    void ClearSave();
    bool SaveDropped() const { return saveDropped_; }

private:
    bool saveDropped_ = false;
    void GenerateAllButTiles();
    void Log(const std::string& line);
};

}  // namespace sotka
