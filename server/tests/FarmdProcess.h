#pragma once
// Runs the real sotka-farmd as a child process on 127.0.0.1 and a port of its
// own choosing, with its standard output (the access log) and standard error
// kept in the run's log folder, which the tests finally search for secrets.

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "TestClient.h"

namespace farmd::test {

// One folder per test run; every log and SQLite file goes there.
inline const std::string& RunDir() {
    static const std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sotka-farmd-test-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return dir;
}

// The database of a server: the shared PostgreSQL one when the run has it,
// else an SQLite file of the given name.
inline std::string PostgresUrl() {
    const char* url = std::getenv("SOTKA_TEST_POSTGRES");
    return url ? url : "";
}
inline bool WithPostgres() { return !PostgresUrl().empty(); }
inline std::string DbFor(const std::string& name) {
    return WithPostgres() ? PostgresUrl() : "sqlite:" + RunDir() + "/" + name + ".db";
}

// Every password the tests hand to the service; none may show up in a log,
// and account passwords in no answer.
inline std::vector<std::string>& AccountSecrets() {
    static std::vector<std::string> s;
    return s;
}
inline std::vector<std::string>& FarmSecrets() {
    static std::vector<std::string> s;
    return s;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class Farmd {
public:
    Farmd(const std::string& name, const std::string& db, std::vector<std::string> extra = {}) : name_(name) {
        std::vector<std::string> args = {FARMD_BIN, "--listen", "127.0.0.1:0", "--db", db, "--outbox", OutboxPath()};
        args.insert(args.end(), extra.begin(), extra.end());
        pid_ = Spawn(args, name);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto err = ReadFile(ErrPath());
            const auto at = err.find("listening on 127.0.0.1:");
            if (at != std::string::npos) {
                port_ = std::stoi(err.substr(at + 23));
                return;
            }
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                ADD_FAILURE() << name << " did not start:\n" << err;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << name << " did not start in time";
    }
    ~Farmd() { Stop(); }
    Farmd(const Farmd&) = delete;
    Farmd& operator=(const Farmd&) = delete;

    int Port() const { return port_; }
    std::string ErrPath() const { return RunDir() + "/" + name_ + ".err"; }
    static std::string OutboxPath() { return RunDir() + "/outbox.jsonl"; }

    // Sends the signal and waits for the exit; the exit code, or -1.
    int Stop(int signal = SIGTERM, std::chrono::seconds patience = std::chrono::seconds(25)) {
        if (pid_ <= 0) return exitCode_;
        ::kill(pid_, signal);
        const auto deadline = std::chrono::steady_clock::now() + patience;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) != pid_) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                ADD_FAILURE() << name_ << " did not stop in time";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exitCode_;
    }

    Reply Call(std::string_view method, const std::string& target, std::string_view body = {},
               const std::map<std::string, std::string>& headers = {}) const {
        Connection c(port_);
        if (!c.Connected() || !c.Send(RequestText(method, target, body, headers, false))) return Reply{};
        auto r = c.Read();
        CheckAnswer(r);
        return r;
    }

    static void CheckAnswer(const Reply& r) {
        EXPECT_EQ(r.body.find("$argon2"), std::string::npos) << r.body;
        for (const auto& s : AccountSecrets()) EXPECT_EQ(r.body.find(s), std::string::npos) << r.body;
    }

    // Runs a command line to its end, output into the log folder; the exit code.
    static int RunToEnd(const std::vector<std::string>& args, const std::string& name) {
        const pid_t pid = Spawn(args, name);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    static pid_t Spawn(const std::vector<std::string>& args, const std::string& name) {
        const std::string out = RunDir() + "/" + name + ".out";
        const std::string err = RunDir() + "/" + name + ".err";
        const pid_t pid = fork();
        if (pid == 0) {
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            dup2(o, 1);
            dup2(e, 2);
            std::vector<char*> argv;
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }

    std::string name_;
    pid_t pid_ = -1;
    int port_ = 0;
    int exitCode_ = -1;
};

}  // namespace farmd::test
