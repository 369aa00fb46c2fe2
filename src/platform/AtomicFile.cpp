#include "platform/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace sotka {
namespace {

namespace fs = std::filesystem;

std::string ErrnoText(int code) { return std::error_code(code, std::generic_category()).message(); }

bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

fs::path FolderOf(const fs::path& file) {
    fs::path folder = file.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// A rename is only durable once the folder entry that records it is on disk.
bool SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;  // no progress and no reason given; do not spin
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Unique within the process by the counter and across processes by the pid;
// a name left behind by a crashed run with the same pid is skipped.
int CreateTemporary(const fs::path& file, fs::path& temporary) {
    static std::atomic<unsigned> counter{0};
    const std::string base = file.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = file.parent_path() / (base + std::to_string(counter++));
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd >= 0 || (errno != EEXIST && errno != EINTR)) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

bool WriteFileAtomically(const fs::path& file, std::string_view text, std::string* error) {
    if (!file.has_filename()) return Fail(error, "cannot write " + file.string() + ": not a file name");
    const fs::path folder = FolderOf(file);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return Fail(error, "cannot create folder " + folder.string() + ": " + ec.message());

    fs::path temporary;
    const int fd = CreateTemporary(file, temporary);
    if (fd < 0) return Fail(error, "cannot create " + temporary.string() + ": " + ErrnoText(errno));

    const char* step = nullptr;
    if (!WriteAll(fd, text)) {
        step = "cannot write ";
    } else if (::fsync(fd) != 0) {
        step = "cannot flush ";
    }
    int code = errno;
    // close() reports write-back errors on some file systems, so it counts.
    if (::close(fd) != 0 && !step) {
        step = "cannot close ";
        code = errno;
    }
    if (!step && ::rename(temporary.c_str(), file.c_str()) != 0) {
        code = errno;
        ::unlink(temporary.c_str());
        return Fail(error, "cannot replace " + file.string() + ": " + ErrnoText(code));
    }
    if (step) {
        ::unlink(temporary.c_str());
        return Fail(error, step + temporary.string() + ": " + ErrnoText(code));
    }
    SyncFolder(folder);
    return true;
}

std::optional<fs::path> SetAsideUnreadable(const fs::path& file, const LocalDateTime& now, std::string* error) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", now.year, now.month, now.day, now.hour, now.minute,
                  now.second);
    const std::string base = file.filename().string() + ".unreadable-" + stamp;
    fs::path target = file.parent_path() / base;
    std::error_code ec;
    // symlink_status, so even a dangling link counts as a taken name.
    for (int n = 1; fs::exists(fs::symlink_status(target, ec)); ++n) {
        target = file.parent_path() / (base + "-" + std::to_string(n));
    }
    if (::rename(file.c_str(), target.c_str()) != 0) {
        Fail(error, "cannot move " + file.string() + " to " + target.string() + ": " + ErrnoText(errno));
        return std::nullopt;
    }
    SyncFolder(FolderOf(file));
    return target;
}

namespace {

// The pid of a name "<file>.tmp-<pid>-<n>" that WriteFileAtomically makes,
// or 0 when the name is not one of those.
long TemporaryPid(const std::string& name) {
    const auto at = name.rfind(".tmp-");
    if (at == std::string::npos || at == 0) return 0;
    const char* p = name.c_str() + at + 5;
    char* end = nullptr;
    const long pid = std::strtol(p, &end, 10);
    if (end == p || *end != '-' || pid <= 0) return 0;
    const char* counter = end + 1;
    if (*counter == '\0') return 0;
    for (const char* c = counter; *c; ++c)
        if (*c < '0' || *c > '9') return 0;
    return pid;
}

}  // namespace

int RemoveStaleTemporaries(const fs::path& folder) {
    std::error_code ec;
    int removed = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const long pid = TemporaryPid(it->path().filename().string());
        if (pid == 0 || pid == ::getpid()) continue;
        // A live writer (another copy of the game) keeps its file.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) continue;
        std::error_code removeError;
        if (fs::remove(it->path(), removeError)) ++removed;
    }
    return removed;
}

}  // namespace sotka
