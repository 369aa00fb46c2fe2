#pragma once
// The heads-up display hub. The rest of the game updates the battery, the
// coin counter, the fast panel and the backpack only through it.
//
// What the HUD shows is kept here as plain state (HudState); the desktop
// renderer draws it and a headless scene simply has nobody looking.

#include <map>
#include <string>
#include <vector>

#include "catalogue/Enums.h"
#include "catalogue/Records.h"
#include "platform/Widgets.h"
#include "ui/SoundStarter.h"

namespace sotka {

class Encyclopedia;
class Button;
class Widget;

struct HudState {
    // Battery: charge images shown, and the blink of an empty battery.
    int charge = 0;
    bool blinking = false;
    bool blinkRed = false;
    bool blinkVisible = true;
    int coins = 0;
    int hoverSlot = 0;  // the highlighted fast-panel slot, a PlayerController::Tool
    // The seed slot.
    CropsType seedSlotCrop = CropsType::Tomato;
    int seedSlotCount = 0;
    // Fast-panel slot icons: the buffed icon of a working tool, or empty for
    // the slot's normal sprite.
    std::map<ToolUIType, Sprite> slotIcons;
    bool backpackOpen = false;
    bool backpackBuffed = false;
    // The backpack grid: crops with seeds, in catalogue order, and columns.
    std::vector<std::pair<CropsType, int>> backpackSeeds;
    int backpackColumns = 0;
    // The shops' buttons.
    bool toolShopUsable = false;
    bool seedShopUsable = true;
    bool buildingShopShown = false;
    // The toast line: why the last action was refused, shown for a while.
    // `toastSerial` grows with every toast, so a repeated text shows again.
    std::string toast;
    float toastLeft = 0;
    int toastSerial = 0;
    // Building mode hides the calendar, the shops, the tool slots, the
    // backpack and the battery.
    bool buildingMode = false;
};

// Its `pointerHitTesting` (from PointerHitGate) is the hit-testing of the
// HUD's buttons; player control switches it off while an action runs.
class UIScript : public SoundStarter, public PointerHitGate {
public:
    // The last hub created wins.
    static inline UIScript* instance = nullptr;

    HudState hud;
    // The encyclopedia's panel and the HUD button that opens it; set by the
    // scene's authoring, owned by the scene.
    Encyclopedia* CroponomPanel = nullptr;
    Button* CroponomButton = nullptr;
    // The panel shown during building mode; set by the authoring.
    Widget* BuildingPanel = nullptr;

    // Seconds a toast stays up.
    static constexpr float kToastSeconds = 2.5f;

    void Awake() override { instance = this; }
    void Update(float dt) override;
    // Says in the toast line why something the player asked for did not
    // happen.
    void Toast(const std::string& text);
    void OnDestroy() override {
        if (instance == this) instance = nullptr;
    }

    void ChangeBattery(int amount);
    void NoEnergy();
    void ChangeCoins(int amount);
    void ChangeInventoryHover(int index);
    void ChangeFastPanel(CropsType crop, int amount) { UpdateSeedFastPanel(crop, amount); }
    void ClosePanel();
    void OpenCroponom();
    void OpenBuildingsShop();
    void CloseBuildingsShop();
    // Whether the building shop's button is in view: opened for the day, or
    // always under the test switch; never in training, which has no market.
    bool BuildingsShopShown() const;
    void OpenMarketPlace();
    void CloseMarketPlace();

    // The fast panel's and backpack's operations, reached through the hub.
    void UpdateToolsImages();
    void ChangeSeedFastPanel(CropsType crop, int amount);
    void UpdateSeedFastPanel(CropsType crop, int amount);
    void UpdateGrid(const std::vector<std::pair<CropsType, int>>& counts);
    void OpenCloseBackpack();

private:
    Routine BlinkRoutine();
};

}  // namespace sotka
