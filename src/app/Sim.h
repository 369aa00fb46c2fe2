#pragma once
// `sotka sim`: long headless plays of the fast-time scene, driven through the
// scenario language (ScenarioRunner) on the virtual clock.
//
// The soak plays random actions (hoe, water, sow, harvest, buy, reroll, end
// the day, restart) and after every day checks the invariants a player must
// be able to rely on; the greedy bot plays a sensible strategy instead and
// reports what it earned. Both are deterministic for a seed.

#include <cstdint>
#include <filesystem>
#include <iosfwd>

namespace sotka {

struct SimOptions {
    long days = 100;
    std::uint64_t seed = 1;
    enum class Player { Random, Greedy } player = Player::Random;
    // Print one line per day (day, coins, harvest) besides the summary.
    bool verbose = false;
    // Saves and preferences go here (a play continues from the save found
    // there), else to a temporary folder.
    std::filesystem::path dataDir;
    // Every text the game saves is first noted here, one line each (its
    // hash and length), for the kill test to check a save against.
    std::filesystem::path journal;
};

// The kill test's check of a data folder after a kill: the fast-time save
// must read as a saved game, be one of the texts noted in `journal`, and
// restore without being set aside. Answers 0, or 1 with the reason on `err`.
int CheckSave(const std::filesystem::path& gameData, const std::filesystem::path& dataDir,
              const std::filesystem::path& journal, std::ostream& err);

// The journal line of a saved text.
std::string JournalLine(const std::string& text);

// Plays the days and prints a summary on `out`; every broken invariant is a
// line on `err`. Answers the process exit code: 0, or 1 when an invariant
// broke or the game refused an action it had offered.
int RunSim(const std::filesystem::path& gameData, const SimOptions& options, std::ostream& out, std::ostream& err);

}  // namespace sotka
