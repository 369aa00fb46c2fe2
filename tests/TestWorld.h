#pragma once
// A play scene built by the game's own authoring code on the headless
// engine, for tests. Rule tests swap in a few catalogue rows of their own so
// that they do not depend on the design data.

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend/headless/VirtualLoop.h"
#include "catalogue/TilesTable.h"
#include "economy/InventoryManager.h"
#include "field/SmartTilemap.h"
#include "field/ToolsAnimTilemap.h"
#include "platform/DataFiles.h"
#include "platform/Scene.h"
#include "player/PlayerController.h"
#include "scenes/PlayScene.h"
#include "tiles/SmartTile.h"
#include "ui/AudioManager.h"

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

// Points the app's data folder at a fresh temporary one for the test's
// lifetime, so tests never read or write the player's saves.
class TempDataDir {
public:
    TempDataDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "sotka-test-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
        dir = tmpl;
        if (const char* old = std::getenv("SOTKA_DATA_DIR")) previous = old;
        setenv("SOTKA_DATA_DIR", dir.c_str(), 1);
    }
    ~TempDataDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        if (previous.empty())
            unsetenv("SOTKA_DATA_DIR");
        else
            setenv("SOTKA_DATA_DIR", previous.c_str(), 1);
    }
    std::filesystem::path dir;
    std::string previous;
};

class TestWorld {
public:
    TestWorld() : loop(engine) {
        PlaySceneData sceneData;
        sceneData.name = "Test";
        BuildPlayScene(engine, *engine.activeScene(), sceneData, GameDataRoot());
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

    // Starts a routine on the field and runs frames until it has ended;
    // answers the virtual seconds it took.
    double Run(Routine r) {
        const double start = engine.Time();
        RoutineRef ref = field->StartRoutine(std::move(r));
        if (!loop.RunUntil([&] { return ref.Done(); })) throw std::runtime_error("routine did not end");
        return engine.Time() - start;
    }
    // The effects played since the last call, by sound.
    std::vector<Sounds> Effects() {
        auto& rec = static_cast<RecordingAudioDevice&>(engine.audio());
        std::vector<Sounds> out;
        for (std::size_t i = effectsSeen_; i < rec.plays.size(); ++i)
            if (rec.plays[i].source != 0)
                if (auto s = AudioManager::instance->SoundOfClip(rec.plays[i].clip)) out.push_back(*s);
        effectsSeen_ = rec.plays.size();
        return out;
    }
    PlayerController& player() { return *PlayerController::instance; }
    InventoryManager& inventory() { return *InventoryManager::instance; }
    // Puts the pointer on a cell, as the field sees it from the next frame on.
    void PointAt(int x, int y) {
        engine.input().pointer = engine.mainCamera.WorldToScreen(field->MainTilemap->geometry().CellToWorld({x, y, 0}));
        field->Playercoord = {x, y, 0};
    }
    // A left or right click on a cell, run until its sequence has ended;
    // answers the virtual seconds it took.
    double ClickCell(int x, int y, PointerButton button = PointerButton::Left) {
        PointAt(x, y);
        const double start = engine.Time();
        engine.input().ClickAt(engine.input().pointer, button);
        engine.Step(loop.frameLength);
        if (!loop.RunUntil(
                [] { return PlayerController::canInteract && PlayerController::instance->RunningRoutines() == 0; }))
            throw std::runtime_error("click did not end");
        return engine.Time() - start;
    }

    TempDataDir data;  // before the engine: the start-up saves into it
    Engine engine;
    VirtualLoop loop;
    SmartTilemap* field = nullptr;

private:
    std::size_t effectsSeen_ = 0;
};

}  // namespace sotka::test
