/*
 * Holds suspended routines in one list per kind of wait and resumes them when their point in the
 * frame comes. Each entry records the frame and a rising order number at which the wait began,
 * which decide whether and when a pass may take it. Entries are removed before their routine is
 * resumed, because resumed code may change any list; Resume then drains ready_, where finished
 * children put their parents.
 */
#include "platform/Scheduler.h"

#include <algorithm>

namespace sotka {

void Scheduler::AddTimed(Routine::Handle h, double seconds) {
    // At time 10, a wait of 1.5 wakes at 11.5 and a wait of -2 at 10.
    timed_.push_back({h, time_ + (seconds > 0 ? seconds : 0.0), frame_, order_++, {}});
}
void Scheduler::AddNextFrame(Routine::Handle h) { nextFrame_.push_back({h, 0, frame_, order_++, {}}); }
void Scheduler::AddEndOfFrame(Routine::Handle h) { endOfFrame_.push_back({h, 0, frame_, order_++, {}}); }
void Scheduler::AddPhysics(Routine::Handle h) { physics_.push_back({h, 0, frame_, order_++, {}}); }
void Scheduler::AddCondition(Routine::Handle h, std::function<bool()> condition) {
    conditions_.push_back({h, 0, frame_, order_++, std::move(condition)});
}
void Scheduler::AddReady(Routine::Handle h) { ready_.push_back(h); }

void Scheduler::Forget(Routine::Handle h) {
    // Every list that stores handles must be searched here, or a destroyed frame could be resumed.
    auto same = [h](const Entry& e) { return e.handle == h; };
    std::erase_if(timed_, same);
    std::erase_if(nextFrame_, same);
    std::erase_if(endOfFrame_, same);
    std::erase_if(physics_, same);
    std::erase_if(conditions_, same);
    std::erase(ready_, h);
}

void Scheduler::Resume(Routine::Handle h) {
    h.resume();
    DrainReady();
}

void Scheduler::DrainReady() {
    while (!ready_.empty()) {
        Routine::Handle h = ready_.front();
        ready_.pop_front();
        h.resume();
    }
}

void Scheduler::ResumeDue(std::vector<Entry>& list, std::uint64_t orderLimit,
                          const std::function<bool(const Entry&)>& due) {
    // The search restarts after each resume, since the routine may have invalidated the iterator.
    // The limit stops one that waits again from running twice in a pass: with limit 7, its new
    // entry has order 7 or more.
    for (;;) {
        auto it =
            std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.order < orderLimit && due(e); });
        if (it == list.end()) return;
        Routine::Handle h = it->handle;
        list.erase(it);
        Resume(h);
    }
}

void Scheduler::ResumeFrameWaiters() {
    const std::uint64_t limit = order_;
    ResumeDue(nextFrame_, limit, [&](const Entry& e) { return e.frame < frame_; });
    // Timed waits that are due, earliest wake first, then in wait order.
    for (;;) {
        auto best = timed_.end();
        for (auto it = timed_.begin(); it != timed_.end(); ++it) {
            // A wait begun in this frame is passed over even when due, so a zero wait ends in the
            // next frame.
            if (it->frame >= frame_ || it->wake > time_) continue;
            // Wakes 3.0 (order 5), 2.5 (order 9) and 2.5 (order 6) resume as orders 6, 9, 5.
            if (best == timed_.end() || it->wake < best->wake || (it->wake == best->wake && it->order < best->order))
                best = it;
        }
        if (best == timed_.end()) break;
        Routine::Handle h = best->handle;
        timed_.erase(best);
        Resume(h);
    }
    ResumeDue(conditions_, limit, [&](const Entry& e) { return e.frame < frame_ && e.condition(); });
}

void Scheduler::ResumeEndOfFrame() {
    ResumeDue(endOfFrame_, order_, [](const Entry&) { return true; });
}

void Scheduler::ResumePhysics() {
    ResumeDue(physics_, order_, [](const Entry&) { return true; });
}

std::optional<double> Scheduler::NextWakeTime() const {
    // Only timed waits count, so an empty result does not mean that nothing is waiting.
    if (timed_.empty()) return std::nullopt;
    double best = timed_.front().wake;
    for (const auto& t : timed_) best = std::min(best, t.wake);
    return best;
}

bool Scheduler::Idle() const {
    return timed_.empty() && nextFrame_.empty() && endOfFrame_.empty() && physics_.empty() && conditions_.empty() &&
           ready_.empty();
}

std::size_t Scheduler::WaitingCount() const {
    return timed_.size() + nextFrame_.size() + endOfFrame_.size() + physics_.size() + conditions_.size();
}

}  // namespace sotka
