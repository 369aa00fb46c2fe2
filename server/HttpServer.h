#pragma once
// The HTTP/1.1 side: one acceptor, one coroutine per connection on a strand of
// its own, keep-alive, a deadline for each whole request (waiting for it
// included) and for each answer, caps on header and body size. No thread is
// held by a connection: a slow or idle client costs a suspended coroutine.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "FarmService.h"

namespace farmd {

struct HttpLimits {
    std::size_t headerBytes = 16 * 1024;
    std::size_t bodyBytes = 1024 * 1024;  // a saved game is a few KB
    std::chrono::milliseconds requestTimeout{15'000};
    std::chrono::milliseconds writeTimeout{15'000};
};

class AccessLog {
public:
    explicit AccessLog(std::FILE* out) : out_(out) {}
    // One JSON object per line: time, route name, ids, status, duration.
    void Write(const AccessEntry& entry, unsigned status, double ms);

private:
    std::FILE* out_;  // null: no access log
    std::mutex m_;
};

class HttpServer {
public:
    HttpServer(boost::asio::io_context& ioc, FarmService& service, AccessLog& log, HttpLimits limits);

    // Throws boost::system::system_error when the address cannot be taken.
    void Listen(const boost::asio::ip::tcp::endpoint& where);
    boost::asio::ip::tcp::endpoint LocalEndpoint() const { return acceptor_.local_endpoint(); }
    void Start();

    // Stops accepting, answers parked polls, closes idle connections and lets
    // requests in flight finish; Connections() falls to 0 when all are done.
    void Stop();
    std::size_t Connections() const { return connections_; }

private:
    struct Connection;
    boost::asio::awaitable<void> Accept();
    boost::asio::awaitable<void> Serve(boost::asio::ip::tcp::socket socket);

    boost::asio::io_context& ioc_;
    FarmService& service_;
    AccessLog& log_;
    HttpLimits limits_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> connections_{0};
    std::mutex m_;
    std::set<std::shared_ptr<Connection>> open_;
};

}  // namespace farmd
