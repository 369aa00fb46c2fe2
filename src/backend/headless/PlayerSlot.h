#pragma once
// One player of a run that plays several in one process (the scenario
// runner's `as A`, the online tests): an engine of its own with the real
// HTTP client, a data folder of its own, and the game's statics swapped in
// while it is the active player (see GameStatics.h). Frames of a player run
// only while it is active; Pump runs the frames of all of them in turn.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Scene.h"
#include "scenes/GameStatics.h"

namespace sotka {

class PlayerSlot {
public:
    // Builds the engine with the game's scenes registered; no scene is loaded.
    PlayerSlot(std::string name, std::filesystem::path dataDir, const std::filesystem::path& gameData);
    ~PlayerSlot();
    PlayerSlot(const PlayerSlot&) = delete;
    PlayerSlot& operator=(const PlayerSlot&) = delete;

    // Makes this the active player; the one active before is put aside.
    void Enter();
    const std::string& name() const { return name_; }
    Engine& engine() { return *engine_; }
    CapturingLog& log() { return *log_; }
    ManualClock& clock() { return *clock_; }
    const std::filesystem::path& dataDir() const { return dataDir_; }

    // One frame of `dt` virtual seconds, the device clock moved along.
    void Step(double dt);

    static PlayerSlot* active() { return active_; }

private:
    std::string name_;
    std::filesystem::path dataDir_;
    GameStatics statics_;
    CapturingLog* log_ = nullptr;
    ManualClock* clock_ = nullptr;
    std::unique_ptr<Engine> engine_;
    static inline PlayerSlot* active_ = nullptr;
};

// Runs frames of every player in turn (about 20 ms of virtual time each,
// with a short real pause, since the answers come over real sockets) until
// `done` holds or `limit` of real time has passed; answers whether it held.
bool Pump(const std::vector<PlayerSlot*>& players, const std::function<bool()>& done,
          std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace sotka
