#pragma once
// Driving the frame loop on the virtual clock. A frame jumps straight to the
// next timed wake-up when nothing waits for a mere frame, so a 0.1 s-per-cell
// walk over the field costs no wall time and lands on exact times.

#include <functional>

#include "platform/Scene.h"

namespace sotka {

class VirtualLoop {
public:
    explicit VirtualLoop(Engine& engine) : engine_(engine) {}

    // Frames of at most this length run while routines wait for frames.
    double frameLength = 1.0 / 60.0;
    // A safety net against a routine that never ends.
    long maxFrames = 10'000'000;

    // One frame: to the next wake-up, or one frame length when something
    // waits for a frame (never past the next wake-up).
    void StepOnce();
    // Runs frames until `done` holds after a frame; false when the loop ran
    // out of pending work or frames first.
    bool RunUntil(const std::function<bool()>& done);
    // Runs frames for `seconds` of virtual time, ending exactly there.
    void RunFor(double seconds);
    // Runs frames until no routine waits any more.
    bool RunUntilIdle();

private:
    Engine& engine_;
};

}  // namespace sotka
