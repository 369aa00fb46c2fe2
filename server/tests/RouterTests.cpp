#include <gtest/gtest.h>

#include "Router.h"

namespace farmd {
namespace {

TEST(Router, ChoosesTheRouteOnRawSegmentsThenDecodesEachOnce) {
    struct Case {
        const char* method;
        const char* target;
        Route route;
        std::vector<std::string> params;
    };
    const Case cases[] = {
        {"GET", "/api/players/12", Route::GetPlayer, {"12"}},
        {"POST", "/api/players", Route::PostPlayer, {}},
        {"GET", "/api/farms/connect/3/12/a%2Fb", Route::GetFarm, {"3", "12", "a/b"}},
        {"GET", "/api/farms/3/%25%20%D0%96/date", Route::GetDates, {"3", "% Ж"}},
        {"GET", "/api/farms/3/date/date?since=x", Route::GetDates, {"3", "date"}},
        {"POST", "/api/farms/12/p%2525", Route::PostFarm, {"12", "p%25"}},
        {"PUT", "/api/farms/3/pw/12", Route::PutFarm, {"3", "pw", "12"}},
        {"DELETE", "/api/farms/3/12/pw", Route::DeleteFarm, {"3", "12", "pw"}},
        {"GET", "/api/leaderboard?top=5", Route::GetLeaderboard, {}},
        {"GET", "/api/farms/3/a/b/date", Route::NotFound, {}},  // a raw "/" splits
        {"GET", "/api/farms/3/%G1/date", Route::BadTarget, {}},
        {"GET", "/api/farms/3/%4/date", Route::BadTarget, {}},
        {"POST", "/api/players/1", Route::MethodNotAllowed, {}},
        {"GET", "api/players/1", Route::NotFound, {}},
    };
    for (const auto& c : cases) {
        const auto m = MatchRoute(c.method, c.target);
        EXPECT_EQ(m.route, c.route) << c.method << " " << c.target;
        EXPECT_EQ(m.params, c.params) << c.method << " " << c.target;
    }
}

TEST(Router, QueryValuesAndIds) {
    EXPECT_EQ(QueryValue("since=2026-01-01T00%3A00%3A00.000001Z&x=1", "since"), "2026-01-01T00:00:00.000001Z");
    EXPECT_EQ(QueryValue("a=1", "since"), std::nullopt);
    EXPECT_EQ(QueryValue("since=%zz", "since"), std::nullopt);
    EXPECT_EQ(ParseId("42"), 42);
    for (const char* bad : {"", "0", "-1", "+1", "1e3", "2147483648", " 1", "99999999999"})
        EXPECT_EQ(ParseId(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace farmd
