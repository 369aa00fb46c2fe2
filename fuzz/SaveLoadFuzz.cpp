// The save loader and the restore of a whole play scene: any text as the
// mode's saved game, then a few seconds of play on the virtual clock (the
// calendar's catch-up included) and a save of what came out.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzWorld.h"
#include "backend/headless/VirtualLoop.h"
#include "modes/GameModeManager.h"
#include "persistence/SaveLoadManager.h"
#include "platform/Scene.h"
#include "scenes/PlayScene.h"

namespace {

struct World {
    World() : loop(engine) {
        sotka::fuzz::ScratchDir();
        sotka::RegisterGameScenes(engine, sotka::GameDataRoot());
        engine.LoadScene(3);
        engine.Step(0);
        loop.RunFor(1);
        // The target restores from the given text; nothing is written.
        sotka::GameModeManager::instance->DoNotSave = true;
    }
    sotka::Engine engine;
    sotka::VirtualLoop loop;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World* world = new World;
    sotka::SaveLoadManager* save = sotka::SaveLoadManager::instance;
    if (!save) return 0;
    save->LoadGame(std::string(reinterpret_cast<const char*>(data), size));
    world->loop.RunFor(3.5);
    static_cast<sotka::CapturingLog&>(world->engine.log()).Clear();
    const std::string again = save->GenerateJsonString();
    // What the game writes it must read back.
    if (!sotka::GameSaveProfile::LoadFromString(again, world->engine.log())) __builtin_trap();
    return 0;
}
