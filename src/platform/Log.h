#pragma once
// The platform log: information, warning and error lines. The game writes
// here through the engine; tests install a CapturingLog and assert on lines.

#include <string>
#include <string_view>
#include <vector>

namespace sotka {

enum class LogLevel { Info, Warning, Error };

class ILog {
public:
    virtual ~ILog() = default;
    virtual void Write(LogLevel level, std::string_view line) = 0;

    void Info(std::string_view line) { Write(LogLevel::Info, line); }
    void Warning(std::string_view line) { Write(LogLevel::Warning, line); }
    void Error(std::string_view line) { Write(LogLevel::Error, line); }
};

struct LogLine {
    LogLevel level;
    std::string text;
};

// Keeps every line in memory. Also the log of the headless runner, which
// prints the lines collected since its last dump.
class CapturingLog final : public ILog {
public:
    void Write(LogLevel level, std::string_view line) override { lines.push_back({level, std::string(line)}); }

    bool Contains(std::string_view text) const;
    std::size_t Count(LogLevel level) const;
    void Clear() { lines.clear(); }

    std::vector<LogLine> lines;
};

// Writes to standard error with a level prefix; the desktop game's log.
class StderrLog final : public ILog {
public:
    void Write(LogLevel level, std::string_view line) override;
};

std::string_view LevelName(LogLevel level);

}  // namespace sotka
