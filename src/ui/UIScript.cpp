/*
 * Keeps the state behind the heads-up display and changes it on request from the rest of the game.
 * Most operations only write fields of hud, which the view compares with what it last drew, so
 * nothing here touches a picture or text directly. Two things run over time: the battery blink, a
 * routine that shares its flags with ChangeBattery and NoEnergy, and the toast, which Update
 * counts down. ClosePanel and the coin counter also reach out to the shops and other panels
 * through their shared instances, each checked for null.
 */
#include "ui/UIScript.h"

#include <algorithm>

#include "calendar/TimePanel.h"
#include "catalogue/CatalogueTables.h"
#include "economy/BuildingShopPanel.h"
#include "economy/InventoryManager.h"
#include "economy/SeedShopScript.h"
#include "economy/ToolShopPanel.h"
#include "modes/GameModeManager.h"
#include "persistence/SettingsManager.h"
#include "persistence/SettingsPanel.h"
#include "ui/Encyclopedia.h"
#include "ui/HudView.h"

namespace sotka {

// Takes the new charge, not a difference. Stopping the routine can cut a blink at any of its
// pauses, even while the battery is hidden, so all three flags are put back by hand.
void UIScript::ChangeBattery(int amount) {
    StopAllRoutines();  // a charge update ends a blink
    hud.blinking = false;
    hud.blinkRed = false;
    hud.blinkVisible = true;
    if (amount < 0) {
        engine().log().Info("энергии меньше нуля?!");
        amount = 0;
    }
    hud.charge = amount;
}

// Ends a running blink before starting another, so a second refused action restarts the sequence
// and two routines never write the same flags.
void UIScript::NoEnergy() {
    StopAllRoutines();
    hud.blinkRed = false;
    hud.blinkVisible = true;
    StartRoutine(BlinkRoutine());
}

// Red for 0.3 seconds, hidden for 0.3, red again for 0.3: about 0.9 seconds in all unless a charge
// update cuts it short.
Routine UIScript::BlinkRoutine() {
    hud.blinking = true;
    hud.blinkRed = true;
    hud.blinkVisible = true;
    co_await WaitSeconds{0.3};
    hud.blinkVisible = false;
    co_await WaitSeconds{0.3};
    hud.blinkVisible = true;
    co_await WaitSeconds{0.3};
    // The blink ends on an empty, green battery, as it began from zero.
    hud.blinkVisible = false;
    hud.blinkRed = false;
    hud.blinking = false;
}

void UIScript::Update(float dt) {
    if (hud.toastLeft <= 0) return;
    hud.toastLeft -= dt;
    // Clears the text once, in the frame where the time runs out: with 2.5 seconds and steps of 1,
    // the third step reaches -0.5, which is set back to 0.
    if (hud.toastLeft <= 0) {
        hud.toastLeft = 0;
        hud.toast.clear();
    }
}

// There is no queue: a new toast replaces the one on show and gets the full time.
void UIScript::Toast(const std::string& text) {
    hud.toast = text;
    hud.toastLeft = kToastSeconds;
    ++hud.toastSerial;
}

void UIScript::ChangeCoins(int amount) {
    // Stored before the shops refresh, so whatever reads hud.coins during the refresh sees the new
    // total.
    hud.coins = amount;
    // What the shops let the player press follows the purse.
    if (SeedShopScript::instance) SeedShopScript::instance->RefreshAffordable();
    if (ToolShopPanel::instance) ToolShopPanel::instance->RefreshAffordable();
}

void UIScript::ChangeInventoryHover(int index) { hud.hoverSlot = index; }

// Each branch returns after its own panel, so one call goes back a single step, and the order of
// the branches decides which panel goes first.
void UIScript::ClosePanel() {
    // One thing at a time, the innermost first.
    if (SettingsManager::instance && SettingsManager::instance->SettingsPanel &&
        SettingsManager::instance->SettingsPanel->root().shown) {
        SettingsManager::instance->SettingsPanel->ClosePanel();
        return;
    }
    if (CroponomPanel && CroponomPanel->IsOpen()) {
        CroponomPanel->Close();
        return;
    }
    if (auto* view = gameObject().GetComponent<HudView>(); view && view->timeHintPanel && view->timeHintPanel->shown) {
        view->ShowTimeHint(false);
        return;
    }
    if (TimePanel::instance && TimePanel::instance->isOpen) {
        if (auto* view = gameObject().GetComponent<HudView>()) view->OpenCloseCalendar();
        return;
    }
    // Leaving the market from its confirmation page takes two calls: the first hides the page, the
    // second closes the market.
    if (BuildingShopPanel* market = BuildingShopPanel::instance; market && market->IsOpen()) {
        // The confirmation page first, then the market itself.
        if (market->ConfirmShown())
            market->ConfirmPage->shown = false;
        else
            market->Close();
        return;
    }
    if (ToolShopPanel::instance && ToolShopPanel::instance->IsOpen()) {
        ToolShopPanel::instance->Close();
        return;
    }
    if (SeedShopScript::instance && SeedShopScript::instance->IsOpen()) {
        SeedShopScript::instance->Close();
        return;
    }
    // OpenCloseBackpack is a toggle, so without this test a call with everything closed would open
    // the backpack.
    if (hud.backpackOpen) OpenCloseBackpack();
}

void UIScript::OpenCroponom() {
    if (!CroponomPanel) return;
    CroponomPanel->IsOpen() ? CroponomPanel->Close() : CroponomPanel->Open();
}

void UIScript::OpenBuildingsShop() { hud.buildingShopShown = true; }

// Under the always-open switch the request is ignored and the flag keeps its value.
void UIScript::CloseBuildingsShop() {
    if (GameModeManager::instance && GameModeManager::instance->IsBuildingsShopAlwaysOpen) return;
    hud.buildingShopShown = false;
}

// Training is tested first and beats both the flag and the always-open switch. With no mode
// manager the flag alone decides.
bool UIScript::BuildingsShopShown() const {
    const GameModeManager* mode = GameModeManager::instance;
    if (mode && mode->GameMode == GameMode::Training) return false;
    return hud.buildingShopShown || (mode && mode->IsBuildingsShopAlwaysOpen);
}

// Swaps which shop can be used; CloseMarketPlace swaps them back, so after either call exactly one
// of the two is usable.
void UIScript::OpenMarketPlace() {
    hud.toolShopUsable = true;
    hud.seedShopUsable = false;
}

void UIScript::CloseMarketPlace() {
    hud.toolShopUsable = false;
    hud.seedShopUsable = true;
}

void UIScript::UpdateToolsImages() {
    // Rebuilt from nothing each time: a slot with no working tool gets no entry and so falls back
    // to its normal sprite.
    hud.slotIcons.clear();
    InventoryManager* inv = InventoryManager::instance;
    if (!inv || !ToolsTable::instance) return;
    std::vector<ToolType> held;
    // The types are copied out first, so the second loop does not walk toolsInventory while
    // calling into the inventory.
    for (const auto& [type, days] : inv->toolsInventory) held.push_back(type);
    for (ToolType type : held) {
        const ToolSO* tool = ToolsTable::ToolByType(type);
        if (!tool) continue;
        const bool working = inv->IsToolWorking(type);
        if (tool->toolUIType == ToolUIType::Seed)
            hud.backpackBuffed = working;
        else if (working)
            hud.slotIcons[tool->toolUIType] = tool->buffedIcon;
    }
}

// Chooses which crop the seed slot holds, while UpdateSeedFastPanel only refreshes the count of
// the crop already there. With Tomato in the slot at 5, an update for another crop leaves the 5
// alone.
void UIScript::ChangeSeedFastPanel(CropsType crop, int amount) {
    hud.seedSlotCrop = crop;
    hud.seedSlotCount = amount;
}

void UIScript::UpdateSeedFastPanel(CropsType crop, int amount) {
    if (crop == hud.seedSlotCrop) hud.seedSlotCount = amount;
}

void UIScript::UpdateGrid(const std::vector<std::pair<CropsType, int>>& counts) {
    hud.backpackSeeds.clear();
    for (const auto& [crop, count] : counts)
        if (count > 0) hud.backpackSeeds.emplace_back(crop, count);
    // One column per crop up to four: 3 crops give 3 columns, 6 give 4, and none gives 0. Crops
    // with a count of zero were dropped above and take no column.
    hud.backpackColumns = std::min<int>(static_cast<int>(hud.backpackSeeds.size()), 4);
}

void UIScript::OpenCloseBackpack() { hud.backpackOpen = !hud.backpackOpen; }

}  // namespace sotka
