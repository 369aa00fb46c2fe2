#pragma once
// Marks the cell under the pointer on a tile layer of its own, so that the
// player sees which cell a click will reach. No mark while the pointer is
// over the interface (a click there is not the field's) or off the field.
// While the keyboard was used last its cursor cell is marked instead, in a
// mark of its own, wherever the pointer rests.

#include "platform/HexTileLayer.h"
#include "platform/Scene.h"

namespace sotka {

class SmartTilemap;

class PointerMarker final : public Component {
public:
    IHexTileLayer* layer = nullptr;
    SmartTilemap* field = nullptr;
    TileGraphic mark = "fx/pointer";
    TileGraphic cursorMark = "fx/cursor";

    void Update(float) override;

private:
    bool marked_ = false;
    Vector3Int at_{};
    TileGraphic shownMark_;
};

}  // namespace sotka
