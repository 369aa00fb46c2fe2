/*
 * Keeps one dated copy of a save per day beside it and prunes the oldest. The date lives only in
 * the file name, so the folder itself is the list: KeepDailyBackup writes today's file if needed,
 * then ListBackups scans the folder again and everything past the newest kKeptBackups is removed.
 */
#include "persistence/SaveBackups.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "platform/AtomicFile.h"

namespace sotka {
namespace {

constexpr std::string_view kMarker = ".backup-";

// The zero padding gives every month and day two digits, without which text order would not be
// date order.
std::string DayText(const LocalDateTime& day) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", day.year, day.month, day.day);
    return buf;
}

// "YYYY-MM-DD" and nothing else: the temporary files of a version being
// written carry more after it.
bool IsDayText(std::string_view s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (i != 4 && i != 7 && (s[i] < '0' || s[i] > '9')) return false;
    return true;
}

}  // namespace

std::filesystem::path BackupPath(const std::filesystem::path& save, const LocalDateTime& day) {
    return save.parent_path() / (save.filename().string() + std::string(kMarker) + DayText(day));
}

std::vector<SaveBackup> ListBackups(const std::filesystem::path& save) {
    std::vector<SaveBackup> out;
    const std::string prefix = save.filename().string() + std::string(kMarker);
    std::error_code ec;
    // The error_code forms do not throw: a missing folder gives an empty list, and an error midway
    // ends the scan with what was found.
    for (std::filesystem::directory_iterator it(save.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string day = name.substr(prefix.size());
        if (IsDayText(day)) out.push_back({day, it->path()});
    }
    // The day text sorts as the day does.
    std::sort(out.begin(), out.end(), [](const SaveBackup& a, const SaveBackup& b) { return a.date > b.date; });
    return out;
}

bool KeepDailyBackup(const std::filesystem::path& save, std::string_view text, const LocalDateTime& today, bool replace,
                     std::string* error) {
    const std::filesystem::path file = BackupPath(save, today);
    std::error_code ec;
    if (replace || !std::filesystem::exists(file, ec))
        if (!WriteFileAtomically(file, text, error)) return false;
    // The new version is in place before any old one goes.
    const std::vector<SaveBackup> all = ListBackups(save);
    // The list is newest first, so with 8 versions only index 7, the oldest, goes. A failed
    // removal is ignored and tried again on the next call, since pruning runs even when nothing
    // was written.
    for (std::size_t i = kKeptBackups; i < all.size(); ++i) std::filesystem::remove(all[i].file, ec);
    return true;
}

}  // namespace sotka
