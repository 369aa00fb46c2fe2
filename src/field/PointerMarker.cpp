#include "field/PointerMarker.h"

#include "field/SmartTilemap.h"

namespace sotka {

void PointerMarker::Update(float) {
    if (!layer || !field) return;
    const bool keyboard = field->keyboardCursor;
    const bool show = (keyboard || !engine().input().pointerOverUi) && field->GetPlayerTile() != nullptr;
    const Vector3Int cell = field->Playercoord;
    const TileGraphic& wanted = keyboard ? cursorMark : mark;
    if (show == marked_ && (!show || (cell == at_ && wanted == shownMark_))) return;
    // Only the cells that change are touched: the painter redraws just them.
    if (marked_) layer->SetTile(at_, {});
    if (show) layer->SetTile(cell, wanted);
    marked_ = show;
    at_ = cell;
    shownMark_ = wanted;
}

}  // namespace sotka
