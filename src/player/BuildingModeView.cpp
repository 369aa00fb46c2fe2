/*
 * Builds the bar for building mode and keeps its text in step with what the player is doing. Awake
 * creates the panel hidden and hands it to UIScript; Update then picks the text from
 * PlayerController's state. The Done button acts on that same controller, so the mode is held
 * there and not here.
 */
#include "player/BuildingModeView.h"

#include "catalogue/CatalogueTables.h"
#include "player/PlayerController.h"
#include "ui/UIScript.h"

namespace sotka {

namespace {

// Falls back to the enum's own name when the table is not there or has no such building, and to
// "?" when the enum has no name either.
std::string BuildingName(BuildingType type) {
    const BuildingSO* b = BuildingsTable::instance ? BuildingsTable::BuildingByType(type) : nullptr;
    return b ? b->offerHeader : std::string(EnumName(type).value_or("?"));
}

}  // namespace

void BuildingModeView::Awake() {
    if (!root_) return;
    // Along the bottom edge, where the tool bar stands outside the mode.
    panel = &root_->Add<Panel>("BuildingPanel");
    panel->style = Panel::Style::Sheet;
    panel->anchor = Anchor::Bottom;
    // y runs downward, so -12 lifts the bar 12 pixels off the bottom edge.
    panel->position = {0, -12};
    // Padding leaves 880 by 44: the text's 700, the gap of 16 and the button's 150 take 866, and
    // the button is exactly 44 high.
    panel->size = {900, 64};
    panel->flow = Flow::Row;
    panel->padding = 10;
    panel->gap = 16;
    panel->shown = false;
    // It stands where the tool bar stood, so the field keeps its room.
    panel->reservesEdge = true;
    panelText = &panel->Add<Text>("Text");
    panelText->anchor = Anchor::Left;
    panelText->size = {700, 0};
    panelText->fontSize = 17;
    doneButton = &panel->Add<Button>("Done");
    doneButton->anchor = Anchor::Right;
    doneButton->size = {150, 44};
    doneButton->label = "Готово";
    doneButton->hint = "Выйти из строительства; несомая постройка вернётся на место.";
    doneButton->AddListener([this] {
        PlayerController* player = PlayerController::instance;
        if (!player || !player->isBuilding) return;
        // A right click first cancels what is carried, then ends the mode.
        if (player->IsCarrying()) player->RightClick();
        // Asked again because RightClick may already have ended the mode.
        if (player->isBuilding) player->StartStopBuilding();
        PlaySound(static_cast<int>(Sounds::Button));
    });
    if (UIScript::instance) UIScript::instance->BuildingPanel = panel;
}

void BuildingModeView::Update(float) {
    // Without a root Awake builds nothing, and there is no text to fill.
    if (!panel) return;
    PlayerController* player = PlayerController::instance;
    if (player && player->isBuilding) {
        if (!player->IsCarrying())
            panelText->text = "Строительство: щёлкни по постройке, чтобы перенести её. Правый щелчок — выйти.";
        else if (player->currentBuilding == BuildingType::Sprinkler_target && player->FromShop)
            panelText->text =
                "Поставь мишень поливалки: она поливает клетку слева от себя. Правый щелчок — отменить покупку.";
        else
            panelText->text =
                BuildingName(player->currentBuilding) +
                (player->FromShop ? ": выбери место — оплата, когда постройка встанет. " : ": выбери новое место. ") +
                "Правый щелчок — отменить.";
    }
}

}  // namespace sotka
