// Two players of the online mode against the real sotka-farmd: they register
// and confirm through the account panel, one creates a farm, both join, and
// each sees the other's actions after its next poll. A service that stops
// during play leaves both games and the shared farm as they were; once it is
// back, the change that could not be sent goes again and both are in step.
// An idle player keeps its poll parked on the service.

#include <gtest/gtest.h>

#include "FarmdChild.h"
#include "TestWorld.h"
#include "backend/headless/PlayerSlot.h"
#include "economy/InventoryManager.h"
#include "field/SmartTilemap.h"
#include "online/DBManager.h"
#include "online/JoinGamePanel.h"
#include "online/OnlineFarm.h"
#include "persistence/SaveLoadManager.h"
#include "player/PlayerController.h"
#include "scenes/PlayScene.h"

namespace sotka {
namespace {

namespace fs = std::filesystem;

class OnlineEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "sotka-online-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        dir = tmpl;
        service = std::make_unique<test::FarmdChild>(dir / "service");
        ASSERT_TRUE(service->Running());
        farmServiceOverride = service->BaseAddress();
    }
    void TearDown() override {
        players.clear();
        service.reset();
        farmServiceOverride.clear();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    PlayerSlot& NewPlayer(const std::string& name) {
        players.push_back(std::make_unique<PlayerSlot>(name, dir / name, GameDataRoot()));
        PlayerSlot& p = *players.back();
        p.Enter();
        p.engine().LoadScene(0);
        p.Step(0.02);
        return p;
    }
    std::vector<PlayerSlot*> All() {
        std::vector<PlayerSlot*> v;
        for (auto& p : players) v.push_back(p.get());
        return v;
    }
    bool Pump(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
        return sotka::Pump(All(), done, limit);
    }

    static JoinGamePanel& Panel(PlayerSlot& p) {
        p.Enter();
        SceneObject* menu = p.engine().activeScene()->Find("MainMenu");
        EXPECT_NE(menu, nullptr);
        return *menu->GetComponent<JoinGamePanel>();
    }
    static OnlineFarm* Session(PlayerSlot& p) {
        p.Enter();
        return OnlineFarm::instance;
    }
    static bool InStep(PlayerSlot& p) {
        OnlineFarm* f = Session(p);
        return f && f->sync == OnlineFarm::Sync::InStep && !f->isPutting && PlayerController::canInteract;
    }
    static std::string Tiles(PlayerSlot& p) {
        p.Enter();
        return SmartTilemap::instance ? SmartTilemap::instance->GetTilesData() : std::string();
    }
    static int Coins(PlayerSlot& p) {
        p.Enter();
        return InventoryManager::instance ? InventoryManager::instance->coins : -1;
    }
    // A finished action sequence of the player: coins earned, then the
    // sequence's end, which uploads the game.
    static void Earn(PlayerSlot& p, int coins) {
        p.Enter();
        SaveLoadManager::instance->Sequence(true);
        InventoryManager::instance->AddCoins(coins);
        SaveLoadManager::instance->Sequence(false);
    }

    void RegisterAndConfirm(PlayerSlot& p, const std::string& name, const std::string& password) {
        JoinGamePanel& j = Panel(p);
        j.PanelOpened();
        ASSERT_TRUE(j.RegisterPanel->shown);
        j.NameInput->SetText(name);
        j.EmailInput->SetText(name + "@example.org");
        j.PasswordInput->SetText(password);
        j.ConfirmPasswordInput->SetText(password);
        j.Register();
        ASSERT_TRUE(Pump([&] { return Panel(p).curPlayer.Id > 0; })) << Panel(p).StatusText->text;
        ASSERT_TRUE(j.ConfirmPanel->shown);

        // Only the code the service mailed confirms the account.
        j.ConfirmInput->SetText("00000000");
        j.Confirm();
        ASSERT_TRUE(Pump([&] { return !Panel(p).StatusText->text.empty() && DBManager::instance->lastStatus == 403; }));
        EXPECT_TRUE(j.ConfirmPanel->shown);
        EXPECT_FALSE(j.curPlayer.IsConfirmed);

        j.ConfirmInput->SetText(service->CodeFor(j.curPlayer.Id));
        j.Confirm();
        ASSERT_TRUE(Pump([&] { return Panel(p).curPlayer.IsConfirmed; }));
        EXPECT_FALSE(j.ConfirmPanel->shown);
    }

    void Join(PlayerSlot& p, int farmId, const std::string& password) {
        JoinGamePanel& j = Panel(p);
        j.ConnectIdInput->SetText(std::to_string(farmId));
        j.ConnectPasswordInput->SetText(password);
        j.Connect();
        ASSERT_TRUE(Pump([&] { return InStep(p); }));
    }

    fs::path dir;
    std::unique_ptr<test::FarmdChild> service;
    std::vector<std::unique_ptr<PlayerSlot>> players;
};

TEST_F(OnlineEndToEndTest, TwoPlayersShareOneFarmThroughStopAndRestartOfTheService) {
    PlayerSlot& a = NewPlayer("A");
    PlayerSlot& b = NewPlayer("B");
    // Passwords with characters that must be escaped in a path.
    const std::string farmPassword = "огород / 100% ?#";
    ASSERT_NO_FATAL_FAILURE(RegisterAndConfirm(a, "Аня", "пароль Ани/%"));
    ASSERT_NO_FATAL_FAILURE(RegisterAndConfirm(b, "Боря", "b:pass word"));

    JoinGamePanel& ja = Panel(a);
    ja.OpenCreatePanel();
    ja.FarmPasswordInput->SetText(farmPassword);
    ja.CreateFarm();
    ASSERT_TRUE(Pump([&] { return Panel(a).curFarm && Panel(a).curFarm->Id > 0; }));
    const int farmId = ja.curFarm->Id;
    EXPECT_EQ(ja.FarmIdText->text, "Farm id: " + std::to_string(farmId));
    EXPECT_FALSE(ja.CreateFarmButton->interactable);
    EXPECT_TRUE(ja.DeleteFarmButton->interactable);
    EXPECT_EQ(ja.ConnectPasswordInput->text, farmPassword);

    // The creator joins first: the farm has no game yet, so one is made and
    // uploaded; the second player gets that very game.
    ASSERT_NO_FATAL_FAILURE(Join(a, farmId, farmPassword));
    ASSERT_NO_FATAL_FAILURE(Join(b, farmId, farmPassword));
    EXPECT_EQ(Session(b)->FarmIdText->text, "Ферма номер #" + std::to_string(farmId));
    ASSERT_FALSE(Tiles(a).empty());
    EXPECT_EQ(Tiles(a), Tiles(b));
    EXPECT_EQ(Coins(a), Coins(b));

    // An action of one appears in the other's game after its next poll.
    const int start = Coins(a);
    Earn(a, 7);
    EXPECT_FALSE(PlayerController::canInteract);  // until the upload is answered
    ASSERT_TRUE(Pump([&] { return Coins(b) == start + 7 && InStep(a) && InStep(b); }));
    Earn(b, 5);
    ASSERT_TRUE(Pump([&] { return Coins(a) == start + 12 && InStep(a) && InStep(b); }));
    EXPECT_EQ(Tiles(a), Tiles(b));

    // The service goes away: polls and fetches fail, and neither game is
    // touched; a change made meanwhile is kept and shown as not sent.
    const int port = service->Port();
    service->Stop();
    ASSERT_TRUE(Pump([&] {
        return Session(a)->sync == OnlineFarm::Sync::Offline && Session(b)->sync == OnlineFarm::Sync::Offline;
    }));
    const std::string tilesBefore = Tiles(b);
    Earn(a, 3);
    ASSERT_TRUE(Pump([&] { return Session(a)->uploadPending && PlayerController::canInteract; }));
    EXPECT_NE(Session(a)->SyncText->text.find("не отправлены"), std::string::npos) << Session(a)->SyncText->text;
    ASSERT_TRUE(Pump([&] { return Session(b)->fetches >= 3; }, std::chrono::seconds(30)));
    EXPECT_EQ(Coins(b), start + 12);
    EXPECT_EQ(Tiles(b), tilesBefore);
    EXPECT_EQ(Coins(a), start + 15);

    // Back on the same address: the change that was not sent goes again,
    // and both games come back in step with it.
    service = std::make_unique<test::FarmdChild>(dir / "service", port);
    ASSERT_TRUE(service->Running());
    ASSERT_TRUE(Pump([&] { return Coins(b) == start + 15 && InStep(a) && InStep(b); }, std::chrono::seconds(40)));
    EXPECT_FALSE(Session(a)->uploadPending);
    EXPECT_EQ(Tiles(a), Tiles(b));

    // No password reached any log of the game or of the service.
    for (PlayerSlot* p : All())
        for (const LogLine& line : p->log().lines)
            for (const std::string& secret : {farmPassword, std::string("пароль Ани/%"), std::string("b:pass word")})
                EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
    EXPECT_EQ(test::ReadAll(service->AccessLog()).find("огород"), std::string::npos);
}

TEST_F(OnlineEndToEndTest, AnIdlePlayerSendsAtMostFourRequestsAMinute) {
    PlayerSlot& a = NewPlayer("A");
    ASSERT_NO_FATAL_FAILURE(RegisterAndConfirm(a, "Аня", "idle-pass"));
    JoinGamePanel& ja = Panel(a);
    ja.FarmPasswordInput->SetText("idle farm");
    ja.CreateFarm();
    ASSERT_TRUE(Pump([&] { return Panel(a).curFarm && Panel(a).curFarm->Id > 0; }));
    ASSERT_NO_FATAL_FAILURE(Join(a, ja.curFarm->Id, "idle farm"));
    // Let the poll that follows the first upload settle.
    Pump([] { return false; }, std::chrono::seconds(2));

    const std::size_t before = service->Requests().size();
    Pump([] { return false; }, std::chrono::seconds(30));
    const std::size_t during = service->Requests().size() - before;
    // Half a minute: at most two, i.e. four a minute.
    EXPECT_LE(during, 2u);
    EXPECT_GE(during, 1u);  // the poll is parked, not dropped
    EXPECT_TRUE(InStep(a));
}

}  // namespace
}  // namespace sotka
