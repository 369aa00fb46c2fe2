#pragma once
// Routing of request targets. The route is chosen on the raw path segments,
// and only then is each parameter segment percent-decoded, once: an encoded
// "/" (%2F) inside a password stays part of that password instead of
// splitting the path, and "%25" stays a literal "%".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace farmd {

enum class Route {
    Health,
    GetPlayer,
    PostPlayer,
    PutPlayer,
    DeletePlayer,
    GetFarm,
    GetDates,
    PostFarm,
    PutFarm,
    DeleteFarm,
    PostScore,
    GetLeaderboard,
    NotFound,
    MethodNotAllowed,
    BadTarget,  // a malformed percent escape
    Unread,     // refused before routing: too large or not HTTP
};

const char* RouteName(Route route);

struct RouteMatch {
    Route route = Route::NotFound;
    std::vector<std::string> params;  // decoded, in path order
    std::string query;                // raw, without the '?'
};

RouteMatch MatchRoute(std::string_view method, std::string_view target);

// Decodes %XX escapes; empty on a malformed escape. '+' stays '+'.
std::optional<std::string> PercentDecode(std::string_view text);

// The decoded value of `key` in a query string; empty optional when absent
// or malformed.
std::optional<std::string> QueryValue(std::string_view query, std::string_view key);

// A positive decimal number that fits 32 bits, digits only.
std::optional<std::int32_t> ParseId(std::string_view text);

}  // namespace farmd
