// Day-end benchmarks: the CPU cost of the walks on the virtual clock, where
// waits cost nothing but frames.

#include <benchmark/benchmark.h>

#include "backend/headless/VirtualLoop.h"
#include "economy/InventoryManager.h"
#include "field/SmartTilemap.h"
#include "platform/DataFiles.h"
#include "scenes/PlayScene.h"
#include "tiles/SmartTile.h"

namespace sotka {
namespace {

struct DayWorld {
    DayWorld() : loop(engine) {
        // The walks' own cost: writing the save to disk at their end is not
        // counted here (the save benchmarks measure building the record).
        PlaySceneData data;
        data.mode.DoNotSave = true;
        BuildPlayScene(engine, *engine.activeScene(), data, GameDataRoot());
        engine.Step(0);  // start-up: a new field and inventory
        field = SmartTilemap::instance;
    }
    void Run(Routine r) {
        RoutineRef ref = field->StartRoutine(std::move(r));
        loop.RunUntil([&] { return ref.Done(); });
    }
    Engine engine;
    VirtualLoop loop;
    SmartTilemap* field;
};

// Every one of the 469 cells grows by its catalogue switch.
void BM_NewDayFullField(benchmark::State& state) {
    DayWorld w;
    const TileType growing[] = {TileType::WateredTomatoSeed, TileType::Tomato_1, TileType::WateredEggplantSeed,
                                TileType::Eggplant_2, TileType::OnionWatered};
    for (auto _ : state) {
        state.PauseTiming();
        int i = 0;
        for (const auto& e : w.field->tiles) e.tile->type = growing[i++ % 5];
        state.ResumeTiming();
        w.Run(w.field->NewDay());
    }
    state.SetItemsProcessed(state.iterations() * 469);
}
BENCHMARK(BM_NewDayFullField)->Unit(benchmark::kMicrosecond);

void BM_RainOverSoil(benchmark::State& state) {
    DayWorld w;
    for (auto _ : state) {
        state.PauseTiming();
        w.field->GenerateTiles();
        for (const auto& e : w.field->tiles)
            if (e.tile->type == TileType::Sand) e.tile->type = TileType::Soil;
        state.ResumeTiming();
        w.Run(w.field->Rain());
    }
}
BENCHMARK(BM_RainOverSoil)->Unit(benchmark::kMicrosecond);

void BM_WindBlowing1000Seeds(benchmark::State& state) {
    DayWorld w;
    InventoryManager& inv = *InventoryManager::instance;
    for (auto _ : state) {
        state.PauseTiming();
        w.field->GenerateTiles();
        for (const auto& e : w.field->tiles)
            if (e.tile->type == TileType::Sand) e.tile->type = TileType::Soil;
        inv.seedsInventory[CropsType::Tomato] = 500;
        inv.seedsInventory[CropsType::Corn] = 500;
        state.ResumeTiming();
        w.Run(inv.WindyDay(w.field));
    }
}
BENCHMARK(BM_WindBlowing1000Seeds)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sotka
