#pragma once
// The player's hand on the field: the tool, the energy, the clicks, keys and
// wheel, and the interaction lock that lets one action sequence run at a time.

#include <vector>

#include "catalogue/Enums.h"
#include "platform/HexTileLayer.h"
#include "platform/Scene.h"

namespace sotka {

class BuildingShopPanel;
class SmartTilemap;
class UIScript;
class Widget;

class PlayerController final : public Component {
public:
    using Tool = PlayerTool;

    static inline PlayerController* instance = nullptr;
    // True while field input is accepted; the action sequences clear it.
    static inline bool canInteract = true;

    int maxEnergy = 10;
    int curEnergy = 10;
    CropsType seedBagCrop = CropsType::Tomato;
    bool isBuilding = false;
    Tool curTool = Tool::Hoe;
    sotka::SmartTilemap* SmartTilemap = nullptr;
    sotka::UIScript* UIScript = nullptr;

    // Building mode: a left click on the field drops or picks up a building
    // instead of using the hand tool, a right click cancels. The building
    // carried is drawn under the pointer on the field's building layer.
    // Clicks in this mode ignore canInteract and start no action sequence.
    static constexpr Vector3Int kNoBuilding{1000, 1000, 1000};
    Widget* BuildingPanel = nullptr;
    sotka::BuildingShopPanel* BuildingShopPanel = nullptr;
    IHexTileLayer* BuildingTilemap = nullptr;
    BuildingType currentBuilding = BuildingType::None;
    // The preview graphic of the carried building; empty when none is carried.
    TileGraphic currentTile;
    // A new purchase (paid when dropped) rather than a building being moved.
    bool FromShop = false;
    Vector3Int newBuildingcoord = kNoBuilding;
    // The centre of the building being moved.
    Vector3Int oldBuilddingscoord = kNoBuilding;
    // Where a bought sprinkler was dropped while its target is carried.
    Vector3Int helpBuildingsCoord = kNoBuilding;

    void Awake() override;
    void OnDestroy() override;
    void Update(float) override;

    void Init();
    void ChangeTool(int index);
    // At zero energy the battery blinks and the zero-energy sound plays.
    bool HasEnergy();
    void LoseOneEnergy();
    void SetEnergy(int newEnergy, bool isRefill);
    void RestoreEnergy();
    void RestoreEnergy(int amount);

    void Click();
    void RightClick();
    Routine ClickRoutine();
    Routine RightClickRoutine();

    void StartStopBuilding();
    // Starts carrying a building; a price above 0 marks a purchase.
    void InitializeBuilding(BuildingType type, int price);
    bool IsCarrying() const { return isBuilding && !currentTile.empty(); }
    // The cells of a bought sprinkler that stands on the field unpaid while
    // its target is carried; a save writes them as the sand a cancel leaves,
    // so quitting then never keeps a sprinkler that was not paid for.
    std::vector<Vector3Int> UnpaidBuildingCells() const;
    // Whether the carried building may be dropped at `cell` now.
    bool CanDropAt(Vector3Int cell);

private:
    void ShowBattery();
    // A press that came while an action runs says why nothing happens.
    void RefuseWhileBusy();
    Routine ToolAction();
    void BuildingClick();
    void BuildingRightClick();
    void EndBuildingStep();
    void UpdatePreview();
};

}  // namespace sotka
