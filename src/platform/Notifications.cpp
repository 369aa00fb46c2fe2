/*
 * Keeps planned notifications in one list and hands the due ones to the sink when a caller polls.
 * Scheduling adds an entry with its reschedule flag off; the caller turns it on through the
 * returned pointer. A due check rebuilds the list from the entries that stay.
 */
#include "platform/Notifications.h"

#include <algorithm>

namespace sotka {

TimePoint AddLocalDays(TimePoint t, int days) {
    LocalDateTime local = ToLocal(t);
    local.day += days;
    return FromLocal(local);
}

void NotificationScheduler::Initialize(std::vector<NotificationChannel> channels) {
    channels_ = std::move(channels);
    initialized_ = true;
}

void NotificationScheduler::CancelNotification(int id) {
    std::erase_if(pending_, [id](const PendingNotification& p) { return p.notification.id == id; });
}

std::optional<Notification> NotificationScheduler::CreateNotification() const {
    if (!initialized_) return std::nullopt;
    return Notification{};
}

PendingNotification* NotificationScheduler::ScheduleNotification(Notification notification) {
    // Without an id nothing is replaced, so two such notifications stand side by side.
    if (notification.id) CancelNotification(*notification.id);
    pending_.push_back({std::move(notification), false});
    return &pending_.back();
}

int NotificationScheduler::CheckDue(TimePoint now) {
    int due = 0;
    std::vector<PendingNotification> keep;
    for (PendingNotification& p : pending_) {
        Notification& n = p.notification;
        if (n.deliveryTime && *n.deliveryTime > now) {
            keep.push_back(std::move(p));
            continue;
        }
        ++due;
        if (sink_.Show(n)) {
            ++shownCount_;
        } else if (!warnedUnavailable_) {
            warnedUnavailable_ = true;
            log_.Warning("No desktop notification service answers; new-day notifications stay silent");
        }
        // Without a delivery time there is nothing to move on from, so the flag has no effect.
        if (!p.reschedule || !n.deliveryTime) continue;
        // A game left closed for days shows one notification, not one per
        // missed day.
        do {
            // Due Monday 9:00 and first checked Wednesday 10:00, it moves on to Thursday 9:00.
            n.deliveryTime = AddLocalDays(*n.deliveryTime, 1);
        } while (*n.deliveryTime <= now);
        keep.push_back(std::move(p));
    }
    pending_ = std::move(keep);
    return due;
}

}  // namespace sotka
