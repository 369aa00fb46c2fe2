#pragma once
// Writing the player's files so that a crash or a power cut in the middle of
// a save leaves either the old file or the new one, never a torn mix. Read
// them back with ReadTextFile (platform/DataFiles.h).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace sotka {

// Replaces `file` with `text`. The text goes to a fresh temporary file beside
// the target (same folder, so the rename stays on one file system), is
// flushed to the disk, and is then renamed over the target, which POSIX
// makes atomic; last the folder itself is flushed so the rename survives a
// power cut. The folder is created, with its parents, when missing. New files
// are readable by the player only: the preferences hold the online account.
//
// On failure answers false, leaves the old file as it was, removes the
// temporary file and, when `error` is given, says what failed. A failure to
// flush the folder after the rename still answers true: the new file is in
// place and either version is whole.
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view text, std::string* error = nullptr);

// Removes the temporary files that WriteFileAtomically left in `folder` when
// its process was killed in the middle of a write; the files of a process
// still running are kept. Answers how many were removed.
int RemoveStaleTemporaries(const std::filesystem::path& folder);

// Moves a file that the game cannot read out of the way, so the next save
// does not destroy what may still be recovered by hand. The new name is the
// old one plus ".unreadable-YYYYMMDD-HHMMSS" from `now`, with "-1", "-2", ...
// added when that name is taken. Answers the new path, or nothing (and the
// reason in `error`) when the file could not be moved.
std::optional<std::filesystem::path> SetAsideUnreadable(const std::filesystem::path& file, const LocalDateTime& now,
                                                        std::string* error = nullptr);

}  // namespace sotka
