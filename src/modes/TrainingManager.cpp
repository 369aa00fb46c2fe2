/*
 * Leads the player through the tutorial by switching widgets on and off, one step at a time. Awake
 * builds a hidden card for each step; Start joins the cards and the highlighted HUD buttons into
 * steps and begins the first. From then on next buttons and the events polled in Update advance
 * curStep through NextStep, while the skip routine only reads it and begins the steps directly.
 * Highlight flags live in highlighted_: steps write them through pointers, and Update applies them
 * to the buttons.
 */
#include "modes/TrainingManager.h"

#include <algorithm>

#include "calendar/TimeManager.h"
#include "economy/InventoryManager.h"
#include "persistence/SaveLoadManager.h"
#include "player/PlayerController.h"
#include "ui/HudView.h"

namespace sotka {

namespace {

// For a highlight the flag behind lit is what lasts: ApplyHighlights reads it in later frames,
// whereas selected may be redrawn by the HUD.
void SetTarget(const StepTarget& t, bool on) {
    if (!t.widget) return;
    if (!t.highlight) {
        t.widget->shown = on;
        return;
    }
    if (t.widget->kind() == Widget::Kind::Button) static_cast<Button*>(t.widget)->selected = on;
    if (t.lit) *t.lit = on;
}

}  // namespace

void Step::Init() {
    for (const StepTarget& t : toActivate) SetTarget(t, false);
}

void Step::Begin() {
    for (const StepTarget& t : toActivate) SetTarget(t, true);
    for (const StepTarget& t : toDeactivate) SetTarget(t, false);
}

void TrainingManager::Awake() {
    if (!RegisterOrDestroy(this)) return;
    BuildCards();
}

void TrainingManager::OnDestroy() { Unregister(this); }

void TrainingManager::BuildCards() {
    if (!cards_) return;
    skipButton = &cards_->Add<Button>("SkipTraining");
    skipButton->label = data_.skipLabel;
    skipButton->anchor = Anchor::TopLeft;
    skipButton->position = {16, 84};
    skipButton->size = {240, 40};
    skipButton->hint = "Показать все подсказки обучения подряд";
    skipButton->AddListener([this] { SkipTraining(); });

    for (const TrainingCardData& c : data_.steps) {
        Panel& card = cards_->Add<Panel>(c.name);
        card.style = Panel::Style::Sheet;
        card.anchor = c.anchor;
        card.position = c.position;
        card.size = {c.width, 0};
        card.flow = Flow::Column;
        card.padding = 16;
        card.gap = 10;
        if (!c.title.empty()) {
            Text& title = card.Add<Text>("Title");
            title.text = c.title;
            title.fontSize = 22;
            // 32 is the padding of 16 on both sides: a card 300 wide leaves 268 for the text.
            title.size = {c.width - 32, 0};
        }
        Text& body = card.Add<Text>("Text");
        body.text = c.text;
        body.fontSize = 17;
        body.size = {c.width - 32, 0};  // wraps inside the card
        if (c.next) {
            Button& next = card.Add<Button>("Next");
            next.label = data_.nextLabel;
            next.anchor = Anchor::Right;
            next.size = {140, 40};
            next.AddListener([this] { NextStep(); });
        }
        if (c.close) {
            Button& close = card.Add<Button>("Close");
            close.label = data_.closeLabel;
            close.anchor = Anchor::Right;
            close.size = {140, 40};
            // The listener outlives this pass of the loop, so it keeps a pointer to the panel. It
            // leaves curStep alone: closing a card is no step forward.
            Panel* self = &card;
            close.AddListener([self] { self->shown = false; });
        }
        card.shown = false;
        cards.push_back(&card);
    }
}

Widget* TrainingManager::FindInCanvases(const std::string& name) const {
    Scene* scene = gameObject().scene();
    if (!scene) return nullptr;
    for (const auto& root : scene->roots()) {
        std::vector<const SceneObject*> todo{root.get()};
        while (!todo.empty()) {
            const SceneObject* o = todo.back();
            todo.pop_back();
            // The tutorial's own canvas is passed over, so a card that shares a name with a HUD
            // button is not found in its place.
            if (const Canvas* canvas = o->GetComponent<Canvas>(); canvas && &canvas->root != cards_)
                if (Widget* w = canvas->root.Find(name)) return w;
            for (const auto& ch : o->children()) todo.push_back(ch.get());
        }
    }
    return nullptr;
}

void TrainingManager::BuildSteps() {
    steps.clear();
    highlighted_.clear();
    std::vector<std::vector<StepTarget>> lit(data_.steps.size());
    for (std::size_t i = 0; i < data_.steps.size(); ++i) {
        for (const std::string& name : data_.steps[i].highlight) {
            Widget* w = FindInCanvases(name);
            if (!w || w->kind() != Widget::Kind::Button) {
                engine().log().Warning("tutorial: steps[" + std::to_string(i) + "].highlight: no button named \"" +
                                       name + "\" in the scene");
                continue;
            }
            auto* b = static_cast<Button*>(w);
            // Inserting into a std::map never moves its elements, so this address stays good as
            // more buttons are added. Steps that name the same button share one flag.
            bool* state = &highlighted_[b];
            lit[i].push_back({b, true, state});
        }
    }
    for (std::size_t i = 0; i < cards.size(); ++i) {
        Step step;
        step.toActivate.push_back({cards[i], false, nullptr});
        for (const StepTarget& t : lit[i]) step.toActivate.push_back(t);
        if (i > 0) {
            // The previous card goes, and so do its highlights unless this
            // step keeps them.
            step.toDeactivate.push_back({cards[i - 1], false, nullptr});
            for (const StepTarget& t : lit[i - 1]) {
                // Begin switches off last, so a button in both lists would end up dark. If the
                // previous step lights A and B and this one B and C, only A is switched off.
                const bool kept = std::any_of(lit[i].begin(), lit[i].end(),
                                              [&](const StepTarget& k) { return k.widget == t.widget; });
                if (!kept) step.toDeactivate.push_back(t);
            }
        }
        steps.push_back(std::move(step));
    }
}

void TrainingManager::Start() {
    if (instance != this) return;
    if (!PlayerController) PlayerController = sotka::PlayerController::instance;
    BuildSteps();
    // A training always starts at its first day: one found further on is
    // thrown away and the scene made again.
    if (TimeManager::instance && TimeManager::instance->day >= 1 && SaveLoadManager::instance)
        SaveLoadManager::instance->ClearSaveAndReload();
    curStep = -1;
    isBatteriEmpted = false;
    // Init has to come before NextStep, or it would hide the first card again. From -1, NextStep
    // moves to step 0.
    for (Step& s : steps) s.Init();
    NextStep();
}

void TrainingManager::EndTutorial() {
    ended = true;
    // This may end the skip routine in the middle of a wait, where its last line never runs, so
    // skipping is cleared by hand.
    StopAllRoutines();
    skipping = false;
    for (Panel* card : cards) card->shown = false;
    if (skipButton) skipButton->shown = false;
    // wasLit_ is left as it is, so the next ApplyHighlights notices the change and has the HUD
    // redraw its slots.
    for (auto& [button, on] : highlighted_)
        if (on) {
            button->selected = false;
            on = false;
        }
}

void TrainingManager::NextStep() {
    if (ended || curStep + 1 >= static_cast<int>(steps.size())) return;
    ++curStep;
    steps[static_cast<std::size_t>(curStep)].Begin();
}

void TrainingManager::ApplyHighlights() {
    bool released = false;
    for (auto& [button, on] : highlighted_) {
        if (on) button->selected = true;
        // A highlight that has just gone leaves the button to the HUD's own
        // choice (the hand tool's slot stays selected).
        if (!on && wasLit_[button]) released = true;
        wasLit_[button] = on;
    }
    if (released)
        if (SceneObject* hud = gameObject().scene() ? gameObject().scene()->Find("HUD") : nullptr)
            if (auto* view = hud->GetComponent<HudView>()) view->RedrawSlots();
}

void TrainingManager::Update(float /*dt*/) {
    if (instance != this) return;
    const class PlayerController* player = PlayerController ? PlayerController : sotka::PlayerController::instance;
    // The three checks are independent, so events that fall in one frame each move the tutorial
    // on. A flag is set even when no step is left, and the event is then spent.
    if (!isBatteriEmpted && player && player->curEnergy == 0) {
        NextStep();
        isBatteriEmpted = true;
    }
    if (!isNextDayBegan && TimeManager::instance && TimeManager::instance->day == 1) {
        isNextDayBegan = true;
        NextStep();
    }
    if (!isSeedBought && InventoryManager::instance) {
        bool any = false;
        for (const auto& [crop, count] : InventoryManager::instance->seedsInventory) any = any || count > 0;
        if (any) {
            isSeedBought = true;
            NextStep();
        }
    }
    // Comes last so that a highlight switched on or off by a step begun above takes effect in this
    // frame.
    ApplyHighlights();
}

void TrainingManager::SkipTraining() {
    if (skipping) return;
    if (skipButton) skipButton->shown = false;
    StartRoutine(SkipRoutine());
}

// With four steps and curStep at 1, steps 1, 2 and 3 begin a second apart. The current one begins
// afresh, so a card already shut by its close button shows again.
Routine TrainingManager::SkipRoutine() {
    skipping = true;
    // curStep stays: a later trigger or next button goes on from there.
    for (int i = std::max(curStep, 0); i < static_cast<int>(steps.size()); ++i) {
        steps[static_cast<std::size_t>(i)].Begin();
        co_await WaitSeconds{1};
    }
    skipping = false;
}

}  // namespace sotka
