/*
 * Answers HTTP requests from two maps in memory, accounts and best scores. Handle cuts the address
 * after "/api/", picks the route by method and prefix, and lets Credentials check the Basic header
 * where an account is needed; reading the leaderboard needs none. Table joins scores with names
 * and sorts them for that answer.
 */
#include "backend/headless/FakeFarmLeaderboard.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include <nlohmann/json.hpp>

namespace sotka {

namespace {

// Each character adds six bits, and eight full bits go out as a byte. For "TW" the values 19 and
// 22 make 1238 in twelve bits; shifted right by the 4 left over, that is 77, the letter M. The
// first character outside the alphabet, such as the padding "=", ends the decoding.
std::string DecodeBase64(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    int bits = 0, buffer = 0;
    for (const char c : text) {
        const int v = value(c);
        if (v < 0) break;
        buffer = (buffer << 6) | v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

// The number must fill the whole text: "7" passes, while "7x", "+7" and an empty text give
// nothing.
std::optional<std::int32_t> Number(std::string_view s) {
    std::int32_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

void FakeFarmLeaderboard::AddAccount(std::int32_t id, std::string name, std::string password) {
    accounts_[id] = {std::move(name), std::move(password)};
}

const FakeFarmLeaderboard::Account* FakeFarmLeaderboard::Credentials(const HttpRequest& request,
                                                                     std::int32_t& id) const {
    const std::string header = request.Header("Authorization");
    if (!header.starts_with("Basic ")) return nullptr;
    const std::string pair = DecodeBase64(std::string_view(header).substr(6));
    // The split is at the first colon, so a password may hold colons itself: "7:a:b" is account 7
    // with the password "a:b". `id` is written only once everything matches.
    const auto colon = pair.find(':');
    if (colon == std::string::npos) return nullptr;
    const auto number = Number(std::string_view(pair).substr(0, colon));
    if (!number) return nullptr;
    const auto it = accounts_.find(*number);
    if (it == accounts_.end() || it->second.password != pair.substr(colon + 1)) return nullptr;
    id = *number;
    return &it->second;
}

std::vector<FakeFarmLeaderboard::Score> FakeFarmLeaderboard::Table() const {
    std::vector<Score> out;
    for (const auto& [id, score] : best_) {
        const auto account = accounts_.find(id);
        out.push_back({id, account == accounts_.end() ? std::string() : account->second.name, score});
    }
    // best_ is walked by rising account number, and the stable sort keeps that order among equal
    // scores.
    std::stable_sort(out.begin(), out.end(), [](const Score& a, const Score& b) { return a.score > b.score; });
    return out;
}

HttpResponse FakeFarmLeaderboard::Handle(const HttpRequest& request) {
    const auto api = request.url.find("/api/");
    if (api == std::string::npos) return {404, ""};
    const std::string path = request.url.substr(api + 5);
    std::int32_t id = 0;
    if (request.method == HttpMethod::Get && path.starts_with("players/")) {
        const auto wanted = Number(std::string_view(path).substr(8));
        const Account* account = Credentials(request, id);
        if (!wanted || !account || id != *wanted) return {401, ""};
        nlohmann::ordered_json j{
            {"Id", id}, {"Email", ""}, {"Password", ""}, {"IsConfirmed", true}, {"Name", account->name}, {"FarmId", 0}};
        return {200, j.dump()};
    }
    if (request.method == HttpMethod::Post && path.starts_with("leaderboard/")) {
        const auto wanted = Number(std::string_view(path).substr(12));
        if (!wanted || !Credentials(request, id) || id != *wanted) return {401, ""};
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("Score") || !body["Score"].is_number_integer()) return {400, ""};
        // A new entry starts at 0 and only a higher score replaces it: after 30, posting 20
        // answers 30.
        auto& best = best_[id];
        best = std::max(best, body["Score"].get<std::int64_t>());
        return {200, nlohmann::json{{"PlayerId", id}, {"Score", best}}.dump()};
    }
    if (request.method == HttpMethod::Get && path.starts_with("leaderboard")) {
        std::size_t top = 10;
        // The count has to run to the end of the address; otherwise the ten stays.
        if (const auto q = path.find("top="); q != std::string::npos)
            if (const auto n = Number(std::string_view(path).substr(q + 4))) top = static_cast<std::size_t>(*n);
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const Score& s : Table()) {
            if (list.size() >= top) break;
            list.push_back({{"PlayerId", s.playerId}, {"Name", s.name}, {"Score", s.score}});
        }
        return {200, list.dump()};
    }
    return {404, ""};
}

}  // namespace sotka
