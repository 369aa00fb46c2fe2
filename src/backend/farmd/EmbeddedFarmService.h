#pragma once
// The farm service run inside the game's process, on an SQLite file: the
// online mode then works on one machine with no set-up (two game windows
// share the first one's service), and the scenario runner gets a real
// service of its own. It is the same service as sotka-farmd, on threads of
// its own (network and password hashing); the game still only talks to it
// over HTTP.
//
// Confirmation codes, which a real service would mail, are appended to the
// outbox file as JSON lines (To, PlayerId, Subject, Code) and written to
// standard error.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace sotka {

class EmbeddedFarmService {
public:
    struct Options {
        std::filesystem::path database;  // the SQLite file; made when missing
        std::filesystem::path outbox;    // confirmation mails
        std::string host = "127.0.0.1";
        int port = 0;                     // 0: a free one
        std::filesystem::path accessLog;  // empty: none
        int pollTimeoutSeconds = 25;
    };

    // Nothing, and the reason in `error`, when the database cannot be opened
    // or the address cannot be taken.
    static std::unique_ptr<EmbeddedFarmService> Start(const Options& options, std::string* error = nullptr);
    // Stops: parked polls are answered, requests in flight finish (a few
    // seconds at most).
    ~EmbeddedFarmService();
    EmbeddedFarmService(const EmbeddedFarmService&) = delete;
    EmbeddedFarmService& operator=(const EmbeddedFarmService&) = delete;

    int Port() const;
    // "http://127.0.0.1:PORT/api/"
    std::string BaseAddress() const;
    const Options& options() const;

    // The code of the last confirmation mail to this account, if any.
    std::optional<std::string> LastCode(int playerId) const;

    // True when something answers TCP connections at host:port.
    static bool SomeoneListens(const std::string& host, int port);

private:
    struct Impl;
    explicit EmbeddedFarmService(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace sotka
