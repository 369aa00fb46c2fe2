// Field benchmarks: making, encoding and decoding a field, and the
// capability tests over every cell, on the shipped design data.

#include <benchmark/benchmark.h>

#include "field/SmartTilemap.h"
#include "platform/DataFiles.h"
#include "scenes/PlayScene.h"
#include "tiles/SmartTile.h"

namespace sotka {
namespace {

struct BenchWorld {
    BenchWorld() {
        BuildPlayScene(engine, *engine.activeScene(), PlaySceneData{}, GameDataRoot());
        field = SmartTilemap::instance;
        field->GenerateTiles();
    }
    Engine engine;
    SmartTilemap* field;
};

void BM_GenerateTiles(benchmark::State& state) {
    BenchWorld w;
    for (auto _ : state) {
        w.field->GenerateTiles();
        benchmark::DoNotOptimize(w.field->tiles.size());
    }
}
BENCHMARK(BM_GenerateTiles)->Unit(benchmark::kMicrosecond);

void BM_EncodeField(benchmark::State& state) {
    BenchWorld w;
    for (auto _ : state) benchmark::DoNotOptimize(w.field->GetTilesData());
}
BENCHMARK(BM_EncodeField)->Unit(benchmark::kMicrosecond);

void BM_DecodeField(benchmark::State& state) {
    BenchWorld w;
    const std::string s = w.field->GetTilesData();
    for (auto _ : state) {
        w.field->GenerateTilesWithData(s);
        benchmark::DoNotOptimize(w.field->tiles.size());
    }
}
BENCHMARK(BM_DecodeField)->Unit(benchmark::kMicrosecond);

// Every test on every cell of a field where half the sand has become soil,
// strawberries and dandelions included so the neighbour rules run.
void BM_AllCapabilityTests(benchmark::State& state) {
    BenchWorld w;
    int i = 0;
    for (const auto& e : w.field->tiles) {
        if (e.tile->type != TileType::Sand) continue;
        const TileType kinds[] = {TileType::Soil, TileType::Sand, TileType::Strawberry_1, TileType::Dandellion_1,
                                  TileType::Tomato_3};
        e.tile->type = kinds[i++ % 5];
    }
    const Capability all[] = {Capability::Hoe,    Capability::Seed,    Capability::Water, Capability::Collect,
                              Capability::NewDay, Capability::Erosion, Capability::Click, Capability::Building};
    for (auto _ : state) {
        int yes = 0;
        for (const auto& e : w.field->tiles)
            for (Capability c : all) yes += e.tile->Test(c);
        benchmark::DoNotOptimize(yes);
    }
    state.SetItemsProcessed(state.iterations() * 469 * 8);
}
BENCHMARK(BM_AllCapabilityTests)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sotka

BENCHMARK_MAIN();
