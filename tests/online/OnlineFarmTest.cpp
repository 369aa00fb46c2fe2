// The shared farm session against a scripted farm service: what it fetches
// and uploads for each answer, when interaction comes back, and that no
// failure ever turns into a new game over the shared farm.

#include <gtest/gtest.h>

#include "TestWorld.h"
#include "economy/InventoryManager.h"
#include "field/SmartTilemap.h"
#include "online/DBManager.h"
#include "online/OnlineFarm.h"
#include "persistence/SaveLoadManager.h"
#include "player/PlayerController.h"

namespace sotka {
namespace {

class OnlineFarmTest : public ::testing::Test {
protected:
    OnlineFarmTest() {
        RegisterGameScenes(engine, GameDataRoot());
        http().handler = [this](const HttpRequest& r) { return Answer(r); };
    }
    ~OnlineFarmTest() override { PlayerController::canInteract = true; }

    FakeHttpClient& http() { return static_cast<FakeHttpClient&>(engine.http()); }

    // The service: one farm, its stamp, the game last uploaded.
    HttpResponse Answer(const HttpRequest& r) {
        const bool isDates = r.url.find("/date") != std::string::npos;
        if (r.method == HttpMethod::Get && isDates) {
            sinces.push_back(r.url.find("?since=") != std::string::npos ? r.url.substr(r.url.find("?since=") + 7)
                                                                        : std::string("-"));
            if (datesStatus != 200) return {datesStatus, {}};
            Farm d;
            d.Id = 5;
            d.FarmPostDate = stamp;
            return {200, d.ToJson()};
        }
        if (r.method == HttpMethod::Get) {
            ++fetches;
            if (fetchStatus != 200) return {fetchStatus, R"({"Error":"x"})"};
            return {200, Stored().ToJson()};
        }
        if (r.method == HttpMethod::Put) {
            ++puts;
            if (putStatus != 200) return {putStatus, {}};
            game = Farm::FromJson(r.body)->JsonString;
            stamp = "s" + std::to_string(++changes);
            return {200, Stored().ToJson()};
        }
        return {404, {}};
    }
    Farm Stored() const {
        Farm f;
        f.Id = 5;
        f.Password = "pw";
        f.JsonString = game;
        f.FarmPostDate = stamp;
        return f;
    }

    void Enter() {
        ASSERT_TRUE(engine.LoadScene(std::string("OnlineFarm")));
        DBManager::instance->tmpFarm = Stored();
        DBManager::instance->tmpPlayer.Id = 9;
        engine.Step(0.02);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Step(0.02);
    }
    std::string Field() const { return SmartTilemap::instance->GetTilesData(); }

    test::TempDataDir data;
    Engine engine;
    std::string stamp = "s0";
    std::string game;
    int changes = 0, fetches = 0, puts = 0;
    int datesStatus = 200, fetchStatus = 200, putStatus = 200;
    std::vector<std::string> sinces;
};

TEST_F(OnlineFarmTest, AFarmWithoutAGameGetsOneGeneratedAndUploadedAndUnlocksWhenAnswered) {
    Enter();
    EXPECT_EQ(OnlineFarm::instance->FarmIdText->text, "Ферма номер #5");
    Frames(1);  // the fetch is answered: a game is made and sent
    EXPECT_EQ(fetches, 1);
    EXPECT_TRUE(OnlineFarm::instance->isPutting);
    EXPECT_FALSE(PlayerController::canInteract);
    Frames(1);
    EXPECT_EQ(puts, 1);
    EXPECT_FALSE(game.empty());
    EXPECT_TRUE(PlayerController::canInteract);
    // Its own upload's stamp is no news: polls go on, nothing is fetched.
    Frames(10);
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(puts, 1);
    EXPECT_EQ(OnlineFarm::instance->sync, OnlineFarm::Sync::InStep);
    ASSERT_FALSE(sinces.empty());
    EXPECT_EQ(sinces.back(), "s1");  // the poll waits on the last stamp seen
}

TEST_F(OnlineFarmTest, AFailedFetchNeverBecomesANewGameOverTheSharedFarm) {
    // On entering: nothing to play, nothing uploaded, asked again and again.
    fetchStatus = 0;
    Enter();
    Frames(200);
    EXPECT_EQ(puts, 0);
    EXPECT_GE(fetches, 2);
    EXPECT_LE(fetches, 6);  // 4 s of frames: asked again after 1, 2, 4 s
    EXPECT_FALSE(PlayerController::canInteract);
    EXPECT_EQ(OnlineFarm::instance->sync, OnlineFarm::Sync::Offline);
    EXPECT_EQ(OnlineFarm::instance->curFarm.Id, 5);  // the farm is still known
    fetchStatus = 200;
    Frames(1000);
    EXPECT_TRUE(PlayerController::canInteract);
    EXPECT_EQ(puts, 1);  // now the farm answered without a game

    // During play: a change elsewhere whose fetch fails keeps the local game.
    const std::string before = Field();
    SaveLoadManager::instance->Sequence(true);
    InventoryManager::instance->AddCoins(3);
    const int coins = InventoryManager::instance->coins;
    SaveLoadManager::instance->Sequence(false);
    Frames(3);
    fetchStatus = 500;
    stamp = "elsewhere";
    Frames(50);
    EXPECT_EQ(Field(), before);
    EXPECT_EQ(InventoryManager::instance->coins, coins);
    EXPECT_EQ(puts, 2);
}

TEST_F(OnlineFarmTest, AFailedUploadIsShownAndSentAgainAndUnlocksEitherWay) {
    game = R"({"profile":2,"money":11})";
    Enter();
    Frames(2);
    ASSERT_TRUE(PlayerController::canInteract);
    // The service goes away: the poll and the upload get no answer.
    putStatus = 0;
    datesStatus = 0;
    SaveLoadManager::instance->Sequence(true);
    InventoryManager::instance->AddCoins(4);
    SaveLoadManager::instance->Sequence(false);
    EXPECT_FALSE(PlayerController::canInteract);
    Frames(2);
    EXPECT_TRUE(PlayerController::canInteract);
    EXPECT_TRUE(OnlineFarm::instance->uploadPending);
    EXPECT_NE(OnlineFarm::instance->SyncText->text.find("не отправлены"), std::string::npos);
    const int failed = puts;
    Frames(100);
    EXPECT_EQ(puts, failed);  // nothing is sent while the service is away
    putStatus = 200;
    datesStatus = 200;
    Frames(300);
    EXPECT_GT(puts, failed);
    EXPECT_FALSE(OnlineFarm::instance->uploadPending);
    EXPECT_EQ(nlohmann::json::parse(game)["money"], InventoryManager::instance->coins);
    EXPECT_EQ(OnlineFarm::instance->sync, OnlineFarm::Sync::InStep);
}

TEST_F(OnlineFarmTest, StampsDecideFetchesAndEscapeClearsOnlyAChatLineWithText) {
    game = R"({"profile":2,"money":11})";
    Enter();
    Frames(5);
    EXPECT_EQ(fetches, 1);
    // The same stamp polled again and again: no fetch.
    Frames(20);
    EXPECT_EQ(fetches, 1);
    // A changed stamp is fetched once.
    stamp = "other";
    game = R"({"profile":2,"money":30})";
    Frames(5);
    EXPECT_EQ(fetches, 2);
    EXPECT_EQ(InventoryManager::instance->coins, 30);
    // A failed poll: the next round fetches the whole farm again.
    datesStatus = 0;
    Frames(3);
    datesStatus = 200;
    Frames(200);
    EXPECT_EQ(fetches, 3);

    TextInput& chat = *OnlineFarm::instance->ChatInput;
    engine.input().PressKey(Key::Escape);
    Frames(1);
    EXPECT_TRUE(chat.text.empty());
    chat.SetText("привет");
    engine.input().PressKey(Key::Escape);
    Frames(1);
    EXPECT_TRUE(chat.text.empty());
}

}  // namespace
}  // namespace sotka
