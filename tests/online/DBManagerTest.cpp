// The farm service client against a scripted HTTP client: what each request
// sends, what its callback gets for each answer, the log lines, and that a
// request dies with the component that started it.

#include <gtest/gtest.h>

#include "online/DBManager.h"
#include "ui/DebugManager.h"

namespace sotka {
namespace {

// Checks the farm service client with scripted answers instead of a network: the requests it
// builds, what reaches each callback, where a failure is logged, and what becomes of a request
// whose owner is destroyed. The fixture puts the client, the in-game log and an empty component
// into the active scene; that component only owns the routines, so destroying its object ends
// them. A test scripts the reply with Answer, begins a request with Start, which sends it at once,
// and calls Frame to have the reply delivered.
class Caller final : public Component {};

class DBManagerTest : public ::testing::Test {
protected:
    DBManagerTest() {
        Scene& scene = *engine.activeScene();
        // InGame reads through DebugManager::instance, so this object has to be in the scene
        // before a test looks at the in-game log.
        scene.CreateObject("DebugManager").AddComponent<DebugManager>();
        db = &scene.CreateObject("DB").AddComponent<DBManager>("http://farm.test/api/");
        callerObject = &scene.CreateObject("Caller");
        caller = &callerObject->AddComponent<Caller>();
        account.Id = 12;
        // The slash, the space and the percent sign make escaping visible: in a path this password
        // has to appear as p%2Fa%20ss%25.
        account.Password = "p/a ss%";
        account.Name = "Аня";
        account.FarmId = 3;
    }
    FakeHttpClient& http() { return static_cast<FakeHttpClient&>(engine.http()); }
    CapturingLog& log() { return static_cast<CapturingLog&>(engine.log()); }
    std::string InGame() const { return DebugManager::instance->ErrorText; }
    void Answer(int status, std::string body = {}) {
        // The status and the body are captured by value because the handler outlives this call. It
        // gives the same reply to every request until Answer is called again.
        http().handler = [status, body](const HttpRequest&) { return HttpResponse{status, body}; };
    }
    void Start(Routine r) { caller->StartRoutine(std::move(r)); }
    void Frame() { engine.Step(0.02); }

    Engine engine;
    DBManager* db = nullptr;
    SceneObject* callerObject = nullptr;
    Caller* caller = nullptr;
    Player account;
};

TEST_F(DBManagerTest, EachRequestHasItsMethodPathBodyAndCredential) {
    Farm farm;
    farm.Id = 3;
    farm.Password = "ферма/1";
    farm.JsonString = R"({"money":5})";
    struct Case {
        const char* what;
        // A function that makes the routine, not a finished routine: each request is created at
        // its own turn, after sent was cleared, so the single entry found belongs to this case.
        std::function<Routine()> start;
        HttpMethod method;
        std::string url;
        bool body;
        // Whether the request carries the player's id and password in an Authorization header. In
        // the table only the requests on players/12 do; PostPlayer and the farm requests send no
        // such header.
        bool basic;
    };
    const std::string base = "http://farm.test/api/";
    const Case cases[] = {
        {"GetPlayer", [&] { return db->GetPlayer(account, nullptr); }, HttpMethod::Get, base + "players/12", false,
         true},
        {"PostPlayer", [&] { return db->PostPlayer(account, nullptr); }, HttpMethod::Post, base + "players", true,
         false},
        {"PutPlayer", [&] { return db->PutPlayer(account, 12, nullptr); }, HttpMethod::Put, base + "players/12", true,
         true},
        {"DeletePlayer", [&] { return db->DeletePlayer(account, nullptr); }, HttpMethod::Delete, base + "players/12",
         false, true},
        {"GetFarm", [&] { return db->GetFarm(3, farm.Password, account, nullptr); }, HttpMethod::Get,
         base + "farms/connect/3/12/%D1%84%D0%B5%D1%80%D0%BC%D0%B0%2F1", false, false},
        {"GetDates", [&] { return db->GetDates(3, farm.Password, nullptr, std::string("2026-01-01T00:00:00Z")); },
         HttpMethod::Get, base + "farms/3/%D1%84%D0%B5%D1%80%D0%BC%D0%B0%2F1/date?since=2026-01-01T00%3A00%3A00Z",
         false, false},
        {"PostFarm", [&] { return db->PostFarm(farm, account, nullptr); }, HttpMethod::Post,
         base + "farms/12/p%2Fa%20ss%25", true, false},
        {"PutFarm", [&] { return db->PutFarm(farm, account, nullptr); }, HttpMethod::Put,
         base + "farms/3/%D1%84%D0%B5%D1%80%D0%BC%D0%B0%2F1/12", true, false},
        {"DeleteFarm", [&] { return db->DeleteFarm(account, nullptr); }, HttpMethod::Delete,
         base + "farms/3/12/p%2Fa%20ss%25", false, false},
    };
    for (const Case& c : cases) {
        http().sent.clear();
        // No Frame is needed before the checks: the request is recorded while the routine starts.
        Start(c.start());
        ASSERT_EQ(http().sent.size(), 1u) << c.what;
        const HttpRequest& r = http().sent[0];
        EXPECT_EQ(r.method, c.method) << c.what;
        EXPECT_EQ(r.url, c.url) << c.what;
        EXPECT_EQ(r.Header("Content-Type"), c.body ? "application/json; charset=UTF-8" : "") << c.what;
        EXPECT_EQ(!r.body.empty(), c.body) << c.what;
        EXPECT_EQ(r.Header("Authorization"), c.basic ? BasicAuthorization("12", account.Password) : "") << c.what;
    }
    // The saved game travels as an escaped string inside the farm record.
    http().sent.clear();
    Start(db->PutFarm(farm, account, nullptr));
    EXPECT_NE(http().sent[0].body.find(R"("JsonString":"{\"money\":5}")"), std::string::npos) << http().sent[0].body;
}

TEST_F(DBManagerTest, AnswersBecomeResultsAsEachRequestPromises) {
    // GetPlayer for an unknown account: an empty account, kept as tmpPlayer.
    Answer(404, R"({"Error":"Not Found"})");
    std::optional<Player> got;
    // tmpPlayer holds account 12 beforehand, so the Id of 0 found later must come from the 404
    // answer and not from a value that was there from the start.
    db->tmpPlayer = account;
    Start(db->GetPlayer(account, [&](const Player& p) { got = p; }));
    Frame();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Id, 0);
    EXPECT_EQ(db->tmpPlayer.Id, 0);

    // The service never sends the password back; the device's stays.
    Player stored = account;
    stored.Password.clear();
    Answer(200, stored.ToJson());
    // Emptied so that a callback that does not run fails the assert below instead of passing on
    // the previous result.
    got.reset();
    Start(db->GetPlayer(account, [&](const Player& p) { got = p; }));
    Frame();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Id, 12);
    EXPECT_EQ(got->Password, account.Password);

    // Registration counts only with 201.
    Answer(200, stored.ToJson());
    got.reset();
    Start(db->PostPlayer(account, [&](const Player& p) { got = p; }));
    Frame();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Id, 0);
    EXPECT_NE(InGame().find("code: 200"), std::string::npos);
    Answer(201, stored.ToJson());
    // got is not emptied here: it still holds the Id 0 of the refused try, so finding 12 proves
    // that this callback ran.
    Start(db->PostPlayer(account, [&](const Player& p) { got = p; }));
    Frame();
    EXPECT_EQ(got->Id, 12);
    EXPECT_EQ(got->Password, account.Password);
    EXPECT_NE(InGame().find("code: 201\n- id: 12\n- email: "), std::string::npos) << InGame();

    // A failed farm creation calls nothing back and says why on the console.
    Answer(500);
    bool called = false;
    Start(db->PostFarm(Farm{}, account, [&](const Farm&) { called = true; }));
    Frame();
    // A failed creation differs from a failed fetch, which further down hands its callback a farm
    // with Id 0. Code that waits for a new farm therefore cannot rely on the callback alone to
    // learn of a failure.
    EXPECT_FALSE(called);
    EXPECT_TRUE(log().Contains("response errorCode 500"));

    // Deletions hand the status as text, whatever it is.
    for (int status : {204, 404, 0}) {
        // Status 0 stands for a request nobody answered; it reaches the callback as the text "0",
        // like any other status.
        Answer(status);
        std::string text;
        Start(db->DeleteFarm(account, [&](const std::string& s) { text = s; }));
        Frame();
        EXPECT_EQ(text, std::to_string(status));
    }

    // Failed fetches, polls and uploads: an empty farm and their log lines.
    Answer(0);
    std::optional<Farm> farm;
    // Three requests are under way at once for the same owner, and the one Frame below delivers
    // the answers to all of them.
    Start(db->GetFarm(3, "x", account, [&](const Farm& f) { farm = f; }));
    Start(db->GetDates(3, "x", [&](const Farm&) {}));
    Start(db->PutFarm(Farm{}, account, [&](const Farm&) {}));
    Frame();
    ASSERT_TRUE(farm);
    EXPECT_EQ(farm->Id, 0);
    EXPECT_NE(InGame().find("Getting farm code is 0"), std::string::npos);
    EXPECT_NE(InGame().find("response errorCode 0"), std::string::npos);
    EXPECT_TRUE(log().Contains("code error is 0"));

    // No password in any log line.
    for (const LogLine& line : log().lines) EXPECT_EQ(line.text.find("ss%"), std::string::npos) << line.text;
    EXPECT_EQ(InGame().find("ss%"), std::string::npos);
}

TEST_F(DBManagerTest, CallbackRunsInTheFrameOfTheAnswerAndNeverAfterItsOwnerIsGone) {
    Answer(200, R"({"Id":3,"FarmPostDate":"s1"})");
    std::uint64_t frame = 0;
    Start(db->GetDates(3, "x", [&](const Farm& f) {
        EXPECT_EQ(f.FarmPostDate, "s1");
        frame = engine.FrameCount();
    }));
    const std::uint64_t sentIn = engine.FrameCount();
    Frame();
    // A request sent in frame n calls back in frame n + 1. Since frame starts at 0, the comparison
    // also fails if the callback did not run at all.
    EXPECT_EQ(frame, sentIn + 1);

    bool called = false;
    // The handler still answers 200, so a request that outlived its owner would call back and set
    // called.
    Start(db->GetFarm(3, "x", account, [&](const Farm&) { called = true; }));
    EXPECT_EQ(http().InFlight(), 1u);
    // From here on caller points into a destroyed object, so Start must not be used again in this
    // test.
    engine.DestroyImmediate(*callerObject);
    EXPECT_EQ(http().InFlight(), 0u);  // cancelled, not left to answer
    Frame();
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace sotka
