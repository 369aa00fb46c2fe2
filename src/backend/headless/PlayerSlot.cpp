/*
 * Keeps a set of the game's statics for each player and swaps them as the players take turns. Step
 * enters its player before it runs a frame, and Pump steps the players one after another, so a
 * caller that needs a certain player's statics after stepping others has to call Enter again.
 */
#include "backend/headless/PlayerSlot.h"

#include <thread>

#include "backend/curl/CurlHttpClient.h"
#include "scenes/PlayScene.h"

namespace sotka {

PlayerSlot::PlayerSlot(std::string name, std::filesystem::path dataDir, const std::filesystem::path& gameData)
    : name_(std::move(name)), dataDir_(std::move(dataDir)), statics_(GameStatics::Fresh()) {
    std::filesystem::create_directories(dataDir_);
    statics_.dataDir = dataDir_.string();
    Enter();
    Services s;
    // The casts rely on the types a default-made Services puts there. Both objects stay where they
    // are on the heap when the services move into the engine, so the pointers stay good as long as
    // it does.
    log_ = static_cast<CapturingLog*>(s.log.get());
    clock_ = static_cast<ManualClock*>(s.clock.get());
    // A working morning, so that no midnight passes during a short run.
    clock_->Set(FromLocal({2026, 3, 10, 9, 0, 0}));
    s.http = std::make_unique<CurlHttpClient>(*log_);
    // The player's preferences in its own folder, as the desktop keeps them.
    s.prefs = std::make_unique<FilePreferenceStore>(dataDir_ / "prefs.json", *log_, *clock_);
    engine_ = std::make_unique<Engine>(std::move(s));
    RegisterGameScenes(*engine_, gameData);
}

PlayerSlot::~PlayerSlot() {
    // The engine is torn down under its own player's statics. active_ is cleared afterwards, so
    // that the next Enter does not save statics into a slot that is gone.
    Enter();
    engine_.reset();
    active_ = nullptr;
    GameStatics::Fresh().Apply();
}

void PlayerSlot::Enter() {
    // Applying statics_ to the player who is active already would put an old copy over the live
    // values.
    if (active_ == this) return;
    if (active_) active_->statics_ = GameStatics::Capture();
    statics_.Apply();
    active_ = this;
}

void PlayerSlot::Step(double dt) {
    Enter();
    clock_->Advance(std::chrono::duration<double>(dt));
    engine_->Step(dt);
}

bool Pump(const std::vector<PlayerSlot*>& players, const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        for (PlayerSlot* p : players) p->Step(0.02);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace sotka
