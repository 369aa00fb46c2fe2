#pragma once
// The desktop's game services: the farm service's account is the player's
// game-services identity, and the farm service keeps the training
// leaderboard. The account is the one stored on the device; without one,
// sign-in fails at once.
//
// Requests (after the base address, which ends in "api/"):
//   sign-in:  GET players/{id}
//             Authorization: Basic base64("{id}:{password}")
//             200 with the account ({"Id":..,...}) whose Id is {id}: signed in;
//             any other answer: not signed in.
//   score:    POST leaderboard/{id}
//             Authorization: Basic base64("{id}:{password}")
//             Content-Type: application/json; charset=UTF-8
//             body {"Score":N}; 200 or 201: reported.
//   best:     GET leaderboard?top=N
//             Authorization as above when signed in (the answer then names
//             the player's own entry), none otherwise.
//             200 with either a JSON array of entries or an object
//             {"Top":[entries], "Me":entry or null};
//             an entry is {"Rank":r (optional),"PlayerId":id,"Name":text,"Score":n}.
// The password never appears in an address or a log line.
//
// Main thread only. `http` must outlive the client; requests in flight are
// cancelled when the client is destroyed, so no callback runs afterwards.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "online/FarmRecords.h"
#include "platform/GameServicesClient.h"
#include "platform/Http.h"
#include "platform/Log.h"

namespace sotka {

class FarmGameServices final : public IGameServicesClient {
public:
    // `account` reads the account stored on the device (Id 0 for none).
    FarmGameServices(IHttpClient& http, ILog& log, std::string baseAddress, std::function<Player()> account);

    void SetDebugLogging(bool on) override { debug_ = on; }
    void Activate() override {}
    void Authenticate(std::function<void(bool)> done) override;
    void ReportScore(std::int64_t score, const std::string& leaderboardId, std::function<void(bool)> done) override;
    void LoadScores(const std::string& leaderboardId, int top,
                    std::function<void(std::optional<LeaderboardPage>)> done) override;

    // Reads a leaderboard answer of either form; nothing when it is neither.
    static std::optional<LeaderboardPage> ParsePage(const std::string& body, std::int32_t myId);

private:
    void Keep(HttpCall call);
    HttpRequest Authorized(HttpMethod method, const std::string& path, const Player& player) const;

    IHttpClient& http_;
    ILog& log_;
    std::string base_;
    std::function<Player()> account_;
    std::optional<Player> signedIn_;
    bool debug_ = false;
    std::vector<HttpCall> calls_;
};

}  // namespace sotka
