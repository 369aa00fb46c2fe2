// Saved-game benchmarks: building the record of a mid-game, restoring it,
// and replaying 30 missed days over a field full of crops.

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>

#include "backend/headless/VirtualLoop.h"
#include "calendar/TimeManager.h"
#include "economy/InventoryManager.h"
#include "field/SmartTilemap.h"
#include "modes/GameModeManager.h"
#include "persistence/SaveLoadManager.h"
#include "platform/DataFiles.h"
#include "scenes/PlayScene.h"
#include "tiles/SmartTile.h"

namespace sotka {
namespace {

// A fast-time game in the middle of a month: crops at every stage, seeds,
// tools and a harvest queue.
struct MidGame {
    MidGame() : loop(engine) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "sotka-bench-XXXXXX").string();
        if (mkdtemp(tmpl.data())) dir = tmpl;
        setenv("SOTKA_DATA_DIR", dir.c_str(), 1);
        static_cast<ManualClock&>(engine.clock()).Set(FromLocal(LocalDateTime{2026, 3, 10, 9, 0, 0, 1}));
        RegisterGameScenes(engine, GameDataRoot());
        engine.LoadScene(3);
        engine.Step(0);
        const TileType stages[] = {TileType::WateredTomatoSeed, TileType::Tomato_1, TileType::Eggplant_2,
                                   TileType::OnionWatered, TileType::Corn_1};
        int i = 0;
        for (const auto& e : SmartTilemap::instance->tiles)
            if (e.tile->type == TileType::Sand) e.tile->type = stages[i++ % 5];
        InventoryManager& inv = *InventoryManager::instance;
        for (auto& [crop, count] : inv.seedsInventory) count = 7;
        for (int k = 0; k < 300; ++k) inv.cropsCollectedQueue.push_back(CropsType::Tomato);
    }
    ~MidGame() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
    Engine engine;
    VirtualLoop loop;
};

void BM_GenerateJsonString(benchmark::State& state) {
    MidGame g;
    for (auto _ : state) benchmark::DoNotOptimize(SaveLoadManager::instance->GenerateJsonString());
}
BENCHMARK(BM_GenerateJsonString)->Unit(benchmark::kMicrosecond);

void BM_LoadGame(benchmark::State& state) {
    MidGame g;
    const std::string record = SaveLoadManager::instance->GenerateJsonString();
    for (auto _ : state) SaveLoadManager::instance->LoadGame(record);
}
BENCHMARK(BM_LoadGame)->Unit(benchmark::kMicrosecond);

// Thirty midnights missed, replayed by the calendar's catch-up; the
// writing of saves to disk is left out.
void BM_CatchUp30Days(benchmark::State& state) {
    MidGame g;
    GameModeManager::instance->DoNotSave = true;
    const std::string record = SaveLoadManager::instance->GenerateJsonString();
    auto& clock = static_cast<ManualClock&>(g.engine.clock());
    for (auto _ : state) {
        state.PauseTiming();
        SaveLoadManager::instance->LoadGame(record);
        const TimePoint from = clock.Now();
        clock.Advance(std::chrono::hours(24 * 30));
        // Only this catch-up replays the days: the calendar's own timer has
        // seen the clock already.
        TimeManager::instance->tmpDate = clock.Now();
        state.ResumeTiming();
        RoutineRef r = TimeManager::instance->StartRoutine(TimeManager::instance->CalculateTimeSpanRoutine(from));
        g.loop.RunUntil([&] { return r.Done(); });
        state.PauseTiming();
        clock.Set(from);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CatchUp30Days)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sotka
