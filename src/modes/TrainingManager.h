#pragma once
// The tutorial of the training scene: steps begun one after another. A step
// shows some widgets and hides others when it begins; the player's next
// buttons begin the following step, and three events of play do too, each
// once per scene: the battery running empty, the second day beginning, the
// first seeds in the backpack. The skip control begins every remaining step,
// one a second.
//
// A step's targets are widgets of the scene's canvases: a card of the
// tutorial's own canvas is shown or hidden; a HUD button named by the step
// is highlighted (drawn selected) instead. Highlights are put back every
// frame while they last, after the HUD's own update, because the HUD
// redraws its buttons from the game's state.
//
// On its first frame (after the start-up has restored the training's save)
// a training found past its first day is deleted and the scene loaded again.

#include <map>
#include <string>
#include <vector>

#include "modes/TrainingData.h"
#include "platform/Scene.h"
#include "platform/Widgets.h"

namespace sotka {

class PlayerController;

struct StepTarget {
    Widget* widget = nullptr;
    // A highlighted button rather than a shown widget; `lit` (owned by the
    // manager) remembers whether it is highlighted now.
    bool highlight = false;
    bool* lit = nullptr;
};

struct Step {
    std::vector<StepTarget> toActivate;
    std::vector<StepTarget> toDeactivate;

    // Hides (or un-highlights) every target of toActivate.
    void Init();
    // Shows toActivate, then hides toDeactivate: a target in both ends hidden.
    void Begin();
};

class TrainingManager final : public Component {
public:
    static inline TrainingManager* instance = nullptr;

    // `cardParent` is where the tutorial's cards are built (a canvas of the
    // scene, which must outlive this component); `data` the cards.
    TrainingManager(Widget* cardParent, TrainingData data) : cards_(cardParent), data_(std::move(data)) {}

    std::vector<Step> steps;
    // The player control whose energy is watched; the instance when unset.
    class PlayerController* PlayerController = nullptr;
    int curStep = -1;
    bool isBatteriEmpted = false;
    bool isNextDayBegan = false;
    bool isSeedBought = false;

    // The cards by step, and the skip control.
    std::vector<Panel*> cards;
    Button* skipButton = nullptr;

    void Awake() override;
    void Start() override;
    void Update(float dt) override;
    void OnDestroy() override;

    void NextStep();
    void SkipTraining();
    // The training is over: every card, the skip control and the
    // highlights go, and no step begins any more.
    void EndTutorial();
    bool ended = false;
    Routine SkipRoutine();
    // Set while the skip routine runs.
    bool skipping = false;

private:
    void BuildCards();
    // Turns the cards and highlight names into steps; names no canvas of the
    // scene holds are reported.
    void BuildSteps();
    Widget* FindInCanvases(const std::string& name) const;
    void ApplyHighlights();

    Widget* cards_;
    TrainingData data_;
    // Every button a step highlights, and whether it is highlighted now.
    std::map<Button*, bool> highlighted_;
    std::map<Button*, bool> wasLit_;
};

}  // namespace sotka
