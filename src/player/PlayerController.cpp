/*
 * Turns keys, wheel and clicks into work on the field. A field click runs as a routine: it opens a
 * save sequence, lets the field answer the click itself or else applies the current tool, waits a
 * frame and closes the sequence. While canInteract is false, Update only explains refused keys and
 * keeps the building preview current. In building mode clicks branch off before the lock is looked
 * at and never reach the tools. Init caches pointers to the other instances, so those must exist
 * before it runs.
 */
#include "player/PlayerController.h"

#include "calendar/TimeManager.h"
#include "catalogue/CatalogueTables.h"
#include "economy/BuildingShopPanel.h"
#include "economy/InventoryManager.h"
#include "field/SmartTilemap.h"
#include "modes/GameModeManager.h"
#include "persistence/SaveLoadManager.h"
#include "platform/Widgets.h"
#include "tiles/CellInfo.h"
#include "tiles/SmartTile.h"
#include "ui/AudioManager.h"
#include "ui/UIScript.h"

namespace sotka {

void PlayerController::Awake() {
    // Only the controller that wins the registration opens the lock; a rejected second one must
    // not unlock input under a running action.
    if (RegisterOrDestroy(this)) canInteract = true;
}

void PlayerController::OnDestroy() { Unregister(this); }

void PlayerController::Init() {
    UIScript = UIScript::instance;
    SmartTilemap = SmartTilemap::instance;
    BuildingShopPanel = BuildingShopPanel::instance;
    BuildingPanel = UIScript ? UIScript->BuildingPanel : nullptr;
    BuildingTilemap = SmartTilemap ? SmartTilemap->BuildingTilemap : nullptr;
    // Goes through ChangeTool so that the inventory highlight matches the tool, which works only
    // once UIScript has been set above.
    ChangeTool(0);
    isBuilding = false;
    oldBuilddingscoord = kNoBuilding;
}

void PlayerController::ChangeTool(int index) {
    // The cast checks no range; the calls in this file keep the index within 0 to 3.
    curTool = static_cast<Tool>(index);
    if (UIScript) UIScript->ChangeInventoryHover(index);
}

void PlayerController::Update(float) {
    InputState& input = engine().input();
    if (!canInteract) {
        // No HUD button reacts while an action runs.
        if (UIScript) UIScript->pointerHitTesting = false;
        // Space ends the day outside real-time mode only, so only there is it a refused action
        // worth a toast. Without a mode manager it counts as one too.
        const bool handEndsDay =
            !GameModeManager::instance || GameModeManager::instance->GameMode != GameMode::RealTime;
        if (input.GetKeyDown(Key::Enter) || (handEndsDay && input.GetKeyDown(Key::Space))) RefuseWhileBusy();
        // Building clicks ignore the lock, so the carried building must keep following the pointer
        // while an action runs.
        UpdatePreview();
        return;
    }
    if (UIScript) UIScript->pointerHitTesting = true;
    const int tool = static_cast<int>(curTool);
    // The wheel wraps round the four tools: down from 3 gives (3 + 1) % 4 = 0, and up from 0 gives
    // 3 instead of -1.
    if (input.MouseScrollDelta() < 0) ChangeTool((tool + 1) % 4);
    if (input.MouseScrollDelta() > 0) ChangeTool(tool - 1 < 0 ? 3 : tool - 1);
    const bool realTime = GameModeManager::instance && GameModeManager::instance->GameMode == GameMode::RealTime;
    if (input.GetKeyDown(Key::Space) && !realTime && canInteract && TimeManager::instance)
        TimeManager::instance->AddDay();
    if (input.GetKeyDown(Key::Escape) && UIScript) UIScript->ClosePanel();
    const Key digits[] = {Key::Digit1, Key::Digit2, Key::Digit3, Key::Digit4};
    for (int i = 0; i < 4; ++i)
        if (input.GetKeyDown(digits[i])) ChangeTool(i);
    // The keyboard's click on the cursor cell: Enter the hand tool, Shift
    // and Enter the scythe, as the right button does.
    if (input.GetKeyDown(Key::Enter)) input.shift ? RightClick() : Click();
    UpdatePreview();
}

void PlayerController::RefuseWhileBusy() {
    if (UIScript) UIScript->Toast(refusal::kBusy);
}

void PlayerController::ShowBattery() {
    if (UIScript) UIScript->ChangeBattery(curEnergy);
}

bool PlayerController::HasEnergy() {
    if (curEnergy == 0) {
        if (UIScript) UIScript->NoEnergy();
        if (AudioManager::instance) AudioManager::instance->PlaySound(Sounds::ZeroEnergy);
    }
    return curEnergy > 0;
}

void PlayerController::LoseOneEnergy() {
    curEnergy = std::max(0, curEnergy - 1);
    // The refill comes after the subtraction, so with infinite energy the battery is only ever
    // shown full.
    if (GameModeManager::instance && GameModeManager::instance->InfiniteEnergy) curEnergy = maxEnergy;
    ShowBattery();
}

void PlayerController::SetEnergy(int newEnergy, bool isRefill) {
    // On a refill newEnergy is ignored; otherwise it is stored as given, with no clamping to
    // maxEnergy.
    curEnergy = isRefill ? maxEnergy : newEnergy;
    ShowBattery();
}

void PlayerController::RestoreEnergy() {
    curEnergy = maxEnergy;
    ShowBattery();
}

void PlayerController::RestoreEnergy(int amount) {
    // Capped at the top: 8 of 10 plus 5 gives 10.
    curEnergy = std::min(maxEnergy, curEnergy + amount);
    ShowBattery();
}

void PlayerController::Click() {
    if (isBuilding) {
        BuildingClick();
        return;
    }
    if (canInteract)
        StartRoutine(ClickRoutine());
    else
        RefuseWhileBusy();
}

void PlayerController::RightClick() {
    if (isBuilding) {
        BuildingRightClick();
        return;
    }
    if (canInteract)
        StartRoutine(RightClickRoutine());
    else
        RefuseWhileBusy();
}

Routine PlayerController::RightClickRoutine() {
    // The scythe stays in curTool until the whole click routine is over, because ToolAction reads
    // it there. Setting the field directly, not through ChangeTool, leaves the inventory highlight
    // on the player's own tool.
    const Tool remembered = curTool;
    curTool = Tool::Collect;
    co_await ClickRoutine();
    curTool = remembered;
}

Routine PlayerController::ClickRoutine() {
    SaveLoadManager* save = SaveLoadManager::instance;
    if (save) save->Sequence(true);
    sotka::SmartTilemap* field = SmartTilemap;
    SmartTile* cell = field ? field->GetPlayerTile() : nullptr;
    // A click beside the field does nothing, but the sequence still ends.
    if (cell) {
        if (GameModeManager::instance && GameModeManager::instance->ShowTileType) {
            const Vector3Int p = cell->GetPosition();
            engine().log().Info("(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) +
                                ")   " + NameOrNumber(cell->type));
        }
        // A cell that answers clicks itself takes precedence over the tool, so such a click costs
        // neither energy nor seed here.
        if (field->AvailabilityCheck("click"))
            co_await field->ClickTile();
        else
            co_await ToolAction();
    }
    // Even a click that did nothing holds the sequence open until the next frame.
    co_await NextFrame{};
    if (save) save->Sequence(false);
}

Routine PlayerController::ToolAction() {
    sotka::SmartTilemap* field = SmartTilemap;
    InventoryManager* inv = InventoryManager::instance;
    auto working = [inv](ToolType t) { return inv && inv->IsToolWorking(t); };
    // Asked before anything is spent, so the reason describes the state
    // the player clicked in.
    const bool freeAction = (curTool == Tool::Watercan && working(ToolType::Unlimitedwatercan)) ||
                            (curTool == Tool::SeedBag && working(ToolType::Carpetseeder));
    // Reads curEnergy directly: HasEnergy would blink the battery and play its sound just for
    // asking.
    const std::string refused = WhyToolRefused(curTool, field->GetPlayerTile(), curEnergy > 0 || freeAction,
                                               inv ? inv->SeedCount(seedBagCrop) : 0);
    bool acted = true;
    switch (curTool) {
        case Tool::Hoe:
            if (HasEnergy() && field->AvailabilityCheck("hoe")) {
                LoseOneEnergy();
                // Kept before the wait, so the double hoe works beside the cell that was clicked
                // even if Playercoord moves on meanwhile.
                const Vector3Int remembered = field->Playercoord;
                co_await field->HoeTile();
                if (working(ToolType::Doublehoe)) co_await field->HoeRandomNeighbor(remembered);
            } else {
                acted = false;
            }
            break;
        case Tool::Watercan:
            if ((HasEnergy() || working(ToolType::Unlimitedwatercan)) && field->AvailabilityCheck("water")) {
                if (!working(ToolType::Unlimitedwatercan)) LoseOneEnergy();
                co_await field->WaterTile();
            } else {
                acted = false;
            }
            break;
        case Tool::SeedBag:
            if ((HasEnergy() || working(ToolType::Carpetseeder)) && inv && inv->SeedCount(seedBagCrop) >= 1 &&
                field->AvailabilityCheck("seed")) {
                // The carpet seeder spares the energy only; a seed is spent either way.
                inv->LoseSeed(seedBagCrop);
                if (!working(ToolType::Carpetseeder)) LoseOneEnergy();
                co_await field->SeedTile(seedBagCrop);
            } else {
                acted = false;
            }
            break;
        case Tool::Collect: {
            // Starts as false because two independent steps follow, watering and then weeding or
            // collecting, and either one makes the click count as an action.
            acted = false;
            if (working(ToolType::Wetscythe) && field->AvailabilityCheck("water")) {
                acted = true;
                co_await field->WaterTile();
            }
            // Fetched after the watering, so the type tested below is the one the watering left
            // behind.
            SmartTile* cell = field->GetPlayerTile();
            if (HasEnergy() && working(ToolType::Greenscythe) && cell && cell->type == TileType::WateredSoil) {
                // The green scythe hastens a weed out of wet soil, for free.
                acted = true;
                while (cell->type == TileType::WateredSoil) co_await cell->OnNeyDayed(field->animtime);
            } else if (field->AvailabilityCheck("collect")) {
                acted = true;
                co_await field->CollectTile();
            }
            break;
        }
    }
    if (!acted && !refused.empty() && UIScript) UIScript->Toast(refused);
}

}  // namespace sotka
