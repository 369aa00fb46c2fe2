#pragma once
// Local notifications: a scheduler that keeps the notifications planned for
// later and hands each to the desktop's notification service when its time
// has come, while the game runs. A notification with the reschedule flag is
// planned again for the same time of the next day once it has been shown.
//
// The delivery itself is an INotificationSink (libnotify on the desktop, a
// recording sink headless). Where no notification service answers, the
// scheduler writes one warning for the run and stays silent afterwards;
// notifications keep being planned and rescheduled as if shown.
//
// Main thread only. The sink and the log must outlive the scheduler.

#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Log.h"

namespace sotka {

struct NotificationChannel {
    std::string id;
    std::string name;
    std::string description;
};

struct Notification {
    std::optional<int> id;
    std::string title;
    std::string body;
    std::optional<TimePoint> deliveryTime;  // none: at the next due check
    std::string largeIcon;
};

struct PendingNotification {
    Notification notification;
    bool reschedule = false;
};

class INotificationSink {
public:
    virtual ~INotificationSink() = default;
    // Shows the notification now; false when no notification service could
    // take it.
    virtual bool Show(const Notification& notification) = 0;
};

// Keeps what it was asked to show; `available` false plays a desktop
// without a notification service.
class RecordingNotificationSink final : public INotificationSink {
public:
    bool Show(const Notification& notification) override {
        shown.push_back(notification);
        return available;
    }
    std::vector<Notification> shown;
    bool available = true;
};

class NotificationScheduler {
public:
    NotificationScheduler(INotificationSink& sink, ILog& log) : sink_(sink), log_(log) {}

    void Initialize(std::vector<NotificationChannel> channels);
    bool IsInitialized() const { return initialized_; }
    const std::vector<NotificationChannel>& Channels() const { return channels_; }

    // Forgets what was shown; the desktop service keeps no list of ours to
    // take back.
    void DismissAllDisplayedNotifications() { shownCount_ = 0; }
    void CancelNotification(int id);
    // A new, empty notification; nothing before Initialize.
    std::optional<Notification> CreateNotification() const;
    // Plans `notification`, replacing a planned one with the same id; the
    // answer stays valid until the next Schedule, Cancel or due check.
    PendingNotification* ScheduleNotification(Notification notification);

    // Shows every planned notification whose time is not after `now`;
    // rescheduled ones move on by whole days past `now`, the others are
    // dropped. Answers how many were due.
    int CheckDue(TimePoint now);

    const std::vector<PendingNotification>& Pending() const { return pending_; }
    int ShownCount() const { return shownCount_; }

private:
    INotificationSink& sink_;
    ILog& log_;
    bool initialized_ = false;
    bool warnedUnavailable_ = false;
    int shownCount_ = 0;
    std::vector<NotificationChannel> channels_;
    std::vector<PendingNotification> pending_;
};

// The same local time of day, `days` days later (across a clock change the
// local time stays, not the length).
TimePoint AddLocalDays(TimePoint t, int days);

}  // namespace sotka
