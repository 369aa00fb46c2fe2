/*
 * Runs the service program in a forked child and observes it through the files it writes. The
 * constructor starts the child and drops the result of Start, so a test has to ask Running before
 * it relies on the service; the destructor stops the child. A start with port 0 stores the port
 * the child reports, so a second start, or a new object given Port(), comes back on the same
 * address.
 */
#pragma once
// The real sotka-farmd as a child process on 127.0.0.1, with its access log
// (standard output), messages and confirmation mails in a folder of the test.

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

namespace sotka::test {

// A file that does not exist gives an empty string. Start relies on this the first time, when
// there is no farmd.err yet.
inline std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class FarmdChild {
public:
    // Port 0 takes a free one; the database file lives on across restarts.
    FarmdChild(std::filesystem::path dir, int port = 0) : dir_(std::move(dir)), port_(port) {
        std::filesystem::create_directories(dir_);
        Start();
    }
    ~FarmdChild() { Stop(); }

    bool Start() {
        const std::string err = (dir_ / "farmd.err").string();
        // The messages are appended across restarts. Without this offset the search below would
        // find the "listening" line of an earlier run and take the service for ready too soon.
        const std::size_t before = ReadAll(err).size();
        std::vector<std::string> args = {FARMD_BIN,
                                         "--listen",
                                         "127.0.0.1:" + std::to_string(port_),
                                         "--db",
                                         "sqlite:" + (dir_ / "farms.db").string(),
                                         "--outbox",
                                         Outbox().string()};
        pid_ = fork();
        if (pid_ == 0) {
            const int o = ::open(AccessLog().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            dup2(o, 1);
            dup2(e, 2);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            // execv finds the end of the arguments by this null pointer.
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails. _exit leaves without running the exit handlers the
            // child copied from the test process.
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string text = ReadAll(err).substr(before);
            const auto at = text.find("listening on 127.0.0.1:");
            if (at != std::string::npos) {
                port_ = std::stoi(text.substr(at + 23));
                return true;
            }
            int status = 0;
            // With WNOHANG the call returns 0 while the child lives and its pid once it has
            // exited, so an early death ends the wait before the 20 seconds are over.
            if (waitpid(pid_, &status, WNOHANG) == pid_) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_ = -1;
        return false;
    }

    void Stop() {
        // This guard matters: kill with -1 would signal every process the user may signal.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        // Waiting for the exit frees the port and the database before a restart uses them again.
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    bool Running() const { return pid_ > 0; }
    int Port() const { return port_; }
    std::string BaseAddress() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/"; }
    std::filesystem::path Outbox() const { return dir_ / "outbox.jsonl"; }
    std::filesystem::path AccessLog() const { return dir_ / "access.log"; }

    // The code of the last confirmation mail to that account.
    std::string CodeFor(int playerId) const {
        std::string code;
        std::istringstream in(ReadAll(Outbox()));
        for (std::string line; std::getline(in, line);) {
            // With exceptions turned off, a line that is not valid JSON gives a discarded value,
            // which is no object and is skipped. Later matches overwrite code, and without a match
            // it stays empty.
            const auto j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_object() && j.value("PlayerId", 0) == playerId) code = j.value("Code", "");
        }
        return code;
    }

    // The access log's entries, one JSON object each.
    std::vector<nlohmann::json> Requests() const {
        std::vector<nlohmann::json> out;
        std::istringstream in(ReadAll(AccessLog()));
        for (std::string line; std::getline(in, line);) {
            auto j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_object()) out.push_back(std::move(j));
        }
        return out;
    }

private:
    std::filesystem::path dir_;
    int port_;
    pid_t pid_ = -1;
};

}  // namespace sotka::test
