/*
 * Chooses how far each engine step moves virtual time, from the scheduler's next timed wake-up and
 * whether anything waits for a frame, and repeats such steps until a condition, an end time or
 * maxFrames stops them.
 */
#include "backend/headless/VirtualLoop.h"

#include <algorithm>

namespace sotka {

void VirtualLoop::StepOnce() {
    Scheduler& s = engine_.scheduler();
    const double now = engine_.Time();
    const auto wake = s.NextWakeTime();
    const bool framed = s.HasFrameWaiters() || s.HasEndOfFrameWaiters() || s.HasPhysicsWaiters();
    double target = now + frameLength;
    // An overdue wake-up counts as now, so the target never lies in the past. With a wake-up 0.1 s
    // ahead, the step is 1/60 s if something waits for a frame, else the full 0.1 s.
    if (wake) target = framed ? std::min(target, std::max(*wake, now)) : std::max(*wake, now);
    engine_.StepTo(target);
}

bool VirtualLoop::RunUntil(const std::function<bool()>& done) {
    for (long i = 0; i < maxFrames; ++i) {
        // Tested before stepping, so a condition that already holds costs no frame.
        if (done()) return true;
        if (engine_.scheduler().Idle()) {
            // Nothing is waiting: one more frame lets updates run, then give up.
            engine_.Step(frameLength);
            return done();
        }
        StepOnce();
    }
    return done();
}

void VirtualLoop::RunFor(double seconds) {
    const double end = engine_.Time() + std::max(0.0, seconds);
    for (long i = 0; i < maxFrames && engine_.Time() < end; ++i) {
        const auto wake = engine_.scheduler().NextWakeTime();
        double target = std::min(end, engine_.Time() + frameLength);
        // Overdue wake-ups are skipped here, since aiming at one would keep time from advancing.
        if (wake && *wake > engine_.Time()) target = std::min(target, *wake);
        engine_.StepTo(target);
    }
}

bool VirtualLoop::RunUntilIdle() {
    // False only when maxFrames runs out with routines still waiting.
    return RunUntil([this] { return engine_.scheduler().Idle(); });
}

}  // namespace sotka
