// The play scene's start-up, saving and restoring, through the real scenes
// of the game in a temporary data folder.

#include <chrono>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <unistd.h>

#include "TestWorld.h"
#include "calendar/TimeManager.h"
#include "economy/SeedShopScript.h"
#include "modes/GameModeManager.h"
#include "persistence/SaveLoadManager.h"
#include "persistence/SettingsManager.h"
#include "persistence/SettingsPanel.h"

namespace sotka {
namespace {

using test::TempDataDir;

class SaveLoadManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterGameScenes(engine, GameDataRoot());
        clock().Set(FromLocal(LocalDateTime{2026, 3, 10, 9, 0, 0, 1}));
    }
    ManualClock& clock() { return static_cast<ManualClock&>(engine.clock()); }
    CapturingLog& log() { return static_cast<CapturingLog&>(engine.log()); }
    void Start(int index) {
        ASSERT_TRUE(engine.LoadScene(index));
        engine.Step(0);
        ASSERT_TRUE(loop.RunUntil([] { return PlayerController::canInteract; }));
    }
    std::filesystem::path Saves() const { return data.dir / "saves"; }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& l : static_cast<const CapturingLog&>(const_cast<Engine&>(engine).log()).lines)
            out.push_back(l.text);
        return out;
    }
    TempDataDir data;
    Engine engine;
    VirtualLoop loop{engine};
};

TEST_F(SaveLoadManagerTest, EachModeHasItsOwnFile) {
    const std::pair<int, const char*> scenes[] = {{1, "save-1.txt"}, {2, "save1.txt"}, {3, "save-2.txt"}};
    for (auto [index, file] : scenes) {
        Start(index);
        EXPECT_TRUE(std::filesystem::exists(Saves() / file)) << file;
        EXPECT_EQ(SaveLoadManager::filepath, (Saves() / file).string());
    }
    SaveLoadManager::SetPaths(SaveLoadManager::ProfileOf(GameMode::Online));
    EXPECT_EQ(SaveLoadManager::filename, "save2.txt");
}

TEST_F(SaveLoadManagerTest, AFirstStartGeneratesAndSavesAtOnceWithItsLogLines) {
    Start(3);
    const auto texts = Texts();
    const auto gen = std::find(texts.begin(), texts.end(), "Generating finished. Saving started");
    ASSERT_NE(gen, texts.end());
    EXPECT_EQ(*(gen + 1), "New profile is saved");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "File " + (Saves() / "save-2.txt").string() + " Does Not Exists"),
              texts.end());
    auto record = GameSaveProfile::LoadJson(SaveLoadManager::filepath, log());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->profile, -2);
    EXPECT_EQ(record->Date, "2026-03-10 09:00:00");
}

TEST_F(SaveLoadManagerTest, ARestartRestoresTheSavedGame) {
    Start(3);
    SmartTilemap::instance->GetTile({0, 0, 0})->type = TileType::Tomato_3;
    InventoryManager::instance->coins = 77;
    InventoryManager::instance->seedsInventory[CropsType::Corn] = 3;
    PlayerController::instance->curEnergy = 4;
    SeedShopScript::instance->SetAmbarCrop(CropsType::Onion);
    const auto offers = SeedShopScript::instance->VisibleCrops();
    const int day = TimeManager::instance->day;
    ASSERT_TRUE(SaveLoadManager::instance->SaveGame());
    const std::string saved = *ReadTextFile(SaveLoadManager::filepath);

    Start(3);  // the same scene again, from its file
    EXPECT_EQ(SmartTilemap::instance->GetTile({0, 0, 0})->type, TileType::Tomato_3);
    EXPECT_EQ(InventoryManager::instance->coins, 77);
    EXPECT_EQ(InventoryManager::instance->SeedCount(CropsType::Corn), 3);
    EXPECT_EQ(PlayerController::instance->curEnergy, 4);
    EXPECT_EQ(SeedShopScript::instance->AmbarType, CropsType::Onion);
    EXPECT_EQ(SeedShopScript::instance->VisibleCrops(), offers);
    EXPECT_EQ(TimeManager::instance->day, day);
    ASSERT_TRUE(SaveLoadManager::instance->currentSave);
    // Saving again at the same moment writes the same record, but for the
    // weekday, which a new month leaves unset and a restore takes from the date.
    ASSERT_TRUE(SaveLoadManager::instance->SaveGame());
    auto again = GameSaveProfile::LoadFromString(*ReadTextFile(SaveLoadManager::filepath), log());
    auto first = GameSaveProfile::LoadFromString(saved, log());
    ASSERT_TRUE(again && first);
    again->dayOfWeek = first->dayOfWeek;
    EXPECT_EQ(again->ToJson(), first->ToJson());
}

TEST_F(SaveLoadManagerTest, AnUnreadableSaveIsSetAsideNotOverwritten) {
    std::filesystem::create_directories(Saves());
    std::ofstream(Saves() / "save-2.txt") << "{ not a save";
    Start(3);
    EXPECT_TRUE(log().Contains("Wrong Format"));
    const auto aside = Saves() / "save-2.txt.unreadable-20260310-090000";
    ASSERT_TRUE(std::filesystem::exists(aside));
    EXPECT_EQ(*ReadTextFile(aside), "{ not a save");
    EXPECT_TRUE(
        log().Contains("The unreadable save " + (Saves() / "save-2.txt").string() + " was kept as " + aside.string()));
    EXPECT_TRUE(GameSaveProfile::LoadJson(Saves() / "save-2.txt", log()));  // the new game
}

// Without its design data a play scene must not start: a save restored or
// made with no crops or tools would be written back with empty lists.
TEST(SaveLoadManagerDataTest, WithoutDesignDataNoPlaySceneStartsAndTheSaveIsUntouched) {
    const TempDataDir data;
    const std::filesystem::path saves = data.dir / "saves";
    std::filesystem::create_directories(saves);
    const std::string saved = R"({"money":40,"seedsData":["Tomato_7"],"toolsData":["Carpetseeder_3"]})";
    const auto gameData = data.dir / "game-data";
    const struct {
        const char* name;
        std::vector<std::string> files;  // copied from the shipped data
    } cases[] = {
        {"no folder", {}},
        {"an empty folder", {""}},
        {"scenes without a catalogue", {"scenes/fasttime.json"}},
        {"no crops",
         {"scenes/fasttime.json", "catalogue/tiles.json", "catalogue/tools.json", "catalogue/buildings.json",
          "catalogue/weather.json"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(gameData);
        for (const std::string& f : c.files) {
            std::filesystem::create_directories((gameData / f).parent_path());
            if (!f.empty()) std::filesystem::copy_file(GameDataRoot() / f, gameData / f);
        }
        std::ofstream(saves / "save-2.txt") << saved;
        Engine engine;
        RegisterGameScenes(engine, gameData);
        ASSERT_TRUE(engine.LoadScene(3));
        VirtualLoop loop{engine};
        engine.Step(0);
        loop.RunFor(10);
        EXPECT_EQ(SaveLoadManager::instance, nullptr);
        EXPECT_EQ(*ReadTextFile(saves / "save-2.txt"), saved);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(saves), {}), 1);
        auto& log = static_cast<CapturingLog&>(engine.log());
        const std::string refusal = "The game's design data is missing or unreadable in " + gameData.string();
        EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(), [&](const LogLine& l) {
            return l.level == LogLevel::Error && l.text.find(refusal) == 0;
        }));
    }
}

// Damaged values in a save file: those a restore can mend are clamped with a
// warning naming the key; a record that cannot be restored is kept aside as
// an unreadable save, and a new game starts.
TEST_F(SaveLoadManagerTest, OutOfRangeSavesAreMendedOrSetAside) {
    const std::string month = [] {
        std::string days = "[";
        for (int i = 0; i < 5000; ++i) days += std::string(i ? "," : "") + "\"None\"";
        return days + "]";
    }();
    const struct {
        const char* name;
        std::string text;
        bool setAside;
        std::function<void()> check;
    } cases[] = {
        {"negative money and energy",
         R"({"money":-100,"energy":-5,"seedsData":["Tomato_-2"],"Date":"2026-03-10 09:00:00"})", false,
         [] {
             EXPECT_EQ(InventoryManager::instance->coins, 0);
             EXPECT_EQ(PlayerController::instance->curEnergy, 0);
             EXPECT_EQ(InventoryManager::instance->SeedCount(CropsType::Tomato), 0);
         }},
        {"energy beyond the battery", R"({"energy":1000000,"Date":"2026-03-10 09:00:00"})", false,
         [] { EXPECT_EQ(PlayerController::instance->curEnergy, PlayerController::instance->maxEnergy); }},
        {"a month of 5000 days", R"({"Date":"2026-03-10 09:00:00","daysData":)" + month + "}", false,
         [] { EXPECT_EQ(TimeManager::instance->MaxDays, 31); }},
        {"a date of 2300", R"({"Date":"2300-01-01 00:00:00","money":40})", true, nullptr},
        {"a field of 20000 cells", R"({"tilesData":")" + std::string(40'000, 'A') + R"(","money":40})", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Saves());
        std::filesystem::create_directories(Saves());
        std::ofstream(Saves() / "save-2.txt") << c.text;
        log().Clear();
        const auto started = std::chrono::steady_clock::now();
        Start(3);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        const bool aside = std::filesystem::exists(Saves() / "save-2.txt.unreadable-20260310-090000");
        EXPECT_EQ(aside, c.setAside);
        EXPECT_GE(log().Count(c.setAside ? LogLevel::Error : LogLevel::Warning), 1u);
        if (c.setAside) {
            EXPECT_EQ(InventoryManager::instance->coins, InventoryManager::instance->startCoins);
            EXPECT_EQ(SmartTilemap::instance->tiles.size(), 469u);
        } else {
            c.check();
        }
    }
}

// A save reloaded gives the state that was saved, after each of the ways a
// soak found to lose or move a value.
TEST_F(SaveLoadManagerTest, ARestartGivesBackWhatTheLastSaveSaw) {
    Start(3);
    auto& inv = *InventoryManager::instance;
    auto& time = *TimeManager::instance;
    auto& player = *PlayerController::instance;

    // A day ended by hand with nothing to grow ends within the frame.
    player.curEnergy = 3;
    time.AddDay();
    ASSERT_TRUE(loop.RunUntil([] { return PlayerController::canInteract && TimeManager::instance->lastDay.Done(); }));
    EXPECT_EQ(GameSaveProfile::LoadJson(SaveLoadManager::filepath, log())->energy, player.maxEnergy);

    // A month ended by hand starts again at day 0, behind the clock's date;
    // the month's harvest counter goes with its queue.
    inv.CollectCrop(CropsType::Tomato, 3);
    time.SkipToEndMonth();
    ASSERT_TRUE(SaveLoadManager::instance->SaveGame());
    const int day = time.day;
    const int collected = inv.cropsCollected;
    EXPECT_EQ(day, 0);
    Start(3);
    EXPECT_EQ(TimeManager::instance->day, day);
    EXPECT_EQ(InventoryManager::instance->cropsCollected, collected);
}

// A save killed in the middle of its write leaves its temporary file; the
// next start removes those of processes that are gone, and only those.
TEST_F(SaveLoadManagerTest, TheStartRemovesTemporaryFilesOfKilledWrites) {
    std::filesystem::create_directories(Saves());
    const std::string dead = std::to_string(std::numeric_limits<int>::max() - 1);  // above any pid
    const std::string mine = std::to_string(::getpid());
    const std::vector<std::filesystem::path> stale = {Saves() / ("save-2.txt.tmp-" + dead + "-0"),
                                                      Saves() / ("save1.txt.tmp-" + dead + "-17"),
                                                      data.dir / ("prefs.json.tmp-" + dead + "-2")};
    const std::vector<std::filesystem::path> kept = {Saves() / ("save-2.txt.tmp-" + mine + "-900"),
                                                     Saves() / "notes.tmp-old", Saves() / "save.tmp-1-x"};
    for (const auto& f : stale) std::ofstream(f) << "{";
    for (const auto& f : kept) std::ofstream(f) << "{";
    Start(3);
    for (const auto& f : stale) EXPECT_FALSE(std::filesystem::exists(f)) << f;
    for (const auto& f : kept) EXPECT_TRUE(std::filesystem::exists(f)) << f;
}

// Each day's first save is also that day's version beside the save; only
// the newest seven stay. The settings list them, and a restore brings back
// the chosen day after keeping the game as it stood.
TEST_F(SaveLoadManagerTest, DailyBackupsKeepTheLastSevenDaysAndRestoreTheChosenOne) {
    Start(3);
    auto day = [this](int d) {
        clock().Set(FromLocal(LocalDateTime{2026, 3, d, 9, 0, 0, 0}));
        InventoryManager::instance->coins = 100 + d;
        ASSERT_TRUE(SaveLoadManager::instance->SaveGame());
    };
    for (int d = 11; d <= 19; ++d) day(d);
    InventoryManager::instance->coins = 5;
    ASSERT_TRUE(SaveLoadManager::instance->SaveGame());  // a later save of the 19th keeps its first version

    const std::vector<SaveBackup> backups = SaveLoadManager::instance->Backups();
    std::vector<std::string> dates;
    for (const SaveBackup& b : backups) dates.push_back(b.date);
    EXPECT_EQ(dates, (std::vector<std::string>{"2026-03-19", "2026-03-18", "2026-03-17", "2026-03-16", "2026-03-15",
                                               "2026-03-14", "2026-03-13"}));
    EXPECT_EQ(GameSaveProfile::LoadJson(backups[0].file, log())->money, 119);
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(Saves()))
        files += e.path().filename().string().rfind("save-2.txt.backup-", 0) == 0;
    EXPECT_EQ(files, kKeptBackups);

    // The panel lists them by date, each with its restore button.
    SettingsPanel& panel = *SettingsManager::instance->SettingsPanel;
    panel.ShowPanel();
    ASSERT_TRUE(panel.BackupsButton->Click());
    EXPECT_TRUE(panel.BackupsPanel->shown);
    ASSERT_EQ(panel.shownBackups.size(), kKeptBackups);
    EXPECT_EQ(panel.BackupDates[2]->text, "17.03.2026");
    EXPECT_TRUE(panel.BackupDates[2]->parent()->shown);
    EXPECT_EQ(panel.RestoreButtons[2]->label, "Восстановить");

    panel.RestoreButtons[2]->Click();
    engine.Step(0);  // the scene starts again at the end of the frame
    ASSERT_TRUE(loop.RunUntil([] { return PlayerController::canInteract; }));
    EXPECT_EQ(InventoryManager::instance->coins, 117);
    // The game as it stood before is today's version now.
    EXPECT_EQ(GameSaveProfile::LoadJson(SaveLoadManager::instance->Backups()[0].file, log())->money, 5);
    EXPECT_LE(SaveLoadManager::instance->Backups().size(), kKeptBackups);
    EXPECT_FALSE(SaveLoadManager::instance->RestoreBackup("2026-01-01"));
}

TEST_F(SaveLoadManagerTest, DoNotSaveDeletesTheFileAtStartAndWritesNothing) {
    Start(3);
    ASSERT_TRUE(std::filesystem::exists(Saves() / "save-2.txt"));
    // A scene whose data turns the switch on.
    PlaySceneData d;
    d.mode.GameMode = GameMode::FakeTime;
    d.mode.DoNotSave = true;
    engine.RegisterScene(9, "NoSave", [d](Engine& e, Scene& s) { BuildPlayScene(e, s, d, GameDataRoot()); });
    Start(9);
    EXPECT_FALSE(std::filesystem::exists(Saves() / "save-2.txt"));
    SaveLoadManager::instance->Sequence(true);
    SaveLoadManager::instance->Sequence(false);
    EXPECT_TRUE(PlayerController::canInteract);
    EXPECT_FALSE(std::filesystem::exists(Saves() / "save-2.txt"));
}

TEST_F(SaveLoadManagerTest, OnlineSequencesHandTheRecordOverAndStayLocked) {
    Start(3);
    GameModeManager::instance->GameMode = GameMode::Online;
    std::string sent;
    SaveLoadManager::instance->onlineUpload = [&](const std::string& text) { sent = text; };
    const int saves = SaveLoadManager::instance->saveCount;
    SaveLoadManager::instance->Sequence(true);
    SaveLoadManager::instance->Sequence(false);
    EXPECT_FALSE(PlayerController::canInteract);
    EXPECT_EQ(SaveLoadManager::instance->saveCount, saves);
    ASSERT_TRUE(GameSaveProfile::LoadFromString(sent, log()));
    PlayerController::canInteract = true;
}

TEST_F(SaveLoadManagerTest, ClearAllKeepsOnlyTheOnePreference) {
    Start(3);
    engine.prefs().SetInt("SaveDropped 26.02", 3);
    engine.prefs().SetString("player_email", "a@b.c");
    engine.prefs().SetFloat("masterVolume", 0.5f);
    SaveLoadManager::instance->ClearAll();
    engine.Step(0);
    EXPECT_EQ(engine.prefs().GetInt("SaveDropped 26.02"), 3);
    EXPECT_FALSE(engine.prefs().HasKey("player_email"));
    EXPECT_TRUE(std::filesystem::exists(Saves() / "save-2.txt"));  // saves are not touched
}

TEST_F(SaveLoadManagerTest, TheSettingsDeleteOfTheSaveIsNotUndoneByTheGameStillInMemory) {
    Start(3);
    ASSERT_TRUE(std::filesystem::exists(Saves() / "save-2.txt"));
    SaveLoadManager& old = *SaveLoadManager::instance;
    const int coinsBefore = InventoryManager::instance->coins;
    InventoryManager::instance->AddCoins(50);  // a game worth keeping, in memory only
    auto* panel = SettingsManager::instance->SettingsPanel;
    ASSERT_NE(panel, nullptr);
    panel->ShowPanel();
    ASSERT_TRUE(panel->ClearSaveButton->Click());
    EXPECT_TRUE(std::filesystem::exists(Saves() / "save-2.txt")) << "nothing is deleted before the confirmation";
    ASSERT_TRUE(panel->ConfirmButton->Click());
    EXPECT_FALSE(std::filesystem::exists(Saves() / "save-2.txt"));
    // An action of the old scene ending before the reload writes nothing.
    if (SaveLoadManager::instance == &old) {
        old.Sequence(true);
        old.Sequence(false);
        EXPECT_FALSE(std::filesystem::exists(Saves() / "save-2.txt"));
    }
    engine.Step(0);
    ASSERT_TRUE(loop.RunUntil([] { return PlayerController::canInteract; }));
    // The reloaded scene starts a new game and saves that one.
    ASSERT_NE(SaveLoadManager::instance, nullptr);
    EXPECT_FALSE(SaveLoadManager::instance->SaveDropped());
    EXPECT_EQ(InventoryManager::instance->coins, coinsBefore);
    EXPECT_TRUE(std::filesystem::exists(Saves() / "save-2.txt"));
}

}  // namespace
}  // namespace sotka
