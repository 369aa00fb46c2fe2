/*
 * Runs, links and ends coroutines. Awaiting a child gives it the parent's scheduler and resumes it
 * by a plain call; if it finishes within that call the parent just goes on, otherwise FinalAwaiter
 * later puts the parent in the ready queue. The timed, frame, physics and condition waits find the
 * scheduler through the promise, so it must be set before a routine first runs.
 */
#include "platform/Routine.h"

#include <cassert>
#include <cstdio>
#include <exception>

#include "platform/Scheduler.h"

namespace sotka {

void Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
    promise_type& p = h.promise();
    *p.done = true;
    // While runningInline is set, Awaiter::await_suspend answers false and the parent goes on by
    // itself; queuing it as well would resume it twice.
    if (p.parent && !p.runningInline && p.scheduler) p.scheduler->AddReady(p.parent);
}

void Routine::promise_type::unhandled_exception() noexcept {
    // The game's code does not throw across a routine; an exception here is a
    // programmer mistake and stopping beats running on with a broken chain.
    try {
        throw;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "exception escaped a routine: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "exception escaped a routine\n");
    }
    std::terminate();
}

Routine::promise_type::~promise_type() {
    // A waiting frame that dies must leave the scheduler's lists, or its dangling handle would be
    // resumed. A routine that never started has no scheduler.
    if (scheduler) scheduler->Forget(Handle::from_promise(*this));
}

void Routine::Reset() {
    if (handle_) {
        handle_.destroy();
        handle_ = {};
    }
}

void Routine::Start(Scheduler& scheduler) {
    if (!handle_ || handle_.done()) return;
    handle_.promise().scheduler = &scheduler;
    scheduler.Resume(handle_);
}

bool Routine::Awaiter::await_suspend(Handle parent) noexcept {
    promise_type& c = child.promise();
    // Set before the resume, since the child may wait or await at once.
    c.scheduler = parent.promise().scheduler;
    c.parent = parent;
    c.runningInline = true;
    child.resume();
    c.runningInline = false;
    // A child that finished inline lets the parent go on without suspending.
    return !child.done();
}

static Scheduler& SchedulerOf(Routine::Handle h) {
    assert(h.promise().scheduler && "a routine waits before it was started");
    return *h.promise().scheduler;
}

void WaitSeconds::await_suspend(Routine::Handle h) const { SchedulerOf(h).AddTimed(h, seconds); }
void NextFrame::await_suspend(Routine::Handle h) const { SchedulerOf(h).AddNextFrame(h); }
void EndOfFrame::await_suspend(Routine::Handle h) const { SchedulerOf(h).AddEndOfFrame(h); }
void PhysicsStep::await_suspend(Routine::Handle h) const { SchedulerOf(h).AddPhysics(h); }
void WaitUntil::await_suspend(Routine::Handle h) { SchedulerOf(h).AddCondition(h, std::move(condition)); }

}  // namespace sotka
