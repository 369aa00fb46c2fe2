#pragma once
// 2D physics: round dynamic bodies with mass, pushed by impulses, and static
// boxes they fall onto, advanced in fixed steps.
//
// Units are metres, kilograms and seconds, with y pointing up (gravity is
// negative y). Whoever draws the bodies converts to screen pixels.
//
// Lifetimes: a body lives until DestroyBody or until its world goes. A
// destroyed id is never reused, and every call on it is ignored (a query
// answers zeros), so a component that outlives its body does no harm.
//
// The engine steps the world on its fixed step only while the world holds a
// dynamic body: a scene without physics costs nothing.

#include <cstddef>
#include <cstdint>
#include <map>

#include "platform/Input.h"

namespace sotka {

struct BodyId {
    std::uint32_t value = 0;  // 0 is no body
    explicit operator bool() const { return value != 0; }
    bool operator==(const BodyId&) const = default;
};

struct BodyDef {
    Vec2 position{};      // metres
    float angle = 0;      // degrees, counter-clockwise
    float radius = 0.3f;  // metres
    float mass = 1;       // kilograms
};

class IPhysicsWorld {
public:
    virtual ~IPhysicsWorld() = default;

    virtual BodyId CreateBody(const BodyDef& def) = 0;
    // An immovable box, centre and half extents in metres.
    virtual BodyId CreateStaticBox(Vec2 centre, Vec2 halfExtents) = 0;
    virtual void DestroyBody(BodyId id) = 0;
    virtual bool Exists(BodyId id) const = 0;

    // An instant change of momentum at the centre of mass, in kg·m/s.
    virtual void ApplyImpulse(BodyId id, Vec2 impulse) = 0;
    virtual Vec2 Position(BodyId id) const = 0;
    virtual float Angle(BodyId id) const = 0;  // degrees
    virtual Vec2 Velocity(BodyId id) const = 0;
    virtual float Mass(BodyId id) const = 0;

    virtual void Step(float seconds) = 0;
    // Dynamic bodies alive: the engine steps the world only while there is one.
    virtual std::size_t DynamicBodyCount() const = 0;
    // Steps taken since the world was made.
    virtual std::uint64_t StepCount() const = 0;
};

// The deterministic world of tests and the headless runner: bodies fall
// under gravity and rest on the static boxes (pushed out of them, losing
// the speed into them); bodies do not collide with each other. Enough for
// the rules that use physics, which care about steps, impulses and masses.
class HeadlessPhysicsWorld final : public IPhysicsWorld {
public:
    Vec2 gravity{0, -9.81f};

    BodyId CreateBody(const BodyDef& def) override;
    BodyId CreateStaticBox(Vec2 centre, Vec2 halfExtents) override;
    void DestroyBody(BodyId id) override;
    bool Exists(BodyId id) const override { return bodies_.count(id.value) > 0; }
    void ApplyImpulse(BodyId id, Vec2 impulse) override;
    Vec2 Position(BodyId id) const override;
    float Angle(BodyId id) const override;
    Vec2 Velocity(BodyId id) const override;
    float Mass(BodyId id) const override;
    void Step(float seconds) override;
    std::size_t DynamicBodyCount() const override { return dynamicCount_; }
    std::uint64_t StepCount() const override { return steps_; }

private:
    struct Body {
        bool dynamic = true;
        Vec2 position{};
        Vec2 velocity{};
        Vec2 halfExtents{};  // static boxes
        float angle = 0;
        float radius = 0;
        float mass = 0;
    };
    const Body* Find(BodyId id) const;
    std::map<std::uint32_t, Body> bodies_;  // ordered: steps are repeatable
    std::uint32_t nextId_ = 1;
    std::size_t dynamicCount_ = 0;
    std::uint64_t steps_ = 0;
};

}  // namespace sotka
