// Both physics worlds keep the same contract: bodies fall onto static boxes
// and rest there, impulses change speed by impulse over mass, a body has
// the mass asked for, and a destroyed body is harmless.

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "backend/physics/Box2DPhysics.h"
#include "platform/Physics.h"

namespace sotka {
namespace {

// Pairs a readable test name with a factory rather than a finished world, so that no state passes
// from one test to the next.
struct WorldKind {
    const char* name;
    std::function<std::unique_ptr<IPhysicsWorld>()> make;
};

class PhysicsWorldTest : public ::testing::TestWithParam<WorldKind> {
protected:
    std::unique_ptr<IPhysicsWorld> world = GetParam().make();
    void Run(float seconds) {
        // Rounding matters: 0.3f / 0.02f may land just under 15, and plain truncation would then
        // lose a step. Run(0.3f) makes 15 steps and Run(4) makes 200.
        for (int i = 0; i < static_cast<int>(std::lround(seconds / 0.02f)); ++i) world->Step(0.02f);
    }
};

TEST_P(PhysicsWorldTest, ABodyFallsOntoAStaticBoxAndRestsThere) {
    // The arguments are centre and half size: -0.5 + 0.5 puts the top at 0.
    world->CreateStaticBox({0, -0.5f}, {5, 0.5f});  // top at y = 0
    const BodyId body = world->CreateBody({{0.2f, 3}, 0, 0.25f, 1});
    Run(0.3f);
    EXPECT_LT(world->Velocity(body).y, -1.0f);  // falling
    Run(4);
    // The body has radius 0.25, so its centre comes to rest that far above the box.
    EXPECT_NEAR(world->Position(body).y, 0.25f, 0.03f);
    EXPECT_NEAR(world->Velocity(body).y, 0.0f, 0.05f);
    EXPECT_EQ(world->StepCount(), 215u);
}

TEST_P(PhysicsWorldTest, AnImpulseChangesTheSpeedByImpulseOverMass) {
    const BodyId body = world->CreateBody({{0, 0}, 0, 0.3f, 2});
    EXPECT_NEAR(world->Mass(body), 2.0f, 1e-3f);
    world->ApplyImpulse(body, {4, 6});
    // The speed is read before any step, so gravity has not changed it yet: (4, 6) / 2 = (2, 3).
    EXPECT_NEAR(world->Velocity(body).x, 2.0f, 1e-4f);
    EXPECT_NEAR(world->Velocity(body).y, 3.0f, 1e-4f);
    world->Step(0.02f);
    EXPECT_GT(world->Position(body).x, 0.0f);
    // Gravity works during this step as well, but the upward speed of 3 outweighs it, so the body
    // still rises.
    EXPECT_GT(world->Position(body).y, 0.0f);
}

// A stale id must stay harmless: destroying it twice or pushing it does nothing, and reading it
// gives zeros. Its neighbour and the static box stay as they were.
TEST_P(PhysicsWorldTest, ADestroyedBodyIsGoneAndCallsOnItAreIgnored) {
    const BodyId ground = world->CreateStaticBox({0, -1}, {1, 1});
    const BodyId a = world->CreateBody({{0, 5}, 30, 0.3f, 1});
    const BodyId b = world->CreateBody({{1, 5}, 0, 0.3f, 1});
    EXPECT_EQ(world->DynamicBodyCount(), 2u);  // the box is not counted
    EXPECT_NEAR(world->Angle(a), 30.0f, 1e-4f);
    world->DestroyBody(a);
    world->DestroyBody(a);
    EXPECT_EQ(world->DynamicBodyCount(), 1u);
    EXPECT_FALSE(world->Exists(a));
    EXPECT_TRUE(world->Exists(b));
    EXPECT_TRUE(world->Exists(ground));
    world->ApplyImpulse(a, {1, 1});
    EXPECT_EQ(world->Mass(a), 0.0f);
    EXPECT_EQ(world->Position(a), (Vec2{0, 0}));
    const BodyId c = world->CreateBody({});
    EXPECT_NE(c, a);  // ids are not reused
    // A default BodyId belongs to no body, and destroying it must leave the world able to step.
    world->DestroyBody(BodyId{});
    world->Step(0.02f);
}

// Each test above runs once per world; the last argument puts the world's name into the test's
// name.
INSTANTIATE_TEST_SUITE_P(Worlds, PhysicsWorldTest,
                         ::testing::Values(WorldKind{"Headless",
                                                     [] { return std::make_unique<HeadlessPhysicsWorld>(); }},
                                           WorldKind{"Box2D", [] { return MakeBox2DPhysicsWorld(); }}),
                         [](const ::testing::TestParamInfo<WorldKind>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace sotka
