/*
 * Speaks to the farm service over HTTP, with one coroutine for each kind of request. Each builds
 * its request with Request or WithBody, waits in Exchange, turns the answer into a record or a
 * status text and hands that to its callback. The Answer is shared between the HTTP handler,
 * Exchange and the calling coroutine. Arguments are taken by value, so they live in the coroutine
 * and still hold after the wait. Members that keep a last result are written before the callback
 * runs, so it may read them.
 */
#include "online/DBManager.h"

#include "ui/DebugManager.h"

namespace sotka {

namespace {

constexpr const char* kJsonType = "application/json; charset=UTF-8";

// Text is percent-encoded so that a character such as a slash in a password does not split the
// path; numbers need no encoding.
std::string Segment(const std::string& text) { return PercentEncode(text); }
std::string Segment(int number) { return std::to_string(number); }

// The service never sends a password back; the one the player typed is
// still the account's, and losing it would lock the device out.
Player KeepPassword(Player answer, const std::string& password) {
    if (answer.Password.empty()) answer.Password = password;
    return answer;
}

Player ReadPlayer(const HttpResponse& r) { return Player::FromJson(r.body).value_or(Player{}); }
Farm ReadFarm(const HttpResponse& r) { return Farm::FromJson(r.body).value_or(Farm{}); }

}  // namespace

// done is separate from the response because a request without an answer also completes, with
// status 0, so the status cannot tell waiting from failed.
struct DBManager::Answer {
    bool done = false;
    HttpResponse response;
};

DBManager::DBManager(std::string address) : baseAddress(std::move(address)) { receivesFrames_ = false; }

void DBManager::Awake() {
    // The client stays in its scene even when another one is registered:
    // only the first one becomes the instance and is kept across loads.
    if (instance && instance != this) return;
    instance = this;
    engine().KeepAcrossLoads(gameObject());
}

void DBManager::OnDestroy() { Unregister(this); }

void DBManager::InGameLog(const std::string& line) {
    if (DebugManager::instance)
        DebugManager::instance->Log(line);
    else
        engine().log().Info(line);
}

HttpRequest DBManager::Request(HttpMethod method, const std::string& path) const {
    HttpRequest r;
    r.method = method;
    // Plain joining, so baseAddress has to end in a slash: "api/" and "players/7" make
    // "api/players/7".
    r.url = baseAddress + path;
    return r;
}

HttpRequest DBManager::WithBody(HttpMethod method, const std::string& path, std::string body) const {
    HttpRequest r = Request(method, path);
    r.headers.emplace_back("Content-Type", kJsonType);
    r.body = std::move(body);
    return r;
}

Routine DBManager::Exchange(HttpRequest request, std::shared_ptr<Answer> answer) {
    if (!firstRequestDone_) {
        // Set before the hook runs, so that a request started from inside the hook does not call
        // it again.
        firstRequestDone_ = true;
        if (beforeFirstRequest) beforeFirstRequest();
    }
    ++requestsSent;
    // The handler holds its own reference to the answer and touches nothing else; done is set
    // last, once the response is in place.
    HttpCall call = engine().http().Send(std::move(request), [answer](const HttpResponse& r) {
        answer->response = r;
        answer->done = true;
    });
    // Destroying this routine while it waits destroys the call, which
    // cancels the request before its answer can reach anybody.
    // A named awaiter: g++ 12 destroys a braced temporary in a co_await
    // expression twice.
    WaitUntil answered{[answer] { return answer->done; }};
    co_await answered;
    // Every request passes through here, so this also covers those without a status field of their
    // own.
    lastStatus = answer->response.status;
}

Routine DBManager::GetPlayer(Player curPlayer, PlayerCallback callback) {
    HttpRequest r = Request(HttpMethod::Get, "players/" + Segment(curPlayer.Id));
    r.headers.emplace_back("Authorization", BasicAuthorization(std::to_string(curPlayer.Id), curPlayer.Password));
    auto answer = std::make_shared<Answer>();
    co_await Exchange(std::move(r), answer);
    Player result = answer->response.status == 200 ? ReadPlayer(answer->response) : Player{};
    // The password is put back only into a real account; an empty result must not carry one.
    if (result.Id != 0) result = KeepPassword(std::move(result), curPlayer.Password);
    // Runs on failure too: an unsuccessful fetch replaces the earlier account with an empty one.
    tmpPlayer = result;
    if (callback) callback(result);
}

Routine DBManager::PostPlayer(Player player, PlayerCallback callback) {
    auto answer = std::make_shared<Answer>();
    co_await Exchange(WithBody(HttpMethod::Post, "players", player.ToJson()), answer);
    const int status = answer->response.status;
    InGameLog("code: " + std::to_string(status));
    Player result;
    // Creation is answered with 201; a 200 here would count as a failure and leave result empty.
    if (status == 201) {
        result = ReadPlayer(answer->response);
        InGameLog("id: " + std::to_string(result.Id));
        InGameLog("email: " + result.Email);
        if (result.Id != 0) result = KeepPassword(std::move(result), player.Password);
    }
    if (callback) callback(result);
}

Routine DBManager::PutPlayer(Player player, int id, PlayerCallback callback, std::string confirmationCode) {
    HttpRequest r = WithBody(HttpMethod::Put, "players/" + Segment(id), player.ToJson());
    // The account named in the path and the header is id, not player.Id, and the password is the
    // one in the record being sent.
    r.headers.emplace_back("Authorization", BasicAuthorization(std::to_string(id), player.Password));
    if (!confirmationCode.empty()) r.headers.emplace_back("X-Confirmation-Code", std::move(confirmationCode));
    auto answer = std::make_shared<Answer>();
    co_await Exchange(std::move(r), answer);
    // Whatever the status: an answer that is no account (an error text)
    // reads as an empty one.
    Player result = ReadPlayer(answer->response);
    if (result.Id != 0) result = KeepPassword(std::move(result), player.Password);
    if (callback) callback(result);
}

Routine DBManager::DeletePlayer(Player player, StatusCallback callback) {
    HttpRequest r = Request(HttpMethod::Delete, "players/" + Segment(player.Id));
    r.headers.emplace_back("Authorization", BasicAuthorization(std::to_string(player.Id), player.Password));
    auto answer = std::make_shared<Answer>();
    co_await Exchange(std::move(r), answer);
    if (callback) callback(std::to_string(answer->response.status));
}

Routine DBManager::GetFarm(int id, std::string password, Player player, FarmCallback callback) {
    auto answer = std::make_shared<Answer>();
    co_await Exchange(
        Request(HttpMethod::Get, "farms/connect/" + Segment(id) + "/" + Segment(player.Id) + "/" + Segment(password)),
        answer);
    const int status = answer->response.status;
    Farm result;
    if (status == 200)
        result = ReadFarm(answer->response);
    else
        InGameLog("Getting farm code is " + std::to_string(status));
    // As with the account, a failed fetch leaves an empty farm here. lastFarmStatus then helps to
    // tell the reason, for an empty record can also follow a 200 whose body could not be read.
    tmpFarm = result;
    lastFarmStatus = status;
    if (callback) callback(result);
}

Routine DBManager::GetDates(int farmId, std::string farmPassword, FarmCallback callback,
                            std::optional<std::string> since) {
    std::string path = "farms/" + Segment(farmId) + "/" + Segment(farmPassword) + "/date";
    // An optional that holds an empty string still adds the parameter; only nullopt asks without
    // it.
    if (since) path += "?since=" + PercentEncode(*since);
    auto answer = std::make_shared<Answer>();
    co_await Exchange(Request(HttpMethod::Get, path), answer);
    const int status = answer->response.status;
    Farm result;
    if (status == 200)
        result = ReadFarm(answer->response);
    else
        engine().log().Warning("code error is " + std::to_string(status));
    // A poll does not touch tmpFarm; the record reaches the caller through the callback alone.
    lastDatesStatus = status;
    if (callback) callback(result);
}

Routine DBManager::PostFarm(Farm farm, Player player, FarmCallback callback) {
    auto answer = std::make_shared<Answer>();
    co_await Exchange(
        WithBody(HttpMethod::Post, "farms/" + Segment(player.Id) + "/" + Segment(player.Password), farm.ToJson()),
        answer);
    const int status = answer->response.status;
    if (status != 200) {
        engine().log().Warning("response errorCode " + std::to_string(status));
        // Leaving here skips the callback, so a caller has to learn of the failure from
        // lastStatus.
        co_return;
    }
    if (callback) callback(ReadFarm(answer->response));
}

Routine DBManager::PutFarm(Farm farm, Player player, FarmCallback callback) {
    auto answer = std::make_shared<Answer>();
    co_await Exchange(
        WithBody(HttpMethod::Put, "farms/" + Segment(farm.Id) + "/" + Segment(farm.Password) + "/" + Segment(player.Id),
                 farm.ToJson()),
        answer);
    const int status = answer->response.status;
    Farm result;
    if (status == 200)
        result = ReadFarm(answer->response);
    else
        InGameLog("response errorCode " + std::to_string(status));
    // Kept apart from lastStatus, which another request running at the same time may overwrite.
    lastPutStatus = status;
    if (callback) callback(result);
}

Routine DBManager::DeleteFarm(Player player, StatusCallback callback) {
    auto answer = std::make_shared<Answer>();
    // The farm is addressed by the player's FarmId, Id and password; the farm's own password is
    // not sent.
    co_await Exchange(Request(HttpMethod::Delete, "farms/" + Segment(player.FarmId) + "/" + Segment(player.Id) + "/" +
                                                      Segment(player.Password)),
                      answer);
    if (callback) callback(std::to_string(answer->response.status));
}

}  // namespace sotka
