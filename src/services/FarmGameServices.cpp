/*
 * Turns sign-in, score and leaderboard calls into HTTP requests and parses the JSON answers. A
 * successful Authenticate stores the account in signedIn_; ReportScore refuses to send without it,
 * while LoadScores uses it when present and otherwise asks anonymously. Each request's handle goes
 * through Keep, and the callbacks capture this, so they rely on those handles being dropped
 * together with the client.
 */
#include "services/FarmGameServices.h"

#include <algorithm>

#include "platform/JsonRead.h"

namespace sotka {

namespace {

constexpr const char* kJson = "application/json; charset=UTF-8";

// A failed read of any of the four fields rejects the entry. Rank starts at 0, and a rank still 0
// afterwards tells ParsePage to number the row by its position.
std::optional<LeaderboardEntry> ReadEntry(const nlohmann::json& j) {
    if (!j.is_object()) return std::nullopt;
    LeaderboardEntry e;
    std::int32_t rank = 0, score = 0;
    if (!strict_json::Read(j, "Rank", rank) || !strict_json::Read(j, "PlayerId", e.playerId) ||
        !strict_json::Read(j, "Name", e.name) || !strict_json::Read(j, "Score", score))
        return std::nullopt;
    e.rank = rank;
    e.score = score;
    return e;
}

}  // namespace

FarmGameServices::FarmGameServices(IHttpClient& http, ILog& log, std::string baseAddress,
                                   std::function<Player()> account)
    : http_(http), log_(log), base_(std::move(baseAddress)), account_(std::move(account)) {}

// Finished calls are swept out only here, when the next request is stored, so the list does not
// grow over a long run.
void FarmGameServices::Keep(HttpCall call) {
    std::erase_if(calls_, [](const HttpCall& c) { return !c.Pending(); });
    calls_.push_back(std::move(call));
}

HttpRequest FarmGameServices::Authorized(HttpMethod method, const std::string& path, const Player& player) const {
    HttpRequest r;
    r.method = method;
    r.url = base_ + path;
    r.headers.emplace_back("Authorization", BasicAuthorization(std::to_string(player.Id), player.Password));
    return r;
}

void FarmGameServices::Authenticate(std::function<void(bool)> done) {
    // Forgetting the old account first means a failed attempt leaves the client signed out, and
    // ReportScore then refuses.
    signedIn_.reset();
    const Player player = account_ ? account_() : Player{};
    // Without an account, done runs before Authenticate returns, so a caller must set its own
    // state before calling. An empty done is not allowed here.
    if (player.Id == 0 || player.Password.empty()) {
        if (debug_) log_.Info("Game services: no account of the farm service is stored on this device");
        done(false);
        return;
    }
    HttpRequest r = Authorized(HttpMethod::Get, "players/" + std::to_string(player.Id), player);
    Keep(http_.Send(std::move(r), [this, player, done = std::move(done)](const HttpResponse& res) {
        const auto answer = res.status == 200 ? Player::FromJson(res.body) : std::nullopt;
        // Status 200 is not enough: the body must also parse as an account with the id that was
        // asked for. The player kept is the one sent, so later requests carry the same id and
        // password.
        const bool ok = answer && answer->Id == player.Id;
        if (ok) signedIn_ = player;
        if (debug_ || !ok) log_.Info("Game services: sign-in answered " + std::to_string(res.status));
        done(ok);
    }));
}

void FarmGameServices::ReportScore(std::int64_t score, const std::string& /*leaderboardId*/,
                                   std::function<void(bool)> done) {
    // The farm service keeps one leaderboard, the training's.
    if (!signedIn_) {
        // Unlike in Authenticate and LoadScores, an empty done is accepted here and below.
        if (done) done(false);
        return;
    }
    HttpRequest r = Authorized(HttpMethod::Post, "leaderboard/" + std::to_string(signedIn_->Id), *signedIn_);
    r.headers.emplace_back("Content-Type", kJson);
    nlohmann::ordered_json body;
    body["Score"] = score;
    r.body = strict_json::Dump(body);
    Keep(http_.Send(std::move(r), [this, done = std::move(done)](const HttpResponse& res) {
        const bool ok = res.status == 200 || res.status == 201;
        if (!ok) log_.Warning("Game services: the score was not taken, status " + std::to_string(res.status));
        if (done) done(ok);
    }));
}

void FarmGameServices::LoadScores(const std::string& /*leaderboardId*/, int top,
                                  std::function<void(std::optional<LeaderboardPage>)> done) {
    HttpRequest r;
    // Authorized is used here for its method and header only; the address it builds from the empty
    // path is replaced below for both branches.
    if (signedIn_)
        r = Authorized(HttpMethod::Get, "", *signedIn_);
    else
        r.method = HttpMethod::Get;
    // The count is held to 1..100: a top of 0 asks for 1, and 250 asks for 100.
    r.url = base_ + "leaderboard?top=" + std::to_string(std::clamp(top, 1, 100));
    // Taken by value, so the answer is matched to whoever was signed in when it was asked for,
    // even if Authenticate clears signedIn_ meanwhile. 0 means nobody.
    const std::int32_t me = signedIn_ ? signedIn_->Id : 0;
    Keep(http_.Send(std::move(r), [this, me, done = std::move(done)](const HttpResponse& res) {
        std::optional<LeaderboardPage> page = res.status == 200 ? ParsePage(res.body, me) : std::nullopt;
        if (!page) log_.Warning("Game services: the leaderboard was not read, status " + std::to_string(res.status));
        done(std::move(page));
    }));
}

std::optional<LeaderboardPage> FarmGameServices::ParsePage(const std::string& body, std::int32_t myId) {
    // The false argument turns parse exceptions off; malformed text gives a discarded value
    // instead.
    const nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    const nlohmann::json* list = nullptr;
    LeaderboardPage page;
    if (j.is_array()) {
        list = &j;
    } else if (j.is_object() && j.contains("Top") && j["Top"].is_array()) {
        list = &j["Top"];
        if (const auto it = j.find("Me"); it != j.end() && !it->is_null()) {
            // A missing or null Me is accepted, but one that is present and unreadable fails the
            // whole page.
            page.me = ReadEntry(*it);
            if (!page.me) return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    for (const auto& item : *list) {
        auto e = ReadEntry(item);
        // One unreadable entry drops the page rather than leaving a gap in the table.
        if (!e) return std::nullopt;
        page.top.push_back(std::move(*e));
    }
    // Positions count from 1: if the third entry has rank 0, it becomes 3, while ranks the service
    // gave stay.
    for (std::size_t i = 0; i < page.top.size(); ++i)
        if (page.top[i].rank == 0) page.top[i].rank = static_cast<int>(i) + 1;
    if (!page.me && myId != 0)
        for (const auto& e : page.top)
            if (e.playerId == myId) page.me = e;
    return page;
}

}  // namespace sotka
