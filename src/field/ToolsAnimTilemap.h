#pragma once
// The tool-animation layer: a hoe or watering-can picture shown briefly over
// a cell that changes type.

#include "catalogue/Enums.h"
#include "platform/HexTileLayer.h"
#include "platform/Scene.h"

namespace sotka {

class ToolsAnimTilemap final : public Component {
public:
    IHexTileLayer* AnimationsTilemap = nullptr;
    TileGraphic hoeAnimation;
    TileGraphic watercanAnimation;
    float animationTime = 0.4f;  // seconds an animation stays on its cell

    // Shows the animation, waits animationTime, clears the cell whatever the
    // type (an earlier animation there goes too) and waits one frame.
    Routine PlaceAnimation(Vector3Int coord, AnimationType type);
    // Starts PlaceAnimation as a routine of this component and returns.
    void StartAnimationInCoord(Vector3Int coord, AnimationType type);
};

}  // namespace sotka
