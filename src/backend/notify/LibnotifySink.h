#pragma once
// Desktop notifications through libnotify (the freedesktop notification
// service on the session bus). Whether a service answers is asked once, on
// the first notification, so a desktop without one costs a single look.

#include <string>

#include "platform/Log.h"
#include "platform/Notifications.h"

namespace sotka {

class LibnotifySink final : public INotificationSink {
public:
    explicit LibnotifySink(std::string appName = "Sotka");
    ~LibnotifySink() override;
    LibnotifySink(const LibnotifySink&) = delete;
    LibnotifySink& operator=(const LibnotifySink&) = delete;

    bool Show(const Notification& notification) override;

private:
    enum class State { Unknown, Ready, Unavailable };
    State state_ = State::Unknown;
    std::string appName_;
};

}  // namespace sotka
