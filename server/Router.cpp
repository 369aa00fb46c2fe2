/*
 * Turns a request's method and target into a route with its parameters, and offers small parsers
 * for ids and query values. MatchRoute cuts off the query, splits the path and walks a fixed table
 * in order; the first entry that fits in segment count, literals and method wins. Parameters are
 * decoded after that choice, and the query is handed on raw for QueryValue to search. Nothing here
 * keeps state between calls.
 */
#include "Router.h"

#include <array>
#include <cstdint>

namespace farmd {
namespace {

// Slots not listed in a table entry become nullptr, which marks the end; a pattern that fills all
// six has no end mark, so readers must also stop at the array size.
struct Pattern {
    const char* method;
    std::array<const char*, 6> segments;  // "*" is a parameter; nullptr ends
    Route route;
};

// Literal segments are tried before parameters by listing the more specific
// pattern first where two could match the same target.
constexpr Pattern kPatterns[] = {
    {"GET", {"health"}, Route::Health},
    {"GET", {"api", "health"}, Route::Health},
    {"GET", {"api", "players", "*"}, Route::GetPlayer},
    {"POST", {"api", "players"}, Route::PostPlayer},
    {"PUT", {"api", "players", "*"}, Route::PutPlayer},
    {"DELETE", {"api", "players", "*"}, Route::DeletePlayer},
    {"GET", {"api", "farms", "connect", "*", "*", "*"}, Route::GetFarm},
    {"GET", {"api", "farms", "*", "*", "date"}, Route::GetDates},
    {"POST", {"api", "farms", "*", "*"}, Route::PostFarm},
    {"PUT", {"api", "farms", "*", "*", "*"}, Route::PutFarm},
    {"DELETE", {"api", "farms", "*", "*", "*"}, Route::DeleteFarm},
    {"POST", {"api", "leaderboard", "*"}, Route::PostScore},
    {"GET", {"api", "leaderboard"}, Route::GetLeaderboard},
};

// Empty segments are kept: "/api/players/" gives "api", "players" and "", so it fits a pattern
// with a parameter, which is then empty. A path without a leading slash gives no parts and fits no
// pattern. The parts are views into the caller's text and must not outlive it.
std::vector<std::string_view> Split(std::string_view path) {
    std::vector<std::string_view> parts;
    if (path.empty() || path.front() != '/') return parts;
    path.remove_prefix(1);
    for (;;) {
        const auto slash = path.find('/');
        parts.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

const char* RouteName(Route route) {
    switch (route) {
        case Route::Health:
            return "Health";
        case Route::GetPlayer:
            return "GetPlayer";
        case Route::PostPlayer:
            return "PostPlayer";
        case Route::PutPlayer:
            return "PutPlayer";
        case Route::DeletePlayer:
            return "DeletePlayer";
        case Route::GetFarm:
            return "GetFarm";
        case Route::GetDates:
            return "GetDates";
        case Route::PostFarm:
            return "PostFarm";
        case Route::PutFarm:
            return "PutFarm";
        case Route::DeleteFarm:
            return "DeleteFarm";
        case Route::PostScore:
            return "PostScore";
        case Route::GetLeaderboard:
            return "GetLeaderboard";
        case Route::NotFound:
            return "NotFound";
        case Route::MethodNotAllowed:
            return "MethodNotAllowed";
        case Route::BadTarget:
            return "BadTarget";
        case Route::Unread:
            return "Unread";
    }
    // Reached just for a value outside the enum; leaving out a default lets compilers warn when a
    // new route has no name.
    return "?";
}

std::optional<std::string> PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Two characters must follow the percent sign: "%4" is refused, while "%41" gives 4 * 16 +
        // 1 = 65, the letter A.
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = HexValue(text[i + 1]);
        const int lo = HexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        // Skips the digits just used, so the output is not decoded again: "%2541" becomes "%41".
        i += 2;
    }
    return out;
}

// The first pair with the key decides, even if its value is malformed. Keys are compared without
// decoding. "a" and "a=" both give an empty string, unlike an absent key.
std::optional<std::string> QueryValue(std::string_view query, std::string_view key) {
    while (!query.empty()) {
        const auto amp = query.find('&');
        const auto pair = query.substr(0, amp);
        const auto eq = pair.find('=');
        if (pair.substr(0, eq) == key) {
            if (eq == std::string_view::npos) return std::string();
            return PercentDecode(pair.substr(eq + 1));
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

std::optional<std::int32_t> ParseId(std::string_view text) {
    // Ten digits are enough for the largest 32-bit value and cannot overflow the 64-bit sum.
    // Leading zeros count towards the ten, so "007" is 7.
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::int64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v <= 0 || v > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

RouteMatch MatchRoute(std::string_view method, std::string_view target) {
    RouteMatch m;
    const auto q = target.find('?');
    if (q != std::string_view::npos) m.query = std::string(target.substr(q + 1));
    const auto parts = Split(target.substr(0, q));
    bool pathKnown = false;
    for (const auto& p : kPatterns) {
        std::size_t n = 0;
        while (n < p.segments.size() && p.segments[n]) ++n;
        if (n != parts.size()) continue;
        bool fits = true;
        for (std::size_t i = 0; i < n && fits; ++i)
            fits = std::string_view(p.segments[i]) == "*" || parts[i] == p.segments[i];
        if (!fits) continue;
        // A wrong method does not end the search, since a later entry may fit the same path:
        // DELETE on /api/farms/1/x/date first meets the GET pattern for dates and then its own.
        if (method != p.method) {
            pathKnown = true;
            continue;
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (std::string_view(p.segments[i]) != "*") continue;
            auto decoded = PercentDecode(parts[i]);
            // A broken escape ends the search at once, and parameters decoded so far are dropped.
            if (!decoded) return RouteMatch{Route::BadTarget, {}, {}};
            m.params.push_back(std::move(*decoded));
        }
        m.route = p.route;
        return m;
    }
    m.route = pathKnown ? Route::MethodNotAllowed : Route::NotFound;
    return m;
}

}  // namespace farmd
