#pragma once
// Who waits for which farm, and what is known of each farm's key and stamp.
//
// A parked poll registers a Waiter before it first looks at the farm, so a
// change stored after that look always finds it. Waking posts onto the
// waiter's own strand: it bumps `wakes` and expires the timer, so a wake that
// arrives while the poll is busy reading is seen by the `wakes` check and one
// that arrives while it sleeps ends the sleep.
//
// The cache of (password hash, stamp) per farm lets a poll be answered
// without the database. Any change only invalidates an entry and gives it a
// new generation; an entry is filled only from a read that started at its
// current generation, so a read that raced a change never stores the old
// stamp. An entry lives as long as its farm is watched; ChangedAll drops the
// idle ones.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include <boost/asio/steady_timer.hpp>

#include "Store.h"

namespace farmd {

class FarmWatch {
public:
    struct Waiter {
        explicit Waiter(boost::asio::any_io_executor ex) : timer(ex) {}
        boost::asio::steady_timer timer;
        std::uint64_t wakes = 0;  // touched only on the timer's strand
    };

    // Keeps a waiter registered for its lifetime.
    class Parking {
    public:
        Parking(FarmWatch& watch, std::int32_t farmId, std::shared_ptr<Waiter> waiter);
        ~Parking();
        Parking(const Parking&) = delete;
        Parking& operator=(const Parking&) = delete;

    private:
        FarmWatch& watch_;
        std::int32_t farmId_;
        std::shared_ptr<Waiter> waiter_;
    };

    std::uint64_t Generation(std::int32_t farmId);
    void Fill(std::int32_t farmId, std::uint64_t generation, const FarmKey& key);
    std::optional<FarmKey> Cached(std::int32_t farmId);

    // The farm changed (or went away): forget what is known and wake its
    // waiters. Safe from any thread.
    void Changed(std::int32_t farmId);
    // Anything may have changed: forget everything, wake everyone.
    void ChangedAll();

    std::size_t ParkedCount();

private:
    struct Entry {
        std::uint64_t generation = 0;
        std::optional<FarmKey> key;
        std::vector<std::shared_ptr<Waiter>> waiters;
    };
    static void Wake(const std::shared_ptr<Waiter>& w);
    Entry& At(std::int32_t farmId);  // with m_ held

    std::mutex m_;
    std::unordered_map<std::int32_t, Entry> entries_;
    // Generations only ever grow, so a number read before a change can never
    // match one given out after it.
    std::uint64_t counter_ = 0;
    std::uint64_t floor_ = 0;
};

}  // namespace farmd
