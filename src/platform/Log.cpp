/*
 * Answers questions about the captured lines by scanning all of them on each call, and prints
 * lines to standard error behind a level word.
 */
#include "platform/Log.h"

#include <algorithm>
#include <cstdio>

namespace sotka {

// Matches a whole line, not a part of one: "saved" does not find "saved twice".
bool CapturingLog::Contains(std::string_view text) const {
    return std::any_of(lines.begin(), lines.end(), [&](const LogLine& l) { return l.text == text; });
}

std::size_t CapturingLog::Count(LogLevel level) const {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const LogLine& l) { return l.level == level; }));
}

std::string_view LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "?";
}

void StderrLog::Write(LogLevel level, std::string_view line) {
    // A string_view need not end in a zero byte, so both texts are printed by length.
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(LevelName(level).size()), LevelName(level).data(),
                 static_cast<int>(line.size()), line.data());
}

}  // namespace sotka
