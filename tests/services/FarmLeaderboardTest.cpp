// The game services against the real farm service: sotka-farmd on
// 127.0.0.1 with an SQLite file, reached through the libcurl client. An
// account made on the service and stored on the device signs in, its
// training score reaches the leaderboard, and the leaderboard screen shows
// it as the player's own.

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "TestWorld.h"
#include "backend/curl/CurlHttpClient.h"
#include "persistence/DeviceRecords.h"
#include "persistence/SaveLoadManager.h"
#include "persistence/SecretBox.h"
#include "platform/Widgets.h"
#include "services/GPSManager.h"

namespace sotka {
namespace {

// sotka-farmd on a port of its own choosing; stopped with the object.
class FarmService {
public:
    explicit FarmService(const std::filesystem::path& dir) {
        const std::string err = (dir / "farmd.err").string();
        const std::string db = "sqlite:" + (dir / "farms.db").string();
        const std::string outbox = (dir / "outbox.jsonl").string();
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 2);
            dup2(fd, 1);
            execl(SOTKA_FARMD_BIN, SOTKA_FARMD_BIN, "--listen", "127.0.0.1:0", "--db", db.c_str(), "--outbox",
                  outbox.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end && port == 0) {
            const std::string text = ReadTextFile(err).value_or("");
            if (const auto at = text.find("listening on 127.0.0.1:"); at != std::string::npos)
                port = std::stoi(text.substr(at + 23));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~FarmService() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port) + "/api/"; }
    int port = 0;

private:
    pid_t pid_ = -1;
};

// Runs frames in real time until `done`, at most ten seconds.
template <class F>
bool FramesUntil(Engine& engine, F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end) {
        engine.Step(0.01);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

TEST(FarmLeaderboardTest, AStoredAccountSignsInAndItsTrainingScoreReachesTheLeaderboard) {
    test::TempDataDir data;
    FarmService farmd(data.dir);
    ASSERT_NE(farmd.port, 0) << "sotka-farmd did not start";

    Services services;
    services.http = std::make_unique<CurlHttpClient>(*services.log);
    Engine engine(std::move(services));

    // An account made on the service, as the account panel would.
    Player made;
    {
        HttpRequest r{
            HttpMethod::Post, farmd.Base() + "players", {{"Content-Type", "application/json; charset=UTF-8"}}, ""};
        Player p;
        p.Email = "masha@example.org";
        p.Password = "пароль: с пробелом";
        p.Name = "Маша";
        r.body = p.ToJson();
        std::optional<HttpResponse> answer;
        HttpCall call = engine.http().Send(r, [&](const HttpResponse& res) { answer = res; });
        ASSERT_TRUE(FramesUntil(engine, [&] { return answer.has_value(); }));
        ASSERT_EQ(answer->status, 201) << answer->body;
        made = Player::FromJson(answer->body).value_or(Player{});
        ASSERT_NE(made.Id, 0);
        made.Password = p.Password;
    }
    {
        SecretBox box(SecretBox::DefaultKeyFile(), engine.log());
        DeviceRecords records(engine.prefs(), engine.log(), box, SaveLoadManager::GetPath(), SaveLoadManager::profile);
        ASSERT_TRUE(records.SavePlayerStruct(made));
    }

    ServicesSettings settings;
    settings.farmServiceAddress = farmd.Base();
    auto& canvas = engine.activeScene()->CreateObject("GPS").AddComponent<Canvas>();
    auto& gps = canvas.gameObject().AddComponent<GPSManager>(settings, nullptr, &canvas.root);

    GPSManager::ReportScore(5, "tutorialLeaderboard");  // before sign-in: nothing is sent
    EXPECT_EQ(engine.http().InFlight(), 0u);
    gps.Initialize();
    ASSERT_TRUE(FramesUntil(engine, [] { return GPSManager::isAuthenticated; }));

    GPSManager::ReportScore(321, "tutorialLeaderboard");
    ASSERT_TRUE(FramesUntil(engine, [&] { return engine.http().InFlight() == 0; }));
    gps.ShowLeaderBoard();
    ASSERT_TRUE(FramesUntil(engine, [&] { return gps.shownPage.has_value(); }));
    ASSERT_EQ(gps.shownPage->top.size(), 1u);
    EXPECT_EQ(gps.shownPage->top[0].name, "Маша");
    EXPECT_EQ(gps.shownPage->top[0].score, 321);
    ASSERT_TRUE(gps.shownPage->me);
    EXPECT_EQ(gps.shownPage->me->playerId, made.Id);
    EXPECT_EQ(gps.shownPage->me->rank, 1);

    // The password reached no log line.
    for (const LogLine& l : static_cast<CapturingLog&>(engine.log()).lines)
        EXPECT_EQ(l.text.find("пароль"), std::string::npos) << l.text;
}

}  // namespace
}  // namespace sotka
