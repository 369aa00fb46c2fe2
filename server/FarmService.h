#pragma once
// The requests of the farm service: accounts, farms, the farm's change stamp
// with its long poll, the leaderboard and the health route. Each request is
// a coroutine on its connection's strand; everything that blocks (database,
// Argon2id) runs on the blocking pool, so a network thread never waits.
//
// Credentials, per route:
//   GET/PUT/DELETE players/{id}, POST leaderboard/{id}:
//       Authorization: Basic with the account id and the account password
//       (none or unreadable: 401; wrong or another account's: 404);
//   POST farms/{playerId}/{password}, DELETE farms/{farmId}/{playerId}/{password}:
//       the account password in the path;
//   GET farms/connect/{id}/{playerId}/{password}, GET farms/{id}/{password}/date,
//   PUT farms/{id}/{password}/{playerId}: the farm password in the path.
// A wrong or missing credential, or an unknown id, gets one answer per route
// (401, 403 or 404) that never tells which part was wrong.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/http.hpp>

#include "FarmWatch.h"
#include "Passwords.h"
#include "Router.h"
#include "Store.h"

namespace farmd {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// What the access log may know of a request: never its path or body.
struct AccessEntry {
    Route route = Route::NotFound;
    std::int32_t farmId = 0;
    std::int32_t playerId = 0;
};

struct ServiceOptions {
    std::string outboxPath;  // empty: confirmation codes go to the console only
    std::chrono::milliseconds pollTimeout{25'000};
};

class FarmService {
public:
    FarmService(Store& store, boost::asio::thread_pool& blocking, ServiceOptions options);

    boost::asio::awaitable<Response> Handle(const Request& req, AccessEntry& entry);

    // Parked polls answer at once from now on.
    void BeginStop();
    bool Stopping() const { return stopping_; }

    FarmWatch& Watch() { return watch_; }

private:
    boost::asio::awaitable<Response> Dispatch(const Request& req, const RouteMatch& m, AccessEntry& entry);
    boost::asio::awaitable<Response> GetDates(const Request& req, const RouteMatch& m, AccessEntry& entry);

    Response GetPlayer(const Request& req, std::int32_t id);
    Response PostPlayer(const Request& req, AccessEntry& entry);
    Response PutPlayer(const Request& req, std::int32_t id);
    Response DeletePlayer(const Request& req, std::int32_t id);
    Response GetFarm(const Request& req, const RouteMatch& m, AccessEntry& entry);
    Response PostFarm(const Request& req, const RouteMatch& m, AccessEntry& entry);
    Response PutFarm(const Request& req, const RouteMatch& m, AccessEntry& entry);
    Response DeleteFarm(const Request& req, const RouteMatch& m, AccessEntry& entry);
    Response PostScore(const Request& req, std::int32_t id);
    Response GetLeaderboard(const Request& req, const RouteMatch& m, AccessEntry& entry);
    Response Health(const Request& req);

    // The account named by the Basic header, when it is `id` (or any, for
    // id 0) and the password is right. `sent` tells whether a readable
    // header was there at all (no header: 401; a wrong one: the route's
    // "not found").
    std::optional<StoredPlayer> BasicAccount(const Request& req, std::int32_t id, bool& sent);
    std::optional<StoredPlayer> AccountWithPassword(std::int32_t id, const std::string& password);
    std::optional<StoredFarm> FarmWithPassword(std::int32_t id, const std::string& password);

    // Looks at the farm's key, from the cache or the database, and checks
    // the password; empty when the farm is gone or the password is wrong.
    std::optional<FarmKey> CheckedFarmKey(std::int32_t id, const std::string& password);

    void SendConfirmation(const StoredPlayer& player, const std::string& code);

    Store& store_;
    boost::asio::thread_pool& blocking_;
    ServiceOptions options_;
    Passwords passwords_;
    FarmWatch watch_;
    std::atomic<bool> stopping_{false};
    std::mutex outboxMutex_;
};

}  // namespace farmd
