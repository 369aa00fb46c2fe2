#pragma once
// Routines: work that spans frames, written as straight-line C++20
// coroutines and resumed by the frame loop's scheduler.
//
// Contract:
// - A Routine is move-only and owns its coroutine frame; destroying it
//   destroys the frame (and every routine it is waiting on) and removes it
//   from the scheduler, so a routine is never resumed after its owner died.
// - Creating a routine runs nothing. It starts when a component starts it
//   (Component::StartRoutine) or when another routine awaits it.
// - `co_await child` runs the child at once until its first wait and resumes
//   the parent right after the child has finished. Children are resumed
//   eagerly rather than by symmetric transfer, and a finished child hands its
//   parent to the scheduler's ready queue, so long chains of awaits do not
//   grow the stack in unoptimised or sanitizer builds.
// - Take coroutine parameters by value: a reference to a temporary dangles
//   across the first wait.

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

namespace sotka {

class Scheduler;

class [[nodiscard]] Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        void await_suspend(Handle h) noexcept;
        void await_resume() const noexcept {}
    };

    struct promise_type {
        Scheduler* scheduler = nullptr;
        Handle parent{};
        // True while the parent's await_suspend is running this routine
        // inline; then the parent sees the end itself.
        bool runningInline = false;
        // Shared with RoutineRef so that others can see the end.
        std::shared_ptr<bool> done = std::make_shared<bool>(false);

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        [[noreturn]] void unhandled_exception() noexcept;
        ~promise_type();
    };

    Routine() = default;
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    bool Valid() const { return static_cast<bool>(handle_); }
    bool Done() const { return !handle_ || handle_.done(); }
    // Starts a routine that has not run yet: it runs until its first wait.
    void Start(Scheduler& scheduler);
    std::shared_ptr<bool> DoneFlag() const { return handle_ ? handle_.promise().done : nullptr; }

    struct Awaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        bool await_suspend(Handle parent) noexcept;
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() & noexcept { return Awaiter{handle_}; }
    Awaiter operator co_await() && noexcept { return Awaiter{handle_}; }

private:
    explicit Routine(Handle h) : handle_(h) {}
    void Reset();
    Handle handle_{};
};

// Awaitables. Each needs the scheduler of the awaiting routine, which it finds
// in the routine's promise.

// Resumes at the first frame whose time has reached now + seconds; a wait
// of zero or less ends at the next frame.
struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

// Resumes in the next frame, after that frame's updates.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

// Resumes at the end of the current frame, after drawing.
struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

// Resumes after the next physics step.
struct PhysicsStep {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

// Resumes at the first frame (after updates) in which the condition holds;
// checked once per frame, not at once.
struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

// A weak view of a started routine: lets others wait for its end.
class RoutineRef {
public:
    RoutineRef() = default;
    explicit RoutineRef(std::shared_ptr<bool> done) : done_(std::move(done)) {}
    // True when the routine has finished or was destroyed with its owner.
    bool Done() const { return !done_ || *done_ || done_.use_count() == 1; }

private:
    std::shared_ptr<bool> done_;
};

// Waits until a started routine has finished (or its owner has gone).
inline WaitUntil WaitFor(RoutineRef ref) {
    return WaitUntil{[ref] { return ref.Done(); }};
}

}  // namespace sotka
