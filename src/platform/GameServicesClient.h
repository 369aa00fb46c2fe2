#pragma once
// The game-services client: sign-in of the local player, a score sent to a
// leaderboard, and the leaderboard's best scores for the game's own
// leaderboard screen. Answers come through the callbacks on the main thread:
// at once when nothing has to be asked (no account to sign in with), else in
// a later frame. An implementation never calls a callback after it has been
// destroyed, so the owner of the client may capture itself.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sotka {

struct LeaderboardEntry {
    int rank = 0;  // 1 for the best; 0 when the service gave none
    std::int32_t playerId = 0;
    std::string name;
    std::int64_t score = 0;

    bool operator==(const LeaderboardEntry&) const = default;
};

struct LeaderboardPage {
    std::vector<LeaderboardEntry> top;
    std::optional<LeaderboardEntry> me;  // the signed-in player's own entry
};

class IGameServicesClient {
public:
    virtual ~IGameServicesClient() = default;

    virtual void SetDebugLogging(bool on) = 0;
    // Makes this client the game's provider of game services.
    virtual void Activate() = 0;
    virtual void Authenticate(std::function<void(bool success)> done) = 0;
    virtual void ReportScore(std::int64_t score, const std::string& leaderboardId,
                             std::function<void(bool success)> done) = 0;
    // Nothing on failure.
    virtual void LoadScores(const std::string& leaderboardId, int top,
                            std::function<void(std::optional<LeaderboardPage>)> done) = 0;
};

}  // namespace sotka
