/*
 * Runs coroutine routines on a headless engine and checks at which point of which frame each kind
 * of wait resumes. The owner component starts the routines, and time moves only when a test calls
 * Step or lets the virtual loop do it. Routines report through logs and flags passed by reference,
 * so those locals must outlive the routine that writes to them.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "backend/headless/VirtualLoop.h"
#include "platform/Scene.h"

namespace sotka {
namespace {

struct Recorder : Component {
    std::vector<std::string>* events = nullptr;
    void Awake() override {}
};

// The name is taken by value so that the coroutine frame owns a copy across the wait; the log and
// the engine are only referenced.
Routine Record(std::vector<std::string>& log, std::string name, Engine& e, double wait) {
    log.push_back(name + " start@" + std::to_string(e.Time()));
    co_await WaitSeconds{wait};
    log.push_back(name + " end@" + std::to_string(e.Time()));
}

Routine Parent(std::vector<std::string>& log, Engine& e) {
    log.push_back("parent start");
    co_await Record(log, "child1", e, 0.5);
    // Not started until child1 has ended, so the waits add up: 0.5 + 0.25 puts the parent's end at
    // 0.75.
    co_await Record(log, "child2", e, 0.25);
    log.push_back("parent end@" + std::to_string(e.Time()));
}

class RoutineTest : public ::testing::Test {
protected:
    // Declared first because members are built in order, and both the loop and the owner need a
    // living engine.
    Engine engine;
    VirtualLoop loop{engine};
    Recorder& owner = engine.activeScene()->CreateObject("owner").AddComponent<Recorder>();
};

TEST_F(RoutineTest, AwaitedChildrenRunToTheirEndInOrderOnTheVirtualClock) {
    std::vector<std::string> log;
    RoutineRef ref = owner.StartRoutine(Parent(log, engine));
    // Started at once, up to the first wait.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(loop.RunUntil([&] { return ref.Done(); }));
    EXPECT_EQ(log, (std::vector<std::string>{"parent start", "child1 start@0.000000", "child1 end@0.500000",
                                             "child2 start@0.500000", "child2 end@0.750000", "parent end@0.750000"}));
}

TEST_F(RoutineTest, ZeroWaitEndsAtTheNextFrameNotTheSameOne) {
    int stage = 0;
    // State comes in as a parameter because the coroutine frame keeps parameters, while captures
    // stay in the lambda object.
    auto r = [](int& s) -> Routine {
        s = 1;
        co_await WaitSeconds{0};
        s = 2;
        // A negative wait acts like zero: it still gives up one frame, and a Step of 0 is enough
        // to end it.
        co_await WaitSeconds{-1};
        s = 3;
    };
    owner.StartRoutine(r(stage));
    EXPECT_EQ(stage, 1);
    engine.Step(0);
    EXPECT_EQ(stage, 2);
    engine.Step(0);
    EXPECT_EQ(stage, 3);
}

TEST_F(RoutineTest, FrameEndOfFrameAndPhysicsWaits) {
    std::vector<std::string> order;
    auto frame = [](std::vector<std::string>& o) -> Routine {
        co_await NextFrame{};
        o.push_back("frame");
    };
    auto end = [](std::vector<std::string>& o) -> Routine {
        co_await EndOfFrame{};
        o.push_back("end");
    };
    auto physics = [](std::vector<std::string>& o) -> Routine {
        co_await PhysicsStep{};
        o.push_back("physics");
    };
    // Started in a different order from the one expected below, so the result reflects the phases
    // of a frame and not the order of starting.
    owner.StartRoutine(end(order));
    owner.StartRoutine(frame(order));
    owner.StartRoutine(physics(order));
    engine.onDraw = [&] { order.push_back("draw"); };
    engine.Step(0.001);  // shorter than a physics step: no physics yet
    EXPECT_EQ(order, (std::vector<std::string>{"frame", "draw", "end"}));
    // Together with the earlier 0.001 this passes one full physics step. The end-of-frame routine
    // has already finished, so the draw is the last entry; where physics falls before it is left
    // open.
    engine.Step(engine.fixedDeltaTime);
    EXPECT_EQ(order.back(), "draw");
    EXPECT_NE(std::find(order.begin(), order.end(), "physics"), order.end());
}

TEST_F(RoutineTest, DestroyingTheOwnerEndsItsRoutinesAndTheirChildren) {
    bool childResumed = false;
    bool parentResumed = false;
    auto child = [](bool& resumed) -> Routine {
        co_await WaitSeconds{1};
        resumed = true;
    };
    // This one does capture, so the closures "parent" and "child" must stay alive until the
    // coroutine has used them.
    auto parent = [&](bool& resumed) -> Routine {
        co_await child(childResumed);
        resumed = true;
    };
    RoutineRef ref = owner.StartRoutine(parent(parentResumed));
    engine.Destroy(owner.gameObject());
    engine.Step(0.1);  // destruction takes effect at the end of this frame
    EXPECT_TRUE(ref.Done());
    // The child's one-second wait must leave the scheduler too, not just the parent's; running 5
    // seconds more then proves that neither resumes late.
    EXPECT_EQ(engine.scheduler().WaitingCount(), 0u);
    loop.RunFor(5);
    EXPECT_FALSE(childResumed);
    EXPECT_FALSE(parentResumed);
}

TEST_F(RoutineTest, WaitForAnotherRoutineAndConditions) {
    bool done = false;
    auto slow = []() -> Routine { co_await WaitSeconds{2}; };
    RoutineRef slowRef = owner.StartRoutine(slow());
    auto waiter = [](RoutineRef r, bool& d) -> Routine {
        co_await WaitFor(r);
        d = true;
    };
    owner.StartRoutine(waiter(slowRef, done));
    // Stops just short of the 2-second wait; the next 0.2 brings the total to 2.1 and lets both
    // the slow routine and its waiter finish.
    loop.RunFor(1.9);
    EXPECT_FALSE(done);
    loop.RunFor(0.2);
    EXPECT_TRUE(done);
}

// Long chains of awaits must not grow the stack, in any build.
TEST_F(RoutineTest, HundredThousandStepLoopOfAwaitsDoesNotOverflow) {
    long count = 0;
    auto leaf = [](long& c, bool wait) -> Routine {
        ++c;
        if (wait) co_await WaitSeconds{0};
    };
    auto loopRoutine = [&](long& c) -> Routine {
        // Only every thousandth leaf suspends, 100 in all. The rest finish without waiting, so
        // long runs of awaits complete back to back, which is where nested resumes would pile up
        // on the stack.
        for (int i = 0; i < 100000; ++i) co_await leaf(c, i % 1000 == 0);
    };
    RoutineRef ref = owner.StartRoutine(loopRoutine(count));
    EXPECT_TRUE(loop.RunUntil([&] { return ref.Done(); }));
    EXPECT_EQ(count, 100000);
}

TEST_F(RoutineTest, VirtualLoopJumpsToTimedWakeUps) {
    auto walk = []() -> Routine {
        for (int i = 0; i < 469; ++i) co_await WaitSeconds{0.1};
    };
    RoutineRef ref = owner.StartRoutine(walk());
    EXPECT_TRUE(loop.RunUntil([&] { return ref.Done(); }));
    // 469 waits of 0.1 make 46.9, with a tolerance because 0.1 has no exact binary form. The frame
    // limit of 470 allows about one frame per wait, so the loop must jump straight to each
    // wake-up.
    EXPECT_NEAR(engine.Time(), 46.9, 1e-9);
    EXPECT_LE(engine.FrameCount(), 470u);
}

}  // namespace
}  // namespace sotka
