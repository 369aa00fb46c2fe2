#pragma once
// The player's hand on the field: the tool, the energy, the clicks, keys and
// wheel, and the interaction lock that lets one action sequence run at a time.

#include "catalogue/Enums.h"
#include "platform/HexTileLayer.h"
#include "platform/Scene.h"

namespace sotka {

class SmartTilemap;
class UIScript;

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

private:
    void ShowBattery();
    // A press that came while an action runs says why nothing happens.
    void RefuseWhileBusy();
    Routine ToolAction();
};

}  // namespace sotka
