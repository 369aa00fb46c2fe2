#pragma once
// A stand-in for the farm service's accounts and training leaderboard, for
// the headless runner: it answers the game-services requests of
// services/FarmGameServices.h through a FakeHttpClient, checking the Basic
// credentials as the service does. Best score per account.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Http.h"

namespace sotka {

class FakeFarmLeaderboard {
public:
    struct Account {
        std::string name;
        std::string password;
    };
    struct Score {
        std::int32_t playerId = 0;
        std::string name;
        std::int64_t score = 0;
    };

    void AddAccount(std::int32_t id, std::string name, std::string password);
    HttpResponse Handle(const HttpRequest& request);
    // Best first; equal scores by account number.
    std::vector<Score> Table() const;

private:
    // The account named by the request's Basic credentials, or null.
    const Account* Credentials(const HttpRequest& request, std::int32_t& id) const;

    std::map<std::int32_t, Account> accounts_;
    std::map<std::int32_t, std::int64_t> best_;
};

}  // namespace sotka
