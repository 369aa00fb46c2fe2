/*
 * Simulates round bodies falling onto boxes that stand square to the axes. Moving bodies and boxes
 * share one map, told apart by a flag, and a separate count follows the moving ones. A step moves
 * each body, then pushes it out of the boxes it overlaps. Angles stay as they were created, since
 * nothing here turns a body.
 */
#include "platform/Physics.h"

#include <algorithm>
#include <cmath>

namespace sotka {

BodyId HeadlessPhysicsWorld::CreateBody(const BodyDef& def) {
    Body b;
    b.position = def.position;
    b.angle = def.angle;
    b.radius = std::max(def.radius, 0.0f);
    // The floor keeps the division in ApplyImpulse finite for a zero or negative mass.
    b.mass = std::max(def.mass, 1e-6f);
    const std::uint32_t id = nextId_++;
    bodies_.emplace(id, b);
    ++dynamicCount_;
    return BodyId{id};
}

BodyId HeadlessPhysicsWorld::CreateStaticBox(Vec2 centre, Vec2 halfExtents) {
    Body b;
    b.dynamic = false;
    b.position = centre;
    b.halfExtents = {std::abs(halfExtents.x), std::abs(halfExtents.y)};
    const std::uint32_t id = nextId_++;
    bodies_.emplace(id, b);
    return BodyId{id};
}

void HeadlessPhysicsWorld::DestroyBody(BodyId id) {
    const auto it = bodies_.find(id.value);
    if (it == bodies_.end()) return;
    // Boxes were never counted, so only a dynamic body lowers the count.
    if (it->second.dynamic) --dynamicCount_;
    bodies_.erase(it);
}

const HeadlessPhysicsWorld::Body* HeadlessPhysicsWorld::Find(BodyId id) const {
    const auto it = bodies_.find(id.value);
    return it == bodies_.end() ? nullptr : &it->second;
}

void HeadlessPhysicsWorld::ApplyImpulse(BodyId id, Vec2 impulse) {
    const auto it = bodies_.find(id.value);
    if (it == bodies_.end() || !it->second.dynamic) return;
    Body& b = it->second;
    b.velocity.x += impulse.x / b.mass;
    b.velocity.y += impulse.y / b.mass;
}

Vec2 HeadlessPhysicsWorld::Position(BodyId id) const {
    const Body* b = Find(id);
    return b ? b->position : Vec2{};
}
float HeadlessPhysicsWorld::Angle(BodyId id) const {
    const Body* b = Find(id);
    return b ? b->angle : 0.0f;
}
Vec2 HeadlessPhysicsWorld::Velocity(BodyId id) const {
    const Body* b = Find(id);
    return b ? b->velocity : Vec2{};
}
float HeadlessPhysicsWorld::Mass(BodyId id) const {
    const Body* b = Find(id);
    return b && b->dynamic ? b->mass : 0.0f;
}

void HeadlessPhysicsWorld::Step(float seconds) {
    // A step of no length still counts as taken, though nothing moves.
    ++steps_;
    if (seconds <= 0) return;
    for (auto& [id, b] : bodies_) {
        if (!b.dynamic) continue;
        // Semi-implicit Euler: speed first, then position.
        b.velocity.x += gravity.x * seconds;
        b.velocity.y += gravity.y * seconds;
        b.position.x += b.velocity.x * seconds;
        b.position.y += b.velocity.y * seconds;
        // Boxes come in order of creation, and each one sees the position as the earlier ones left
        // it.
        for (const auto& [sid, s] : bodies_) {
            if (s.dynamic) continue;
            // The box's nearest point to the centre; inside the radius means contact.
            const float nx = std::clamp(b.position.x, s.position.x - s.halfExtents.x, s.position.x + s.halfExtents.x);
            const float ny = std::clamp(b.position.y, s.position.y - s.halfExtents.y, s.position.y + s.halfExtents.y);
            float dx = b.position.x - nx, dy = b.position.y - ny;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d >= b.radius) continue;
            // Also keeps the division below away from a zero distance, which has no direction.
            if (d < 1e-6f) {
                // The centre is inside the box: out through the top.
                dx = 0;
                dy = 1;
                b.position.y = s.position.y + s.halfExtents.y + b.radius;
            } else {
                dx /= d;
                dy /= d;
                b.position.x = nx + dx * b.radius;
                // With a radius of 0.3 and the centre 0.2 above the top, the body is lifted until
                // its centre is 0.3 above it.
                b.position.y = ny + dy * b.radius;
            }
            const float into = b.velocity.x * dx + b.velocity.y * dy;
            // Only speed into the box is removed: on a floor (2, -3) becomes (2, 0), so a body
            // slides on without bouncing. One already moving away keeps its speed.
            if (into < 0) {
                b.velocity.x -= into * dx;
                b.velocity.y -= into * dy;
            }
        }
    }
}

}  // namespace sotka
