#pragma once
// The physics world of the desktop game, on Box2D: the same contract as
// the headless world (see platform/Physics.h), with real contacts between
// the bodies, so falling vegetables pile up and roll off each other.

#include <memory>

#include "platform/Physics.h"

namespace sotka {

std::unique_ptr<IPhysicsWorld> MakeBox2DPhysicsWorld(Vec2 gravity = {0, -9.81f});

}  // namespace sotka
