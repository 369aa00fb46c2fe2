#include "persistence/SaveLoadManager.h"

#include "catalogue/TilesTable.h"
#include "economy/InventoryManager.h"
#include "field/SmartTilemap.h"
#include "modes/GameModeManager.h"
#include "player/PlayerController.h"

namespace sotka {

void SaveLoadManager::Start() {
    // Every manager registered in Awake; wire them in a fixed order.
    if (PlayerController::instance) PlayerController::instance->Init();
    if (InventoryManager::instance) InventoryManager::instance->Init();
    if (TilesTable::instance) TilesTable::instance->CreateDictionary();
    // Restoring the mode's save file comes with the saved-game record; until
    // then every start makes a new game.
    if (SmartTilemap::instance) SmartTilemap::instance->GenerateTiles();
    if (InventoryManager::instance) InventoryManager::instance->GenerateInventory();
    if (PlayerController::instance) PlayerController::instance->SetEnergy(0, true);
}

void SaveLoadManager::Sequence(bool isStart) {
    if (isStart) {
        PlayerController::canInteract = false;
        return;
    }
    // The online farm sends the game instead and unlocks when the service
    // answers; until that scene exists every mode saves locally.
    PlayerController::canInteract = true;
    SaveGame();
}

void SaveLoadManager::SaveGame() {
    if (GameModeManager::instance && GameModeManager::instance->DoNotSave) return;
    // Writing the saved-game record to the mode's file goes here.
    ++saveCount;
}

}  // namespace sotka
