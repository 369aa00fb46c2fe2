/*
 * Follows a play scene's settings from its JSON file through LoadPlaySceneData into PlaySceneData,
 * and from there through BuildPlayScene into the GameModeManager. Bad entries must be logged with
 * file and key while the rest of the file still loads. The manager is reached through a static
 * instance, so the tests also check that it follows scene changes and that a duplicate gives way.
 */
#include <fstream>
#include <gtest/gtest.h>

#include "TestWorld.h"
#include "modes/GameModeManager.h"

namespace sotka {
namespace {

TEST(GameModeManagerTest, EachPlaySceneReadsItsModeAndSwitchesFromItsData) {
    Engine engine;
    RegisterGameScenes(engine, GameDataRoot());
    const std::pair<int, GameMode> scenes[] = {
        {1, GameMode::Training}, {2, GameMode::RealTime}, {3, GameMode::FakeTime}};
    // One engine loads the scenes in turn, so an instance left over from the previous scene would
    // show up as the wrong mode.
    for (auto [index, mode] : scenes) {
        ASSERT_TRUE(engine.LoadScene(index));
        ASSERT_NE(GameModeManager::instance, nullptr);
        EXPECT_EQ(GameModeManager::instance->GameMode, mode) << index;
        EXPECT_FALSE(GameModeManager::instance->DoNotSave);
    }
}

TEST(GameModeManagerTest, SwitchesComeFromTheSceneFileAndBadEntriesAreReported) {
    const auto dir = std::filesystem::temp_directory_path() / "sotka-mode-test";
    std::filesystem::create_directories(dir);
    const auto file = dir / "scene.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(file) << R"({"name": "T", "index": 9, "GameMode": "Online",
        "switches": {"InfiniteEnergy": true, "DoNotSave": true, "ShowTileTyp": true, "UnlimitedSeeds": 3}})";
    CapturingLog log;
    auto data = LoadPlaySceneData(file, log);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->mode.GameMode, GameMode::Online);
    EXPECT_TRUE(data->mode.InfiniteEnergy);
    EXPECT_TRUE(data->mode.DoNotSave);
    // The number 3 is not converted to true: a value of the wrong type is reported and the switch
    // stays off.
    EXPECT_FALSE(data->mode.UnlimitedSeeds);
    const std::string f = file.string();
    EXPECT_TRUE(log.Contains(f + ": switches.ShowTileTyp: unknown key"));
    EXPECT_TRUE(log.Contains(f + ": switches.UnlimitedSeeds: expected true or false"));

    Engine engine;
    BuildPlayScene(engine, *engine.activeScene(), *data, GameDataRoot());
    EXPECT_EQ(GameModeManager::instance->GameMode, GameMode::Online);
    EXPECT_TRUE(GameModeManager::instance->InfiniteEnergy);
    // Switch names match by exact case. The result points to the switch itself, and null means
    // that no switch has that name.
    bool* sw = GameModeManager::instance->SwitchByName("DisableStrongWind");
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(GameModeManager::instance->SwitchByName("disablestrongwind"), nullptr);
    std::filesystem::remove_all(dir);
}

// Values a scene runs on every frame (a cell width of 0 divides by zero) are
// checked like the catalogue: reported with file and key, the default kept.
TEST(GameModeManagerTest, SceneValuesOutOfRangeAreReportedAndKeepTheirDefaults) {
    // The process id keeps test processes running at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("sotka-scene-range-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "scene.json";
    // Zero is tried for cellWidth and maxEnergy, which must be positive; the other four keys are
    // tried with negative values.
    std::ofstream(file) << R"({"field": {"cellWidth": 0, "animtime": -1}, "player": {"maxEnergy": 0},
        "toolsAnimation": {"animationTime": -0.5}, "inventory": {"startCoins": -5}, "shops": {"seedChangeCost": -1}})";
    CapturingLog log;
    const auto data = LoadPlaySceneData(file, log);
    ASSERT_TRUE(data);
    // A default-constructed object supplies the expected values, so changing a default needs no
    // edit here.
    const PlaySceneData defaults;
    EXPECT_EQ(data->cellWidth, defaults.cellWidth);
    EXPECT_EQ(data->animtime, defaults.animtime);
    EXPECT_EQ(data->maxEnergy, defaults.maxEnergy);
    EXPECT_EQ(data->animationTime, defaults.animationTime);
    EXPECT_EQ(data->startCoins, defaults.startCoins);
    EXPECT_EQ(data->seedChangeCost, defaults.seedChangeCost);
    const std::string f = file.string();
    EXPECT_TRUE(log.Contains(f + ": field.cellWidth: expected a number above 0"));
    EXPECT_TRUE(log.Contains(f + ": player.maxEnergy: expected an integer of 1 or more"));
    std::filesystem::remove_all(dir);
}

TEST(GameModeManagerTest, ASecondManagerInTheSceneRemovesItself) {
    Engine engine;
    auto& first = engine.activeScene()->CreateObject("a").AddComponent<GameModeManager>();
    engine.activeScene()->CreateObject("b").AddComponent<GameModeManager>();
    // The removal is checked after a step. The first manager keeps the instance, and the whole
    // object "b" goes, not just its component.
    engine.Step(0);
    EXPECT_EQ(GameModeManager::instance, &first);
    EXPECT_EQ(engine.activeScene()->Find("b"), nullptr);
}

}  // namespace
}  // namespace sotka
