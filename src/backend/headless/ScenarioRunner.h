#pragma once
// `sotka scenario FILE`: plays a text script against a real play scene on the
// headless backend and the virtual clock, and prints what it is asked for.
// The grammar is documented in docs/scenario.md.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/headless/FakeFarmLeaderboard.h"
#include "backend/headless/VirtualLoop.h"
#include "platform/Scene.h"

namespace sotka {

class ScenarioRunner {
public:
    // Saves and preferences go to `dataDir`, or to a temporary folder that
    // is removed afterwards.
    ScenarioRunner(std::filesystem::path gameData, std::ostream& out,
                   std::optional<std::filesystem::path> dataDir = std::nullopt);
    ~ScenarioRunner();

    // Runs every line; answers the process exit code (0, or 1 after the
    // first bad line, which is reported on `err` with its number).
    int Run(std::istream& script, std::ostream& err);

    // One line of the language, as Run plays it; false with the reason in
    // `error` when the line is bad. Tools that drive a game (the soak, the
    // balance bot) speak to it through this.
    bool RunLine(const std::string& line, std::string& error);

    Engine& engine() { return *engine_; }
    const std::filesystem::path& dataDir() const { return dataDir_; }

private:
    using Args = std::vector<std::string>;
    // A command that checks its own arguments.
    static constexpr std::size_t kAnyArgs = static_cast<std::size_t>(-1);
    void Register(const std::string& name, std::size_t argc, std::function<void(const Args&)> handler);
    void Execute(const Args& words);
    void Dump();
    void RunToEnd(RoutineRef ref);
    void RunUntilSettled();
    void StartScene(int index);
    void RegisterTrainingAndServices();
    // Frames until every HTTP answer has been handed out.
    void RunUntilAnswered();

    std::filesystem::path gameData_;
    std::filesystem::path dataDir_;
    bool temporaryDataDir_ = false;
    bool sceneStarted_ = false;
    std::optional<std::string> previousDataDir_;
    ManualClock* clock_ = nullptr;
    std::ostream& out_;
    // The farm service's accounts and leaderboard, answering the engine's
    // HTTP client; outlives the engine.
    FakeFarmLeaderboard farm_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<VirtualLoop> loop_;
    struct Command {
        std::size_t argc;
        std::function<void(const Args&)> handler;
    };
    std::map<std::string, Command> commands_;
    std::size_t soundsSeen_ = 0;
    std::size_t logSeen_ = 0;
};

}  // namespace sotka
