#pragma once
// Opening a web link in the player's browser.
//
// Only https links are ever opened: a link comes from a setting that a
// player or another program may have changed, and a "file:" or
// "javascript:" link, or one that starts with "-" and reads as an option
// of the opener, must not reach it. The opener runs a program with the link
// as one argument of its own, never through a shell, so no character of the
// link can change what runs.

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "platform/Log.h"

namespace sotka {

// "https://" followed by a host, with no blank, control or non-ASCII
// character anywhere (a browser would read those differently from us).
bool IsOpenableLink(std::string_view link);

class IBrowserOpener {
public:
    virtual ~IBrowserOpener() = default;
    // True when the link was handed to the browser. A link that is not
    // openable is refused (false) without anything run.
    virtual bool OpenLink(const std::string& link) = 0;
};

// Tests and the headless runner: records the links, opens nothing.
class RecordingBrowserOpener final : public IBrowserOpener {
public:
    bool OpenLink(const std::string& link) override {
        if (!IsOpenableLink(link)) return false;
        opened.push_back(link);
        return true;
    }
    std::vector<std::string> opened;
};

// The desktop: runs `program link` (xdg-open by default) as a child
// process found on PATH, with its input from /dev/null, and does not wait
// for it; finished children are collected on later calls and at the end.
class SpawnBrowserOpener final : public IBrowserOpener {
public:
    explicit SpawnBrowserOpener(ILog& log, std::string program = "xdg-open")
        : log_(log), program_(std::move(program)) {}
    ~SpawnBrowserOpener() override;
    bool OpenLink(const std::string& link) override;
    // Collects finished children; with `wait`, waits for all of them.
    // Answers how many are still running.
    std::size_t Reap(bool wait);

private:
    ILog& log_;
    std::string program_;
    std::vector<pid_t> children_;
};

}  // namespace sotka
