#include "field/PointerMarker.h"

#include "field/SmartTilemap.h"

namespace sotka {

void PointerMarker::Update(float) {
    if (!layer || !field) return;
    const bool show = !engine().input().pointerOverUi && field->GetPlayerTile() != nullptr;
    const Vector3Int cell = field->Playercoord;
    if (show == marked_ && (!show || cell == at_)) return;
    // Only the cells that change are touched: the painter redraws just them.
    if (marked_) layer->SetTile(at_, {});
    if (show) layer->SetTile(cell, mark);
    marked_ = show;
    at_ = cell;
}

}  // namespace sotka
