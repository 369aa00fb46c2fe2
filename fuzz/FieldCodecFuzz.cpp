// The field codec: any text as a field string. A field rebuilt from it must
// encode to a string that rebuilds the same cells, and that string must be
// stable from then on.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzWorld.h"
#include "field/SmartTilemap.h"
#include "platform/Scene.h"
#include "scenes/PlayScene.h"
#include "tiles/SmartTile.h"

namespace {

std::vector<std::pair<sotka::Vector3Int, sotka::TileType>> Cells(const sotka::SmartTilemap& field) {
    std::vector<std::pair<sotka::Vector3Int, sotka::TileType>> out;
    for (const auto& e : field.tiles) out.emplace_back(e.coord, e.tile->type);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static sotka::Engine* engine = [] {
        sotka::fuzz::ScratchDir();
        auto* e = new sotka::Engine;
        sotka::PlaySceneData scene;
        scene.name = "Fuzz";
        sotka::BuildPlayScene(*e, *e->activeScene(), scene, sotka::GameDataRoot());
        return e;
    }();
    sotka::SmartTilemap* field = sotka::SmartTilemap::instance;
    if (!field) return 0;
    field->GenerateTilesWithData(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto first = Cells(*field);
    const std::string encoded = field->GetTilesData();
    field->GenerateTilesWithData(encoded);
    // The encoder stops after 10 001 codes; below that nothing may change.
    if (first.size() <= 10001 && Cells(*field) != first) __builtin_trap();
    if (field->GetTilesData() != encoded) __builtin_trap();
    static_cast<sotka::CapturingLog&>(engine->log()).Clear();
    return 0;
}
