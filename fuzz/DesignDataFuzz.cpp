// The design-data loader: any text as each catalogue file and as a scene
// file. Bad entries are reported, never fatal.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "FuzzWorld.h"
#include "catalogue/CatalogueData.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "scenes/SceneData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    sotka::CapturingLog log;
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_discarded()) {
        sotka::DataReport report(log, "fuzz.json");
        (void)sotka::ReadCrops(doc, report);
        (void)sotka::ReadTools(doc, report);
        (void)sotka::ReadBuildings(doc, report);
        (void)sotka::ReadWeathers(doc, report);
        // The tile table is a component: it reports through its scene.
        static sotka::Engine* engine = new sotka::Engine;
        sotka::SceneObject& holder = engine->activeScene()->CreateObject("Catalogue");
        auto& table = holder.AddComponent<sotka::TilesTable>();
        sotka::ReadTileGroups(doc, table, report);
        table.CreateDictionary();
        engine->DestroyImmediate(holder);
        static_cast<sotka::CapturingLog&>(engine->log()).Clear();
    }
    const auto file = sotka::fuzz::ScratchDir() / "scene.json";
    std::ofstream(file, std::ios::binary) << text;
    (void)sotka::LoadPlaySceneData(file, log);
    return 0;
}
