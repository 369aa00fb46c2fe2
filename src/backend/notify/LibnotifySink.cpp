/*
 * Shows a notification on the desktop and reports whether that worked. The first Show() connects
 * to libnotify and settles the state for good; later calls go straight to building, showing and
 * releasing one notification, or return false at once.
 */
#include "backend/notify/LibnotifySink.h"

#include <libnotify/notify.h>

namespace sotka {

namespace {

// The game's icon names, as the desktop's icon theme knows them.
std::string ThemeIcon(const std::string& name) {
    if (name.empty()) return {};
    return name == "tomato" ? "applications-games" : name;
}

}  // namespace

LibnotifySink::LibnotifySink(std::string appName) : appName_(std::move(appName)) {}

LibnotifySink::~LibnotifySink() {
    // Ready is the one state that still holds a successful notify_init(); the failed server check
    // undoes its own.
    if (state_ == State::Ready) notify_uninit();
}

bool LibnotifySink::Show(const Notification& n) {
    if (state_ == State::Unknown) {
        // Set before the attempt, so a failure on either step below leaves it standing and no
        // later call tries again.
        state_ = State::Unavailable;
        if (notify_init(appName_.c_str())) {
            char *name = nullptr, *vendor = nullptr, *version = nullptr, *specVersion = nullptr;
            // Asks the session bus whether any notification service runs.
            if (notify_get_server_info(&name, &vendor, &version, &specVersion)) {
                state_ = State::Ready;
                g_free(name);
                g_free(vendor);
                g_free(version);
                g_free(specVersion);
            } else {
                notify_uninit();
            }
        }
    }
    if (state_ != State::Ready) return false;
    const std::string icon = ThemeIcon(n.largeIcon);
    NotifyNotification* shown =
        notify_notification_new(n.title.c_str(), n.body.c_str(), icon.empty() ? nullptr : icon.c_str());
    if (!shown) return false;
    GError* error = nullptr;
    const bool ok = notify_notification_show(shown, &error);
    if (error) g_error_free(error);
    g_object_unref(G_OBJECT(shown));
    return ok;
}

}  // namespace sotka
