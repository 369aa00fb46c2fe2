/*
 * Copies the game's statics into a plain value and writes them back. Capture, Fresh and Apply
 * share one list of references to the instance pointers, and a pointer's position in that list is
 * all that links a stored value to its static. The stored pointers are not owned, so the objects
 * behind them must still be alive when a state is applied.
 */
#include "scenes/GameStatics.h"

#include <cstdlib>
#include <tuple>

#include "calendar/RealTImeManager.h"
#include "calendar/TimeManager.h"
#include "calendar/TimePanel.h"
#include "catalogue/CatalogueTables.h"
#include "catalogue/TilesTable.h"
#include "economy/InventoryManager.h"
#include "economy/SeedShopScript.h"
#include "economy/ToolShopPanel.h"
#include "field/SmartTilemap.h"
#include "modes/EndTrainingPanel.h"
#include "modes/GameModeManager.h"
#include "modes/TrainingManager.h"
#include "online/DBManager.h"
#include "online/OnlineFarm.h"
#include "persistence/SaveLoadManager.h"
#include "persistence/SettingsManager.h"
#include "player/PlayerController.h"
#include "services/GPSManager.h"
#include "services/GameServices.h"
#include "ui/AudioManager.h"
#include "ui/DebugManager.h"
#include "ui/MainMenuButtons.h"
#include "ui/UIScript.h"

namespace sotka {

namespace {

// Every `instance` static, as a reference to a pointer of its own type.
auto Instances() {
    // The order carries meaning: Capture stores the pointers in it and Apply reads them back by
    // index. An `instance` static left out of this list would keep pointing at the other player's
    // object after a switch.
    return std::tie(SmartTilemap::instance, DebugManager::instance, UIScript::instance, AudioManager::instance,
                    MainMenuButtons::instance, IGPSManager::instance, GPSManager::instance, SettingsManager::instance,
                    SaveLoadManager::instance, SeedShopScript::instance, InventoryManager::instance,
                    ToolShopPanel::instance, DBManager::instance, OnlineFarm::instance, TrainingManager::instance,
                    GameModeManager::instance, EndTrainingPanel::instance, CropsTable::instance, ToolsTable::instance,
                    BuildingsTable::instance, WeatherTable::instance, TilesTable::instance, PlayerController::instance,
                    TimeManager::instance, TimePanel::instance);
}

}  // namespace

GameStatics GameStatics::Capture() {
    GameStatics s;
    std::apply([&](auto&... p) { (s.instances_.push_back(const_cast<void*>(static_cast<const void*>(p))), ...); },
               Instances());
    s.canInteract_ = PlayerController::canInteract;
    s.profile_ = SaveLoadManager::profile;
    s.path_ = SaveLoadManager::path;
    s.filename_ = SaveLoadManager::filename;
    s.filepath_ = SaveLoadManager::filepath;
    s.isAuthenticated_ = GPSManager::isAuthenticated;
    s.tutorialLeaderboard_ = GPSManager::tutorialLeaderboard;
    s.realTimeClock_ = RealTImeManager::clock;
    s.energyRefillPoint_ = RealTImeManager::EnergyRefillPoint;
    s.skipOne_ = RealTImeManager::skipOne;
    // With the variable unset, dataDir stays empty and Apply leaves the environment alone.
    if (const char* dir = std::getenv("SOTKA_DATA_DIR")) s.dataDir = dir;
    return s;
}

GameStatics GameStatics::Fresh() {
    // Starting from a capture gives instances_ one slot per static, which Apply needs, and keeps
    // the current data folder. All the other values are then reset.
    GameStatics s = Capture();
    for (void*& p : s.instances_) p = nullptr;
    s.canInteract_ = true;
    s.profile_ = 0;
    s.path_.clear();
    s.filename_.clear();
    s.filepath_.clear();
    s.isAuthenticated_ = false;
    s.tutorialLeaderboard_ = "tutorialLeaderboard";
    s.realTimeClock_ = nullptr;
    s.energyRefillPoint_ = 43200.0;
    s.skipOne_ = false;
    return s;
}

void GameStatics::Apply() const {
    std::size_t i = 0;
    // Each slot is cast back to the pointer type of the static it came from. On a
    // default-constructed GameStatics the list is empty, so at() throws on the first slot, before
    // any static has changed.
    std::apply([&](auto&... p) { ((p = static_cast<std::remove_reference_t<decltype(p)>>(instances_.at(i++))), ...); },
               Instances());
    PlayerController::canInteract = canInteract_;
    SaveLoadManager::profile = profile_;
    SaveLoadManager::path = path_;
    SaveLoadManager::filename = filename_;
    SaveLoadManager::filepath = filepath_;
    GPSManager::isAuthenticated = isAuthenticated_;
    GPSManager::tutorialLeaderboard = tutorialLeaderboard_;
    RealTImeManager::clock = static_cast<const IDeviceClock*>(realTimeClock_);
    RealTImeManager::EnergyRefillPoint = energyRefillPoint_;
    RealTImeManager::skipOne = skipOne_;
    // The last argument makes setenv replace a value that is already there.
    if (dataDir) setenv("SOTKA_DATA_DIR", dataDir->c_str(), 1);
}

}  // namespace sotka
