/*
 * Runs the game's physics on a Box2D world and hides Box2D's pointers behind numeric ids. Creating
 * a body files its pointer in a map, and the calls that take an id look it up there, so an unknown
 * or destroyed id does nothing or reads as zero. Angles are degrees outside and radians inside.
 */
#include "backend/physics/Box2DPhysics.h"

#include <algorithm>
#include <box2d/box2d.h>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace sotka {

namespace {

constexpr float kDegrees = 180.0f / std::numbers::pi_v<float>;

class Box2DWorld final : public IPhysicsWorld {
public:
    explicit Box2DWorld(Vec2 gravity) : world_(b2Vec2(gravity.x, gravity.y)) {}

    BodyId CreateBody(const BodyDef& def) override {
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        bd.position.Set(def.position.x, def.position.y);
        // 90 degrees / 57.296 gives 1.571 radians; Angle() multiplies to get back.
        bd.angle = def.angle / kDegrees;
        b2Body* body = world_.CreateBody(&bd);
        b2CircleShape circle;
        // A zero radius would make the area zero and the division for the density below fail.
        circle.m_radius = std::max(def.radius, 0.01f);
        b2FixtureDef fd;
        fd.shape = &circle;
        // Box2D takes a density; this one gives the body the mass asked for.
        fd.density = std::max(def.mass, 1e-6f) / (std::numbers::pi_v<float> * circle.m_radius * circle.m_radius);
        fd.friction = 0.4f;
        fd.restitution = 0.2f;
        body->CreateFixture(&fd);
        ++dynamic_;
        return Keep(body);
    }

    BodyId CreateStaticBox(Vec2 centre, Vec2 halfExtents) override {
        b2BodyDef bd;
        bd.type = b2_staticBody;
        bd.position.Set(centre.x, centre.y);
        b2Body* body = world_.CreateBody(&bd);
        b2PolygonShape box;
        // SetAsBox() takes half sizes, as the caller gives them; the sign is dropped and a flat
        // box gets a little thickness.
        box.SetAsBox(std::max(std::abs(halfExtents.x), 0.01f), std::max(std::abs(halfExtents.y), 0.01f));
        body->CreateFixture(&box, 0.0f);
        return Keep(body);
    }

    void DestroyBody(BodyId id) override {
        const auto it = bodies_.find(id.value);
        if (it == bodies_.end()) return;
        // The type must be read before the world frees the body. Erasing the map entry afterwards
        // keeps Find() from returning a dead pointer.
        if (it->second->GetType() == b2_dynamicBody) --dynamic_;
        world_.DestroyBody(it->second);
        bodies_.erase(it);
    }

    bool Exists(BodyId id) const override { return bodies_.count(id.value) > 0; }

    void ApplyImpulse(BodyId id, Vec2 impulse) override {
        // The last argument wakes a sleeping body, which would otherwise ignore the impulse.
        if (b2Body* b = Find(id)) b->ApplyLinearImpulseToCenter(b2Vec2(impulse.x, impulse.y), true);
    }
    Vec2 Position(BodyId id) const override {
        const b2Body* b = Find(id);
        return b ? Vec2{b->GetPosition().x, b->GetPosition().y} : Vec2{};
    }
    float Angle(BodyId id) const override {
        const b2Body* b = Find(id);
        return b ? b->GetAngle() * kDegrees : 0.0f;
    }
    Vec2 Velocity(BodyId id) const override {
        const b2Body* b = Find(id);
        return b ? Vec2{b->GetLinearVelocity().x, b->GetLinearVelocity().y} : Vec2{};
    }
    float Mass(BodyId id) const override {
        const b2Body* b = Find(id);
        return b ? b->GetMass() : 0.0f;
    }

    void Step(float seconds) override {
        // A step of zero or negative time is counted too, though nothing moves.
        ++steps_;
        if (seconds > 0) world_.Step(seconds, 8, 3);
    }
    std::size_t DynamicBodyCount() const override { return dynamic_; }
    std::uint64_t StepCount() const override { return steps_; }

private:
    BodyId Keep(b2Body* body) {
        const std::uint32_t id = next_++;
        bodies_.emplace(id, body);
        return BodyId{id};
    }
    b2Body* Find(BodyId id) const {
        const auto it = bodies_.find(id.value);
        return it == bodies_.end() ? nullptr : it->second;
    }

    b2World world_;  // owns the bodies
    std::unordered_map<std::uint32_t, b2Body*> bodies_;
    // Ids count up from 1 and are not given back when a body is destroyed.
    std::uint32_t next_ = 1;
    std::size_t dynamic_ = 0;
    std::uint64_t steps_ = 0;
};

}  // namespace

std::unique_ptr<IPhysicsWorld> MakeBox2DPhysicsWorld(Vec2 gravity) { return std::make_unique<Box2DWorld>(gravity); }

}  // namespace sotka
