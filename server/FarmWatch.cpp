/*
 * Keeps, per farm and under one mutex, a generation number, a cached key and the waiters to wake.
 * A reader takes the farm's generation, reads the farm, then offers the result to Fill, which
 * keeps it only if that generation still stands. Changed and ChangedAll draw new numbers from one
 * shared counter, drop the key and post a wake to each registered waiter.
 */
#include "FarmWatch.h"

#include <algorithm>

#include <boost/asio/post.hpp>

namespace farmd {

FarmWatch::Parking::Parking(FarmWatch& watch, std::int32_t farmId, std::shared_ptr<Waiter> waiter)
    : watch_(watch), farmId_(farmId), waiter_(std::move(waiter)) {
    std::lock_guard lock(watch_.m_);
    watch_.At(farmId_).waiters.push_back(waiter_);
}

// Waiter order has no meaning, so the last one fills the gap. The entry stays behind with its key,
// which later polls can still use.
FarmWatch::Parking::~Parking() {
    std::lock_guard lock(watch_.m_);
    const auto it = watch_.entries_.find(farmId_);
    if (it == watch_.entries_.end()) return;
    auto& ws = it->second.waiters;
    const auto w = std::find(ws.begin(), ws.end(), waiter_);
    if (w != ws.end()) {
        *w = std::move(ws.back());
        ws.pop_back();
    }
}

FarmWatch::Entry& FarmWatch::At(std::int32_t farmId) {
    const auto [it, added] = entries_.try_emplace(farmId);
    // Starts at the number Generation reports for an absent farm, so the first Fill matches: with
    // floor_ at 7, Generation gives 7 and the new entry gets 7.
    if (added) it->second.generation = floor_;
    return it->second;
}

std::uint64_t FarmWatch::Generation(std::int32_t farmId) {
    // No entry is made here: any id can be asked for, and a farm that has
    // none has had no change since the floor was last raised.
    std::lock_guard lock(m_);
    const auto it = entries_.find(farmId);
    return it == entries_.end() ? floor_ : it->second.generation;
}

void FarmWatch::Fill(std::int32_t farmId, std::uint64_t generation, const FarmKey& key) {
    std::lock_guard lock(m_);
    auto& e = At(farmId);
    // If a read began at generation 3 and Changed has since made it 4, its key is dropped here.
    if (e.generation == generation) e.key = key;
}

std::optional<FarmKey> FarmWatch::Cached(std::int32_t farmId) {
    std::lock_guard lock(m_);
    const auto it = entries_.find(farmId);
    if (it == entries_.end()) return std::nullopt;
    return it->second.key;
}

void FarmWatch::Changed(std::int32_t farmId) {
    std::lock_guard lock(m_);
    auto& e = At(farmId);
    e.generation = ++counter_;
    e.key.reset();
    for (const auto& w : e.waiters) Wake(w);
}

void FarmWatch::ChangedAll() {
    std::lock_guard lock(m_);
    // Entries without waiters go; a farm seen again starts at the new floor,
    // above every generation handed out before.
    floor_ = ++counter_;
    for (auto it = entries_.begin(); it != entries_.end();) {
        it->second.key.reset();
        it->second.generation = floor_;
        for (const auto& w : it->second.waiters) Wake(w);
        if (it->second.waiters.empty())
            it = entries_.erase(it);
        else
            ++it;
    }
}

std::size_t FarmWatch::ParkedCount() {
    std::lock_guard lock(m_);
    std::size_t n = 0;
    for (const auto& [id, e] : entries_) n += e.waiters.size();
    return n;
}

// Callers hold m_; post never runs the handler inline, so no waiter code runs under the lock. The
// captured pointer keeps the waiter alive even if its Parking is gone by then.
void FarmWatch::Wake(const std::shared_ptr<Waiter>& w) {
    boost::asio::post(w->timer.get_executor(), [w] {
        ++w->wakes;
        w->timer.expires_at(boost::asio::steady_timer::time_point::min());
    });
}

}  // namespace farmd
