#pragma once
// The game's only client of the farm service: nine requests on accounts and
// farms. Each request is a routine that the caller starts as a routine of its
// own component (`StartRoutine(DBManager::instance->GetFarm(...))`): it sends
// the request, waits without blocking the frame loop, and calls the callback
// once, in the frame in which the answer completes. The request belongs to
// the routine: when the caller's component is destroyed, the routine is
// destroyed with it, the request is cancelled and the callback is never
// called.
//
// Failures reach the callback as an empty record (Id 0) or as the status code
// text; `PostFarm` calls nothing on failure. A request that gets no answer
// (no connection, or nothing within the HTTP client's time limit of 60 s)
// has the status 0.
//
// Passwords travel percent-encoded in path segments and, for the account
// routes, in an Authorization: Basic header. No address, body or password is
// written to any log.
//
// One DBManager lives for the whole run (kept across scene loads), so that
// `tmpPlayer` and `tmpFarm` carry the last fetched account and farm from the
// menu into the farm scene. It must outlive every request routine, which
// holds on to it.

#include <functional>
#include <optional>
#include <string>

#include "online/FarmRecords.h"
#include "platform/Scene.h"

namespace sotka {

class DBManager final : public Component {
public:
    static inline DBManager* instance = nullptr;
    static constexpr const char* kDefaultAddress = "http://127.0.0.1:8765/api/";

    using PlayerCallback = std::function<void(const Player&)>;
    using FarmCallback = std::function<void(const Farm&)>;
    using StatusCallback = std::function<void(const std::string&)>;

    explicit DBManager(std::string baseAddress = kDefaultAddress);

    // The service's base address, ending in "api/".
    std::string baseAddress;
    Player tmpPlayer;  // the result of the last GetPlayer
    Farm tmpFarm;      // the result of the last GetFarm
    // Requests sent by this run, for the sync indicator and the tests.
    int requestsSent = 0;
    // Called once before a request is sent; the desktop game starts its own
    // farm service here when the default address has nobody listening.
    std::function<void()> beforeFirstRequest;
    // Where the player finds the confirmation code when the service does not
    // mail it (the service inside the game); empty otherwise.
    std::string confirmationHint;

    void Awake() override;
    void OnDestroy() override;

    Routine GetPlayer(Player curPlayer, PlayerCallback callback);
    Routine PostPlayer(Player player, PlayerCallback callback);
    // `confirmationCode`, when not empty, goes with the request: the service
    // confirms the account only with the code it sent to the player.
    Routine PutPlayer(Player player, int id, PlayerCallback callback, std::string confirmationCode = {});
    Routine DeletePlayer(Player player, StatusCallback callback);
    Routine GetFarm(int id, std::string password, Player player, FarmCallback callback);
    // With `since` (the last stamp seen) the service holds the answer until
    // the farm changes or its poll time runs out.
    Routine GetDates(int farmId, std::string farmPassword, FarmCallback callback,
                     std::optional<std::string> since = std::nullopt);
    Routine PostFarm(Farm farm, Player player, FarmCallback callback);
    Routine PutFarm(Farm farm, Player player, FarmCallback callback);
    Routine DeleteFarm(Player player, StatusCallback callback);

    // The status of the last answer of any request, and of the last farm
    // fetch, date poll and upload; each is set just before its callback
    // runs, so a callback may read why its record is empty.
    int lastStatus = 0;
    int lastFarmStatus = 0;
    int lastDatesStatus = 0;
    int lastPutStatus = 0;

private:
    struct Answer;
    // Sends `request` and waits, frame by frame, until it is answered; the
    // request is cancelled when the awaiting routine is destroyed.
    Routine Exchange(HttpRequest request, std::shared_ptr<Answer> answer);
    HttpRequest Request(HttpMethod method, const std::string& path) const;
    HttpRequest WithBody(HttpMethod method, const std::string& path, std::string body) const;
    void InGameLog(const std::string& line);
    bool firstRequestDone_ = false;
};

}  // namespace sotka
