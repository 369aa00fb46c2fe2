/*
 * Shows a tool's picture over a cell for a while, either awaited by the caller or started on its
 * own.
 */
#include "field/ToolsAnimTilemap.h"

namespace sotka {

Routine ToolsAnimTilemap::PlaceAnimation(Vector3Int coord, AnimationType type) {
    if (AnimationsTilemap) {
        if (type == AnimationType::Hoe)
            AnimationsTilemap->SetTile(coord, hoeAnimation);
        else if (type == AnimationType::Watercan)
            AnimationsTilemap->SetTile(coord, watercanAnimation);
    }
    // Other types draw nothing but take the same time, so a caller that awaits this keeps its
    // pace.
    co_await WaitSeconds{animationTime};
    if (AnimationsTilemap) AnimationsTilemap->SetTile(coord, {});
    co_await NextFrame{};
}

void ToolsAnimTilemap::StartAnimationInCoord(Vector3Int coord, AnimationType type) {
    StartRoutine(PlaceAnimation(coord, type));
}

}  // namespace sotka
