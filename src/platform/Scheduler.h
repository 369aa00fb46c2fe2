#pragma once
// The scheduler keeps the routines that wait and resumes them when the frame
// loop reaches their moment. It never owns a routine: owners destroy them,
// and a destroyed routine leaves the scheduler on its own.

#include <coroutine>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/Routine.h"

namespace sotka {

class Scheduler {
public:
    double Time() const { return time_; }
    std::uint64_t Frame() const { return frame_; }

    // Called by the frame loop.
    void BeginFrame(double time) {
        time_ = time;
        ++frame_;
    }
    void ResumeFrameWaiters();  // next-frame, due timed waits, conditions
    void ResumeEndOfFrame();
    void ResumePhysics();

    // The earliest timed wake-up, if any routine waits for one.
    std::optional<double> NextWakeTime() const;
    bool HasFrameWaiters() const { return !nextFrame_.empty() || !conditions_.empty(); }
    bool HasEndOfFrameWaiters() const { return !endOfFrame_.empty(); }
    bool HasPhysicsWaiters() const { return !physics_.empty(); }
    bool Idle() const;
    std::size_t WaitingCount() const;

    // Called by awaitables and by the routine machinery.
    void AddTimed(Routine::Handle h, double seconds);
    void AddNextFrame(Routine::Handle h);
    void AddEndOfFrame(Routine::Handle h);
    void AddPhysics(Routine::Handle h);
    void AddCondition(Routine::Handle h, std::function<bool()> condition);
    void AddReady(Routine::Handle h);
    void Forget(Routine::Handle h);
    // Resumes one routine and then everything it made ready.
    void Resume(Routine::Handle h);

private:
    // One list per kind of wait. An entry is resumed only while it is still
    // in its list, so a routine destroyed by an earlier resume in the same
    // pass is never touched.
    struct Entry {
        Routine::Handle handle;
        double wake = 0;          // timed waits
        std::uint64_t frame = 0;  // the frame in which the wait began
        std::uint64_t order = 0;  // global order of the waits
        std::function<bool()> condition;
    };
    void DrainReady();
    // Resumes, in wait order, the entries of `list` that began before
    // `orderLimit` and pass `due`; entries added meanwhile wait.
    void ResumeDue(std::vector<Entry>& list, std::uint64_t orderLimit, const std::function<bool(const Entry&)>& due);

    double time_ = 0.0;
    std::uint64_t frame_ = 0;
    std::uint64_t order_ = 0;
    std::vector<Entry> timed_;
    std::vector<Entry> nextFrame_;
    std::vector<Entry> endOfFrame_;
    std::vector<Entry> physics_;
    std::vector<Entry> conditions_;
    std::deque<Routine::Handle> ready_;
};

}  // namespace sotka
