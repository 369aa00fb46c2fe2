#pragma once
// Dated backups of a mode's save file. The first save of each day (by the
// device clock) also writes that text beside the save as the day's version,
// "<save file>.backup-YYYY-MM-DD"; then every version but the newest
// kKeptBackups is removed, so there are never more. Every version is written
// atomically, like the save itself, and a version is only ever replaced
// whole, so a kill at any moment leaves each file either old or new.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"

namespace sotka {

struct SaveBackup {
    std::string date;  // YYYY-MM-DD, the local day it was written on
    std::filesystem::path file;
};

inline constexpr std::size_t kKeptBackups = 7;

std::filesystem::path BackupPath(const std::filesystem::path& save, const LocalDateTime& day);
// The versions of `save` found beside it, newest first.
std::vector<SaveBackup> ListBackups(const std::filesystem::path& save);
// Writes `text` as the version of `today` when there is none yet, or always
// when `replace`; then removes the oldest versions beyond kKeptBackups.
// False (with the reason in `error`) when the version could not be written.
bool KeepDailyBackup(const std::filesystem::path& save, std::string_view text, const LocalDateTime& today, bool replace,
                     std::string* error = nullptr);

}  // namespace sotka
