#include "platform/AppData.h"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace sotka {
namespace {

const char* NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

std::filesystem::path HomeDir() {
    if (const char* home = NonEmptyEnv("HOME")) return home;
    // A service or a stripped environment may lack HOME; the account's own
    // entry still knows where the player's files belong.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir) {
        return found->pw_dir;
    }
    // Nowhere better is known: the working folder, so a save still happens.
    return ".";
}

}  // namespace

std::filesystem::path AppDataDir() {
    if (const char* dir = NonEmptyEnv("SOTKA_DATA_DIR")) return dir;
    if (const char* xdg = NonEmptyEnv("XDG_DATA_HOME")) {
        const std::filesystem::path base(xdg);
        if (base.is_absolute()) return base / "sotka";
    }
    return HomeDir() / ".local" / "share" / "sotka";
}

std::filesystem::path SavesDir() { return AppDataDir() / "saves"; }

}  // namespace sotka
