#pragma once
// The game keeps its single instances and a few run-wide values in statics,
// as one game per process does. Tests and the scenario runner that play two
// players in one process give each player an engine of its own and swap
// these statics (and the data folder) when they switch from one player to
// the other, so that each engine's components only ever see their own.
// The flattened tile catalogue stays shared: every player reads the same
// design data.

#include <optional>
#include <string>
#include <vector>

namespace sotka {

class GameStatics {
public:
    // The values as they are now.
    static GameStatics Capture();
    // Makes these the current values; the data folder too, when one is set.
    void Apply() const;
    // The state of a process in which no scene has been built yet.
    static GameStatics Fresh();

    std::optional<std::string> dataDir;

private:
    std::vector<void*> instances_;
    bool canInteract_ = true;
    int profile_ = 0;
    std::string path_, filename_, filepath_;
    bool isAuthenticated_ = false;
    std::string tutorialLeaderboard_;
    const void* realTimeClock_ = nullptr;
    double energyRefillPoint_ = 43200.0;
    bool skipOne_ = false;
};

}  // namespace sotka
