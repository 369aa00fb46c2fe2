#pragma once
// A play scene built by the game's own authoring code on the headless
// engine, for tests. Rule tests swap in a few catalogue rows of their own so
// that they do not depend on the design data.

#include <initializer_list>
#include <vector>

#include "backend/headless/VirtualLoop.h"
#include "catalogue/TilesTable.h"
#include "field/SmartTilemap.h"
#include "field/ToolsAnimTilemap.h"
#include "platform/DataFiles.h"
#include "platform/Scene.h"
#include "scenes/PlayScene.h"
#include "tiles/SmartTile.h"

namespace sotka::test {

// A catalogue row with the authoring defaults of the data files.
inline TileData Row(TileType type) {
    TileData t;
    t.type = type;
    t.tileGraphic = "test/" + std::string(*EnumName(type));
    t.CropCollected = CropsType::None;
    t.CropType = CropsType::None;
    t.BuildingType = BuildingType::None;
    return t;
}

class TestWorld {
public:
    TestWorld() : loop(engine) {
        PlaySceneData data;
        data.name = "Test";
        BuildPlayScene(engine, *engine.activeScene(), data, GameDataRoot());
        field = SmartTilemap::instance;
        engine.Step(0);
        log().Clear();
    }

    CapturingLog& log() { return static_cast<CapturingLog&>(engine.log()); }

    // Replaces the catalogue by one ground group and building groups.
    void UseTiles(std::vector<TileData> ground, std::vector<Group> buildings = {}) {
        Group g;
        g.name = "test";
        g.CropType = CropsType::None;
        g.tiledatas = std::move(ground);
        TilesTable::instance->groups = {g};
        TilesTable::instance->BuildingGroups = std::move(buildings);
        TilesTable::instance->CreateDictionary();
    }

    SmartTile& Cell(int x, int y) {
        SmartTile* t = field->GetTile({x, y, 0});
        if (!t) throw std::out_of_range("no cell");
        return *t;
    }
    void Set(int x, int y, TileType type) { Cell(x, y).type = type; }
    // Every cell of a new field set to `type`.
    void Fill(TileType type) {
        for (const auto& e : field->tiles) e.tile->type = type;
    }

    Engine engine;
    VirtualLoop loop;
    SmartTilemap* field = nullptr;
};

}  // namespace sotka::test
