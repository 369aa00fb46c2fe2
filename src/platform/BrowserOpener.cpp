/*
 * Validates a link and hands it to a child process whose pid is kept for later collection.
 * OpenLink first sweeps finished children with Reap, then tests the link, then spawns. The pid
 * joins children_ only when the spawn succeeded, and the destructor makes one last sweep without
 * waiting.
 */
#include "platform/BrowserOpener.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace sotka {

bool IsOpenableLink(std::string_view link) {
    constexpr std::string_view kScheme = "https://";
    if (link.size() <= kScheme.size() || link.substr(0, kScheme.size()) != kScheme) return false;
    for (const char ch : link) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7f) return false;
    }
    // A host must follow the scheme.
    const char first = link[kScheme.size()];
    return first != '/' && first != '?' && first != '#' && first != '@';
}

SpawnBrowserOpener::~SpawnBrowserOpener() { Reap(false); }

std::size_t SpawnBrowserOpener::Reap(bool wait) {
    std::erase_if(children_, [wait](pid_t pid) {
        int status = 0;
        pid_t r;
        do {
            r = waitpid(pid, &status, wait ? 0 : WNOHANG);
        } while (r < 0 && errno == EINTR);
        // With WNOHANG, 0 means still running; a pid or an error drops the entry.
        return r != 0;  // finished, or not our child any more
    });
    return children_.size();
}

bool SpawnBrowserOpener::OpenLink(const std::string& link) {
    Reap(false);
    if (!IsOpenableLink(link)) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // argv needs writable char pointers, hence these local copies.
    std::string program = program_;
    std::string argument = link;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // posix_spawnp returns its error number, so rc is read here, not errno.
        log_.Warning("The browser cannot be started (" + program_ + "): " + std::strerror(rc));
        return false;
    }
    children_.push_back(pid);
    return true;
}

}  // namespace sotka
