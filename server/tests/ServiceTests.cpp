// The service end to end: the real executable, real sockets, real storage
// (SQLite, or PostgreSQL when the run provides one).

#include <atomic>
#include <dirent.h>
#include <filesystem>
#include <future>
#include <set>
#include <sodium.h>
#include <thread>

#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

#include "FarmdProcess.h"
#include "online/FarmRecords.h"

namespace farmd::test {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

std::string Unique(const std::string& stem) {
    static const int ready = sodium_init();
    (void)ready;
    static std::atomic<int> n{0};
    return stem + std::to_string(++n) + "-" + std::to_string(randombytes_uniform(1'000'000));
}

std::string Basic(int id, const std::string& password) {
    const std::string pair = std::to_string(id) + ":" + password;
    std::string out(sodium_base64_ENCODED_LEN(pair.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(pair.data()), pair.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return "Basic " + out;
}

struct Account {
    int id = 0;
    std::string password;
    std::string email;
    std::map<std::string, std::string> Auth() const { return {{"Authorization", Basic(id, password)}}; }
};

struct FarmRef {
    int id = 0;
    std::string password;
};

std::string PlayerBody(const std::string& name, const std::string& email, const std::string& password,
                       bool confirmed = false) {
    sotka::Player p;
    p.Name = name;
    p.Email = email;
    p.Password = password;
    p.IsConfirmed = confirmed;
    return p.ToJson();
}

std::string FarmBody(const std::string& password, const std::string& game = "") {
    sotka::Farm f;
    f.Password = password;
    f.JsonString = game;
    return f.ToJson();
}

Account Register(const Farmd& s, std::string password = "") {
    Account a;
    a.password = password.empty() ? Unique("acct-secret-") : password;
    a.email = Unique("player") + "@example.org";
    AccountSecrets().push_back(a.password);
    const auto r = s.Call("POST", "/api/players", PlayerBody("Игрок", a.email, a.password));
    EXPECT_EQ(r.status, 201) << r.body;
    const auto p = sotka::Player::FromJson(r.body);
    EXPECT_TRUE(p) << r.body;
    if (p) a.id = p->Id;
    return a;
}

FarmRef CreateFarm(const Farmd& s, const Account& owner, std::string password = "") {
    FarmRef f;
    f.password = password.empty() ? Unique("farm-secret-") : password;
    FarmSecrets().push_back(f.password);
    const auto r = s.Call("POST", "/api/farms/" + std::to_string(owner.id) + "/" + PercentEncode(owner.password),
                          FarmBody(f.password));
    EXPECT_EQ(r.status, 200) << r.body;
    const auto farm = sotka::Farm::FromJson(r.body);
    EXPECT_TRUE(farm) << r.body;
    if (farm) {
        f.id = farm->Id;
        EXPECT_EQ(farm->Password, f.password);
    }
    return f;
}

std::string DatesPath(const FarmRef& f) {
    return "/api/farms/" + std::to_string(f.id) + "/" + PercentEncode(f.password) + "/date";
}
std::string ConnectPath(const FarmRef& f, const Account& a) {
    return "/api/farms/connect/" + std::to_string(f.id) + "/" + std::to_string(a.id) + "/" + PercentEncode(f.password);
}
std::string PutFarmPath(const FarmRef& f, const Account& a) {
    return "/api/farms/" + std::to_string(f.id) + "/" + PercentEncode(f.password) + "/" + std::to_string(a.id);
}
std::string DeleteFarmPath(const FarmRef& f, const Account& a) {
    return "/api/farms/" + std::to_string(f.id) + "/" + std::to_string(a.id) + "/" + PercentEncode(a.password);
}

std::string Stamp(const Farmd& s, const FarmRef& f) {
    const auto r = s.Call("GET", DatesPath(f));
    EXPECT_EQ(r.status, 200) << r.body;
    const auto farm = sotka::Farm::FromJson(r.body);
    return farm ? farm->FarmPostDate : "";
}

std::string ConfirmationCode(int playerId) {
    std::string code;
    std::istringstream lines(ReadFile(Farmd::OutboxPath()));
    for (std::string line; std::getline(lines, line);) {
        const auto j = json::parse(line, nullptr, false);
        if (!j.is_discarded() && j.value("PlayerId", 0) == playerId) code = j.value("Code", "");
    }
    return code;
}

// One service for the tests that do not stop or restart it.
class FarmdTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new Farmd("shared", DbFor("shared")); }
    static void TearDownTestSuite() {
        EXPECT_EQ(server_->Stop(), 0);
        delete server_;
        server_ = nullptr;
    }
    const Farmd& S() const { return *server_; }
    static Farmd* server_;
};
Farmd* FarmdTest::server_ = nullptr;

TEST_F(FarmdTest, RegistrationIgnoresClientConfirmationAndHidesPassword) {
    const auto password = Unique("acct-secret-");
    AccountSecrets().push_back(password);
    const auto r = S().Call("POST", "/api/players", PlayerBody("Аня", "anya@example.org", password, true));
    ASSERT_EQ(r.status, 201);
    EXPECT_EQ(r.headers.at("content-type"), "application/json; charset=UTF-8");
    const auto p = sotka::Player::FromJson(r.body);
    ASSERT_TRUE(p);
    EXPECT_GT(p->Id, 0);
    EXPECT_FALSE(p->IsConfirmed);
    EXPECT_EQ(p->Password, "");
    EXPECT_EQ(p->Name, "Аня");
    EXPECT_EQ(p->Email, "anya@example.org");
    EXPECT_EQ(p->FarmId, 0);
    // Compact JSON in the record's own key order.
    EXPECT_EQ(r.body, p->ToJson());
    EXPECT_EQ(ConfirmationCode(p->Id).size(), 8u);
}

TEST_F(FarmdTest, RegistrationRefusesWhatIsNotAnAccount) {
    for (const std::string body : {"", "not json", "[1]", R"({"Password":5})", R"({"Name":"x","Password":""})"}) {
        EXPECT_EQ(S().Call("POST", "/api/players", body).status, 400) << body;
    }
}

TEST_F(FarmdTest, ConfirmationNeedsTheIssuedCode) {
    const auto a = Register(S());
    const auto code = ConfirmationCode(a.id);
    ASSERT_FALSE(code.empty());
    const auto confirmBody = PlayerBody("Игрок", a.email, "", true);
    struct Case {
        const char* what;
        std::map<std::string, std::string> extra;
        int status;
    };
    const Case cases[] = {
        {"no code", {}, 403},
        {"wrong code", {{"X-Confirmation-Code", "00000000" == code ? "11111111" : "00000000"}}, 403},
        {"the code", {{"X-Confirmation-Code", code}}, 200},
    };
    for (const auto& c : cases) {
        auto headers = a.Auth();
        headers.insert(c.extra.begin(), c.extra.end());
        const auto r = S().Call("PUT", "/api/players/" + std::to_string(a.id), confirmBody, headers);
        EXPECT_EQ(r.status, c.status) << c.what;
        const auto me =
            sotka::Player::FromJson(S().Call("GET", "/api/players/" + std::to_string(a.id), {}, a.Auth()).body);
        ASSERT_TRUE(me);
        EXPECT_EQ(me->IsConfirmed, c.status == 200) << c.what;
    }
}

TEST_F(FarmdTest, ANewAddressNeedsConfirmingAgain) {
    const auto a = Register(S());
    const auto path = "/api/players/" + std::to_string(a.id);
    auto headers = a.Auth();
    headers["X-Confirmation-Code"] = ConfirmationCode(a.id);
    ASSERT_EQ(S().Call("PUT", path, PlayerBody("Игрок", a.email, "", true), headers).status, 200);
    const auto oldCode = headers["X-Confirmation-Code"];

    const auto r = S().Call("PUT", path, PlayerBody("Игрок", "moved@example.org", "", true), a.Auth());
    ASSERT_EQ(r.status, 200) << r.body;  // already confirmed: no code asked for
    const auto me = sotka::Player::FromJson(r.body);
    ASSERT_TRUE(me);
    EXPECT_EQ(me->Email, "moved@example.org");
    EXPECT_FALSE(me->IsConfirmed);
    const auto newCode = ConfirmationCode(a.id);
    EXPECT_NE(newCode, oldCode);
    headers["X-Confirmation-Code"] = oldCode;
    EXPECT_EQ(S().Call("PUT", path, PlayerBody("Игрок", "moved@example.org", "", true), headers).status, 403);
    headers["X-Confirmation-Code"] = newCode;
    EXPECT_EQ(S().Call("PUT", path, PlayerBody("Игрок", "moved@example.org", "", true), headers).status, 200);
}

TEST_F(FarmdTest, AccountUpdateKeepsPasswordWhenNoneIsSent) {
    auto a = Register(S());
    const auto path = "/api/players/" + std::to_string(a.id);
    auto r = S().Call("PUT", path, PlayerBody("Новое имя", "new@example.org", ""), a.Auth());
    ASSERT_EQ(r.status, 200) << r.body;
    auto me = sotka::Player::FromJson(S().Call("GET", path, {}, a.Auth()).body);
    ASSERT_TRUE(me);
    EXPECT_EQ(me->Name, "Новое имя");
    EXPECT_EQ(me->Email, "new@example.org");

    // A new password replaces the old one at once.
    const auto old = a;
    a.password = Unique("acct-secret-");
    AccountSecrets().push_back(a.password);
    ASSERT_EQ(S().Call("PUT", path, PlayerBody("Новое имя", "new@example.org", a.password), old.Auth()).status, 200);
    EXPECT_EQ(S().Call("GET", path, {}, a.Auth()).status, 200);
    EXPECT_EQ(S().Call("GET", path, {}, old.Auth()).status, 404);
}

TEST_F(FarmdTest, FarmLifeCycle) {
    const auto owner = Register(S());
    const auto farm = CreateFarm(S(), owner);
    ASSERT_GT(farm.id, 0);
    const auto mePath = "/api/players/" + std::to_string(owner.id);
    auto me = sotka::Player::FromJson(S().Call("GET", mePath, {}, owner.Auth()).body);
    ASSERT_TRUE(me);
    EXPECT_EQ(me->FarmId, farm.id);

    // One farm per account.
    EXPECT_EQ(S().Call("POST", "/api/farms/" + std::to_string(owner.id) + "/" + PercentEncode(owner.password),
                       FarmBody("other"))
                  .status,
              409);

    // Another player joins with the farm password and finds no game yet.
    const auto guest = Register(S());
    auto r = S().Call("GET", ConnectPath(farm, guest));
    ASSERT_EQ(r.status, 200);
    auto got = sotka::Farm::FromJson(r.body);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Id, farm.id);
    EXPECT_EQ(got->Password, farm.password);
    EXPECT_EQ(got->JsonString, "");
    const auto before = got->FarmPostDate;
    EXPECT_EQ(Stamp(S(), farm), before);

    // The whole record is stored, the game as an escaped JSON text.
    got->JsonString = R"({"field":"ab\"cd","coins":12})";
    got->Coins = 7;
    r = S().Call("PUT", PutFarmPath(farm, guest), got->ToJson());
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_NE(r.body.find(R"("JsonString":"{\"field\":\"ab\\\"cd\",\"coins\":12}")"), std::string::npos) << r.body;
    const auto after = sotka::Farm::FromJson(S().Call("GET", ConnectPath(farm, owner)).body);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->JsonString, got->JsonString);
    EXPECT_EQ(after->Coins, 7);
    EXPECT_NE(after->FarmPostDate, before);
    EXPECT_EQ(Stamp(S(), farm), after->FarmPostDate);

    // Only the owner deletes it; the account's FarmId goes back to 0.
    EXPECT_EQ(S().Call("DELETE", DeleteFarmPath(farm, guest)).status, 404);
    EXPECT_EQ(S().Call("DELETE", DeleteFarmPath(farm, owner)).status, 204);
    me = sotka::Player::FromJson(S().Call("GET", mePath, {}, owner.Auth()).body);
    ASSERT_TRUE(me);
    EXPECT_EQ(me->FarmId, 0);
    EXPECT_EQ(S().Call("GET", ConnectPath(farm, owner)).status, 404);
    EXPECT_EQ(S().Call("GET", DatesPath(farm)).status, 404);
}

TEST_F(FarmdTest, DeletingAnAccountTakesItsFarm) {
    const auto owner = Register(S());
    const auto farm = CreateFarm(S(), owner);
    EXPECT_EQ(S().Call("DELETE", "/api/players/" + std::to_string(owner.id), {}, owner.Auth()).status, 204);
    EXPECT_EQ(S().Call("GET", "/api/players/" + std::to_string(owner.id), {}, owner.Auth()).status, 404);
    EXPECT_EQ(S().Call("GET", DatesPath(farm)).status, 404);
}

TEST_F(FarmdTest, UnknownAccountIsNotFound) {
    const auto r = S().Call("GET", "/api/players/999999", {}, {{"Authorization", Basic(999999, "whatever")}});
    EXPECT_EQ(r.status, 404);
    const auto p = sotka::Player::FromJson(r.body);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Id, 0);
}

// Every route that needs a credential refuses a missing or wrong one, and an
// unknown id looks exactly like a wrong password.
TEST_F(FarmdTest, EveryRouteRefusesWrongOrMissingCredentials) {
    const auto owner = Register(S());
    const auto other = Register(S());
    const auto farm = CreateFarm(S(), owner);
    const auto id = std::to_string(owner.id);
    const auto wrongPw = PercentEncode("wrong password");
    const auto wrongBasic = std::map<std::string, std::string>{{"Authorization", Basic(owner.id, "wrong")}};
    const auto otherBasic = other.Auth();  // right password, someone else's account
    const auto garbled = std::map<std::string, std::string>{{"Authorization", "Basic !!!"}};
    const std::map<std::string, std::string> none;
    const auto player = PlayerBody("x", "x@example.org", "");
    const auto game = FarmBody("", "{}");
    const auto fid = std::to_string(farm.id);
    struct Case {
        const char* what;
        const char* method;
        std::string path;
        std::map<std::string, std::string> headers;
        std::string body;
        int status;
    };
    const std::vector<Case> cases = {
        {"GetPlayer none", "GET", "/api/players/" + id, none, "", 401},
        {"GetPlayer garbled", "GET", "/api/players/" + id, garbled, "", 401},
        {"GetPlayer wrong", "GET", "/api/players/" + id, wrongBasic, "", 404},
        {"GetPlayer other", "GET", "/api/players/" + id, otherBasic, "", 404},
        {"PutPlayer none", "PUT", "/api/players/" + id, none, player, 401},
        {"PutPlayer wrong", "PUT", "/api/players/" + id, wrongBasic, player, 404},
        {"PutPlayer other", "PUT", "/api/players/" + id, otherBasic, player, 404},
        {"DeletePlayer none", "DELETE", "/api/players/" + id, none, "", 401},
        {"DeletePlayer wrong", "DELETE", "/api/players/" + id, wrongBasic, "", 404},
        {"DeletePlayer other", "DELETE", "/api/players/" + id, otherBasic, "", 404},
        {"GetFarm wrong", "GET", "/api/farms/connect/" + fid + "/" + id + "/" + wrongPw, none, "", 404},
        {"GetFarm empty", "GET", "/api/farms/connect/" + fid + "/" + id + "/", none, "", 404},
        {"GetFarm unknown", "GET", "/api/farms/connect/999999/" + id + "/" + PercentEncode(farm.password), none, "",
         404},
        {"GetDates wrong", "GET", "/api/farms/" + fid + "/" + wrongPw + "/date", none, "", 404},
        {"GetDates unknown", "GET", "/api/farms/999999/" + PercentEncode(farm.password) + "/date", none, "", 404},
        {"PutFarm wrong", "PUT", "/api/farms/" + fid + "/" + wrongPw + "/" + id, none, game, 404},
        {"PostFarm wrong", "POST", "/api/farms/" + std::to_string(other.id) + "/" + wrongPw, none, FarmBody("p"), 403},
        {"PostFarm unknown", "POST", "/api/farms/999999/" + PercentEncode(other.password), none, FarmBody("p"), 403},
        {"DeleteFarm wrong", "DELETE", "/api/farms/" + fid + "/" + id + "/" + wrongPw, none, "", 403},
        {"DeleteFarm not owner", "DELETE",
         "/api/farms/" + fid + "/" + std::to_string(other.id) + "/" + PercentEncode(other.password), none, "", 404},
        {"PostScore none", "POST", "/api/leaderboard/" + id, none, R"({"Score":5})", 401},
        {"PostScore wrong", "POST", "/api/leaderboard/" + id, wrongBasic, R"({"Score":5})", 404},
        {"PostScore other", "POST", "/api/leaderboard/" + id, otherBasic, R"({"Score":5})", 404},
        {"GetLeaderboard wrong", "GET", "/api/leaderboard", wrongBasic, "", 401},
    };
    for (const auto& c : cases) {
        const auto r = S().Call(c.method, c.path, c.body, c.headers);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        EXPECT_EQ(r.body.find("assword"), std::string::npos) << c.what << " tells which part was wrong";
    }
    // Nothing was changed by any of them.
    const auto me = sotka::Player::FromJson(S().Call("GET", "/api/players/" + id, {}, owner.Auth()).body);
    ASSERT_TRUE(me);
    EXPECT_EQ(me->FarmId, farm.id);
    EXPECT_EQ(me->Name, "Игрок");
}

TEST_F(FarmdTest, PasswordsMayHoldAnyCharacter) {
    const std::string accountPw = "a/b%2F c%Жёлтый ключ/";
    const std::string farmPw = "%25 /ферма?#&";
    const auto a = Register(S(), accountPw);
    ASSERT_GT(a.id, 0);
    EXPECT_EQ(S().Call("GET", "/api/players/" + std::to_string(a.id), {}, a.Auth()).status, 200);
    const auto farm = CreateFarm(S(), a, farmPw);
    ASSERT_GT(farm.id, 0);
    const auto r = S().Call("GET", ConnectPath(farm, a));
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(sotka::Farm::FromJson(r.body)->Password, farmPw);
    EXPECT_EQ(S().Call("PUT", PutFarmPath(farm, a), FarmBody("", "{}")).status, 200);
    EXPECT_FALSE(Stamp(S(), farm).empty());
    // Decoded once: the encoded form of the password is another password.
    EXPECT_EQ(
        S().Call("GET", "/api/farms/" + std::to_string(farm.id) + "/" + PercentEncode(PercentEncode(farmPw)) + "/date")
            .status,
        404);
    EXPECT_EQ(S().Call("DELETE", DeleteFarmPath(farm, a)).status, 204);
}

TEST_F(FarmdTest, EveryStoredChangeGetsItsOwnStamp) {
    const auto a = Register(S());
    const auto farm = CreateFarm(S(), a);
    std::set<std::string> stamps = {Stamp(S(), farm)};
    // Back to back on one connection, many within the same millisecond.
    Connection c(S().Port());
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(c.Send(RequestText("PUT", PutFarmPath(farm, a), FarmBody("", std::to_string(i)), {}, true)));
        const auto r = c.Read();
        ASSERT_EQ(r.status, 200);
        stamps.insert(sotka::Farm::FromJson(r.body)->FarmPostDate);
    }
    EXPECT_EQ(stamps.size(), 31u);
}

TEST_F(FarmdTest, DatePollWaitsForAChange) {
    const auto a = Register(S());
    const auto farm = CreateFarm(S(), a);
    const auto stamp = Stamp(S(), farm);

    // A different stamp, or none, answers at once.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(S().Call("GET", DatesPath(farm) + "?since=" + PercentEncode("2000-01-01T00:00:00.000000Z")).status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);

    auto poll = std::async(std::launch::async, [&] {
        const auto r = S().Call("GET", DatesPath(farm) + "?since=" + PercentEncode(stamp));
        return std::pair{r, std::chrono::steady_clock::now()};
    });
    EXPECT_EQ(poll.wait_for(400ms), std::future_status::timeout) << "answered without a change";
    const auto put = S().Call("PUT", PutFarmPath(farm, a), FarmBody("", "{}"));
    const auto changedAt = std::chrono::steady_clock::now();
    ASSERT_EQ(put.status, 200);
    const auto [r, answeredAt] = poll.get();
    ASSERT_EQ(r.status, 200);
    const auto got = sotka::Farm::FromJson(r.body);
    EXPECT_EQ(got->FarmPostDate, sotka::Farm::FromJson(put.body)->FarmPostDate);
    EXPECT_NE(got->FarmPostDate, stamp);
    EXPECT_LT(answeredAt - changedAt, 5s);
}

TEST_F(FarmdTest, KeepAliveServesSeveralRequestsOnOneConnection) {
    Connection c(S().Port());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(c.Send(RequestText("GET", "/health", {}, {}, true)));
        const auto r = c.Read();
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, R"({"Status":"ok"})");
    }
}

TEST_F(FarmdTest, WhatIsNotAUsableRequestIsRefusedAndTheConnectionClosed) {
    struct Case {
        const char* what;
        std::string bytes;
        int status;
    };
    const Case cases[] = {
        {"not HTTP", "HELLO THERE\r\n\r\n", 400},
        {"headers over 16 KB", "GET /health HTTP/1.1\r\nX-Big: " + std::string(20 * 1024, 'b') + "\r\n\r\n", 431},
        {"bad content length", "PUT /api/players/1 HTTP/1.1\r\nContent-Length: x\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        Connection conn(S().Port(), 10s);
        ASSERT_TRUE(conn.Send(c.bytes)) << c.what;
        EXPECT_EQ(conn.Read().status, c.status) << c.what;
        EXPECT_TRUE(conn.ClosedByPeer()) << c.what;
    }
    EXPECT_EQ(S().Call("GET", "/health").status, 200);
}

// libcurl asks before sending a body over 1 KB and would wait a second.
TEST_F(FarmdTest, ExpectContinueIsAnsweredBeforeTheBody) {
    const auto a = Register(S());
    const auto farm = CreateFarm(S(), a);
    const auto body = FarmBody("", std::string(4096, 'g'));
    Connection c(S().Port(), 5s);
    ASSERT_TRUE(c.Send("PUT " + PutFarmPath(farm, a) +
                       " HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n"));
    EXPECT_EQ(c.Read().status, 100);
    ASSERT_TRUE(c.Send(body));
    EXPECT_EQ(c.Read().status, 200);
}

TEST_F(FarmdTest, RoutesAndTargets) {
    struct Case {
        const char* method;
        const char* path;
        int status;
    };
    const Case cases[] = {
        {"GET", "/health", 200},
        {"GET", "/api/health", 200},
        {"GET", "/api/nothing", 404},
        {"GET", "/api/players", 405},
        {"PATCH", "/api/players/1", 405},
        {"GET", "/api/farms/1/%zz/date", 400},
        {"GET", "/api/farms/1/%4/date", 400},
        {"GET", "/api/players/1/", 404},
    };
    for (const auto& c : cases) EXPECT_EQ(S().Call(c.method, c.path).status, c.status) << c.method << " " << c.path;
}

// Clients sending one byte a second, more of them than the service has
// threads, hold neither a thread nor anyone else.
TEST_F(FarmdTest, SlowSendersDoNotDelayOthers) {
    std::atomic<bool> done{false};
    std::vector<std::thread> slow;
    for (int i = 0; i < 6; ++i) {
        slow.emplace_back([&] {
            Connection c(S().Port());
            const std::string text = RequestText("GET", "/health", {}, {}, false);
            for (std::size_t k = 0; k < text.size() && !done; ++k) {
                c.Send(text.substr(k, 1));
                std::this_thread::sleep_for(1s);
            }
        });
    }
    std::this_thread::sleep_for(300ms);  // the slow requests are under way
    const auto a = Register(S());
    const auto farm = CreateFarm(S(), a);
    for (int i = 0; i < 20; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(S().Call("GET", DatesPath(farm)).status, 200);
        EXPECT_EQ(S().Call("GET", ConnectPath(farm, a)).status, 200);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
    }
    done = true;
    for (auto& t : slow) t.join();
}

TEST_F(FarmdTest, BodyOverTheCapIsRefusedAndTheConnectionClosed) {
    const auto a = Register(S());
    const auto farm = CreateFarm(S(), a);
    Connection c(S().Port(), 10s);
    const std::string head = "PUT " + PutFarmPath(farm, a) +
                             " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                             "Content-Length: 2000000\r\n\r\n";
    ASSERT_TRUE(c.Send(head));
    c.Send(std::string(64 * 1024, 'x'));
    const auto r = c.Read();
    EXPECT_EQ(r.status, 413);
    EXPECT_TRUE(c.ClosedByPeer());
    // Nothing was stored, and a game just under the cap is taken.
    const auto before = Stamp(S(), farm);
    EXPECT_EQ(S().Call("PUT", PutFarmPath(farm, a), FarmBody("", std::string(900 * 1024, 'g'))).status, 200);
    EXPECT_NE(Stamp(S(), farm), before);
}

TEST_F(FarmdTest, LeaderboardKeepsTheBestScoreOfEachAccount) {
    // Scores far above what other tests report, so the top of the table is ours.
    const auto a = Register(S());
    const auto b = Register(S());
    const auto c = Register(S());
    const auto report = [&](const Account& who, int score) {
        return S().Call("POST", "/api/leaderboard/" + std::to_string(who.id),
                        R"({"Score":)" + std::to_string(score) + "}", who.Auth());
    };
    ASSERT_EQ(report(a, 900'000).status, 200);
    ASSERT_EQ(report(b, 950'000).status, 200);
    auto r = report(a, 800'000);  // lower: the best stays
    ASSERT_EQ(r.status, 200);
    auto row = json::parse(r.body);
    EXPECT_EQ(row["Score"], 900'000);
    EXPECT_EQ(row["Rank"], 2);
    ASSERT_EQ(report(c, 950'000).status, 200);  // a tie shares the rank, the earlier first

    r = S().Call("GET", "/api/leaderboard?top=3", {}, a.Auth());
    ASSERT_EQ(r.status, 200);
    const auto board = json::parse(r.body);
    ASSERT_EQ(board["Top"].size(), 3u);
    EXPECT_EQ(board["Top"][0]["PlayerId"], b.id);
    EXPECT_EQ(board["Top"][0]["Rank"], 1);
    EXPECT_EQ(board["Top"][1]["PlayerId"], c.id);
    EXPECT_EQ(board["Top"][1]["Rank"], 1);
    EXPECT_EQ(board["Top"][2]["PlayerId"], a.id);
    EXPECT_EQ(board["Top"][2]["Rank"], 3);
    EXPECT_EQ(board["Top"][2]["Name"], "Игрок");
    EXPECT_EQ(board["Me"]["PlayerId"], a.id);
    EXPECT_EQ(board["Me"]["Rank"], 3);
    EXPECT_EQ(r.body.find("example.org"), std::string::npos) << "no e-mail in the public table";

    const auto anonymous = json::parse(S().Call("GET", "/api/leaderboard?top=1").body);
    EXPECT_EQ(anonymous["Top"].size(), 1u);
    EXPECT_TRUE(anonymous["Me"].is_null());

    for (const std::string body : {"", "{}", R"({"Score":-1})", R"({"Score":"5"})", R"({"Score":1.5})"})
        EXPECT_EQ(S().Call("POST", "/api/leaderboard/" + std::to_string(a.id), body, a.Auth()).status, 400) << body;
    for (const char* q : {"?top=0", "?top=101", "?top=x"})
        EXPECT_EQ(S().Call("GET", std::string("/api/leaderboard") + q).status, 400) << q;
}

// ---- tests that start and stop services of their own ----

TEST(FarmdProcess, ParkedPollsAreAnsweredOnShutdownAndDataOutlivesARestart) {
    const auto db = DbFor("restart");
    Account a;
    FarmRef farm;
    std::string stamp;
    {
        Farmd s("restart-1", db);
        a = Register(s);
        farm = CreateFarm(s, a);
        stamp = Stamp(s, farm);
        auto poll = std::async(std::launch::async,
                               [&] { return s.Call("GET", DatesPath(farm) + "?since=" + PercentEncode(stamp)); });
        EXPECT_EQ(poll.wait_for(300ms), std::future_status::timeout);
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(s.Stop(), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
        const auto r = poll.get();
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.headers.count("connection") ? r.headers.at("connection") : "", "close");
    }
    Farmd again("restart-2", db);
    EXPECT_EQ(again.Call("GET", "/api/players/" + std::to_string(a.id), {}, a.Auth()).status, 200);
    EXPECT_EQ(Stamp(again, farm), stamp);
}

TEST(FarmdProcess, PollTimesOutWithTheSameStamp) {
    Farmd s("poll-timeout", DbFor("poll-timeout"), {"--poll-timeout", "1"});
    const auto a = Register(s);
    const auto farm = CreateFarm(s, a);
    const auto stamp = Stamp(s, farm);
    const auto t0 = std::chrono::steady_clock::now();
    const auto r = s.Call("GET", DatesPath(farm) + "?since=" + PercentEncode(stamp));
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(sotka::Farm::FromJson(r.body)->FarmPostDate, stamp);
    EXPECT_GE(waited, 900ms);
    EXPECT_LT(waited, 10s);
}

TEST(FarmdProcess, StartUpProblemsGiveOneLineAndAnExitCode) {
    FarmSecrets().push_back("hidden-pw");  // a database password is no more shown than any other
    Farmd running("occupier", DbFor("occupier"));
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"help", {"--help"}, 0, ""},
        {"unknown flag", {"--db", "sqlite:x.db", "--frobnicate", "1"}, 2, "unknown option --frobnicate"},
        {"no database", {}, 2, "--db is required"},
        {"bad threads", {"--db", "sqlite:x.db", "--threads", "0"}, 2, "--threads"},
        {"database cannot open", {"--db", "sqlite:" + RunDir() + "/no/such/dir/f.db"}, 3, "cannot open database"},
        {"unknown database kind", {"--db", "mysql://x"}, 3, "unknown database kind"},
        {"database server away",
         {"--db", "postgresql://sotka:hidden-pw@127.0.0.1:1/farms"},
         3,
         "postgresql://sotka:***@127.0.0.1:1/farms"},
        {"address taken",
         {"--db", DbFor("occupier-2"), "--listen", "127.0.0.1:" + std::to_string(running.Port())},
         4,
         "cannot listen on"},
    };
    for (const auto& c : cases) {
        const std::string name = std::string("startup-") + std::to_string(&c - cases.data());
        std::vector<std::string> args = {FARMD_BIN};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(Farmd::RunToEnd(args, name), c.code) << c.what;
        const auto err = ReadFile(RunDir() + "/" + name + ".err");
        EXPECT_NE(err.find(c.says), std::string::npos) << c.what << ": " << err;
        if (c.code != 0) {
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << ": " << err;
        }
    }
}

// ---- several instances on one PostgreSQL ----

int ListenerCount(pqxx::connection& c) {
    pqxx::nontransaction n(c);
    return n.exec("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'sotka-farmd-listener'")[0][0]
        .as<int>();
}

TEST(FarmdPostgres, TwoInstancesSeeEachOthersChangesThroughALongPoll) {
    if (!WithPostgres()) GTEST_SKIP() << "runs under with-postgres";
    Farmd a("pg-a", PostgresUrl());
    Farmd b("pg-b", PostgresUrl());
    const auto owner = Register(a);
    const auto farm = CreateFarm(a, owner);
    pqxx::connection admin(PostgresUrl());
    for (int i = 0; i < 200 && ListenerCount(admin) < 2; ++i) std::this_thread::sleep_for(20ms);
    ASSERT_GE(ListenerCount(admin), 2);

    // Each way round: a poll parked on one instance, the change stored by the other.
    const auto pollAndChange = [&](const Farmd& waiting, const Farmd& changing, const char* what) {
        const auto stamp = Stamp(waiting, farm);
        auto poll = std::async(std::launch::async,
                               [&] { return waiting.Call("GET", DatesPath(farm) + "?since=" + PercentEncode(stamp)); });
        EXPECT_EQ(poll.wait_for(300ms), std::future_status::timeout) << what;
        const auto put = changing.Call("PUT", PutFarmPath(farm, owner), FarmBody("", what));
        ASSERT_EQ(put.status, 200) << what;
        ASSERT_EQ(poll.wait_for(5s), std::future_status::ready) << what;
        const auto r = poll.get();
        EXPECT_EQ(r.status, 200) << what;
        EXPECT_EQ(sotka::Farm::FromJson(r.body)->FarmPostDate, sotka::Farm::FromJson(put.body)->FarmPostDate) << what;
        // The waiting instance's cache did not keep the old stamp either.
        EXPECT_EQ(Stamp(waiting, farm), sotka::Farm::FromJson(put.body)->FarmPostDate) << what;
    };
    pollAndChange(a, b, "b to a");
    pollAndChange(b, a, "a to b");

    // The listening connections drop; a change stored meanwhile still wakes
    // the waiter once they are back.
    const auto stamp = Stamp(a, farm);
    auto poll = std::async(std::launch::async,
                           [&] { return a.Call("GET", DatesPath(farm) + "?since=" + PercentEncode(stamp)); });
    EXPECT_EQ(poll.wait_for(300ms), std::future_status::timeout);
    {
        pqxx::nontransaction n(admin);
        n.exec(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = "
            "'sotka-farmd-listener'");
    }
    const auto put = b.Call("PUT", PutFarmPath(farm, owner), FarmBody("", "while down"));
    ASSERT_EQ(put.status, 200);
    ASSERT_EQ(poll.wait_for(10s), std::future_status::ready);
    const auto r = poll.get();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(sotka::Farm::FromJson(r.body)->FarmPostDate, sotka::Farm::FromJson(put.body)->FarmPostDate);
    for (int i = 0; i < 200 && ListenerCount(admin) < 2; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_GE(ListenerCount(admin), 2) << "the listeners came back";
}

// ---- the whole run's logs ----

class NoSecretInLogs : public ::testing::Environment {
public:
    void TearDown() override {
        std::vector<std::string> secrets = {"$argon2", "Authorization", "Basic "};
        for (const auto& list : {AccountSecrets(), FarmSecrets()})
            for (const auto& s : list) {
                secrets.push_back(s);
                secrets.push_back(PercentEncode(s));
            }
        DIR* dir = opendir(RunDir().c_str());
        ASSERT_NE(dir, nullptr);
        int files = 0;
        while (const dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name.size() < 4 || (name.substr(name.size() - 4) != ".out" && name.substr(name.size() - 4) != ".err" &&
                                    name.find("outbox") == std::string::npos))
                continue;
            ++files;
            const auto text = ReadFile(RunDir() + "/" + name);
            for (const auto& s : secrets) EXPECT_EQ(text.find(s), std::string::npos) << name << " holds " << s;
            if (name.substr(name.size() - 4) != ".out" || name.rfind("startup-", 0) == 0) continue;
            // The access log: one object per line, naming the route, never the path.
            std::istringstream lines(text);
            for (std::string line; std::getline(lines, line);) {
                const auto j = json::parse(line, nullptr, false);
                ASSERT_TRUE(j.is_object()) << name << ": " << line;
                EXPECT_TRUE(j.contains("route") && j.contains("status") && j.contains("time")) << line;
                EXPECT_EQ(line.find("/api"), std::string::npos) << line;
            }
        }
        closedir(dir);
        EXPECT_GT(files, 0);
        // The logs of a failed run stay for a look.
        if (::testing::UnitTest::GetInstance()->Passed() && !::testing::Test::HasFailure())
            std::filesystem::remove_all(RunDir());
        else
            std::printf("logs of this run: %s\n", RunDir().c_str());
    }
};
const auto* const kLogCheck = ::testing::AddGlobalTestEnvironment(new NoSecretInLogs);

}  // namespace
}  // namespace farmd::test
