/*
 * Accepts TCP connections and runs one coroutine for each, which reads a request, passes it to the
 * service, writes the answer and logs it until either side ends the connection. The accept loop
 * gives each socket a fresh strand, and the connection's state is touched only there. Open
 * connections are kept in a set under a mutex so that Stop, called from another strand or thread,
 * can post to each one. An atomic stop flag is checked by the accept loop and between requests,
 * and an atomic count tells when the last connection has ended.
 */
#include "HttpServer.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include "Stamp.h"

namespace farmd {
namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
namespace {
// Makes each co_await return its error code in a tuple instead of throwing; the loops below rely
// on that to tell errors apart.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
}

// The line is built before the lock is taken and written in one call under it, so lines from
// several threads don't mix. An id of 0 means "none" and is left out.
void AccessLog::Write(const AccessEntry& entry, unsigned status, double ms) {
    if (!out_) return;
    nlohmann::ordered_json j;
    j["time"] = FormatStamp(NowMicros());
    j["route"] = RouteName(entry.route);
    if (entry.playerId) j["player"] = entry.playerId;
    if (entry.farmId) j["farm"] = entry.farmId;
    j["status"] = status;
    // Cuts to two decimals without rounding: 12.3456 becomes 1234, then 12.34.
    j["ms"] = static_cast<double>(static_cast<long>(ms * 100)) / 100;
    const auto line = j.dump() + '\n';
    std::lock_guard lock(m_);
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
}

// What Stop() needs to reach a connection from another thread.
struct HttpServer::Connection {
    explicit Connection(tcp::socket s) : stream(std::move(s)) {}
    beast::tcp_stream stream;
    bool idle = true;  // waiting for a request of which nothing has come yet; on the strand only
};

HttpServer::HttpServer(asio::io_context& ioc, FarmService& service, AccessLog& log, HttpLimits limits)
    : ioc_(ioc), service_(service), log_(log), limits_(limits), acceptor_(ioc) {}

// Uses the throwing overloads, so any failed step reaches the caller. The reuse option must be set
// before bind; it lets a restarted service take its port while old connections still linger in
// TIME_WAIT.
void HttpServer::Listen(const tcp::endpoint& where) {
    acceptor_.open(where.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(where);
    acceptor_.listen(asio::socket_base::max_listen_connections);
}

void HttpServer::Start() { asio::co_spawn(acceptor_.get_executor(), Accept(), asio::detached); }

asio::awaitable<void> HttpServer::Accept() {
    while (!stopping_) {
        auto strand = asio::make_strand(ioc_);
        auto [ec, socket] = co_await acceptor_.async_accept(strand, kAwait);
        // Closing the acceptor completes the pending accept with an error, so the flag is checked
        // before that error is taken for a passing shortage.
        if (stopping_) break;
        if (ec) {
            // Out of descriptors, most likely: let some connections end.
            asio::steady_timer pause(acceptor_.get_executor(), std::chrono::milliseconds(20));
            // Without the pause, an error that persists would make this loop spin.
            co_await pause.async_wait(kAwait);
            continue;
        }
        // The error is taken but ignored: a client that has already left must not end the accept
        // loop with an exception.
        socket.set_option(tcp::no_delay(true), ec);
        // Counted before the coroutine starts and uncounted in its completion handler, which also
        // runs when Serve ends by an exception.
        ++connections_;
        asio::co_spawn(strand, Serve(std::move(socket)), [this](std::exception_ptr) { --connections_; });
    }
}

void HttpServer::Stop() {
    // Only the first call does the work. The flag is set before the connections are visited, so
    // one that registers too late for the loop below sees it in Serve before its first read.
    if (stopping_.exchange(true)) return;
    asio::post(acceptor_.get_executor(), [this] {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
    });
    service_.BeginStop();
    std::lock_guard lock(m_);
    for (const auto& c : open_) {
        // `idle` belongs to the connection's strand, so the test runs there. The shutdown ends the
        // pending header read and Serve leaves its loop; a busy connection finishes its answer
        // first.
        asio::post(c->stream.get_executor(), [c] {
            boost::system::error_code ignored;
            if (c->idle) c->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        });
    }
}

asio::awaitable<void> HttpServer::Serve(tcp::socket socket) {
    auto c = std::make_shared<Connection>(std::move(socket));
    {
        std::lock_guard lock(m_);
        open_.insert(c);
    }
    // Removes the connection from open_ however the coroutine ends, exceptions included.
    struct Forget {
        HttpServer& s;
        std::shared_ptr<Connection> c;
        ~Forget() {
            std::lock_guard lock(s.m_);
            s.open_.erase(c);
        }
    } forget{*this, c};

    auto& stream = c->stream;
    beast::flat_buffer buffer;
    beast::error_code ec;
    for (;;) {
        // A parser serves one message only, hence a new one each round. The buffer lives outside
        // the loop because it may already hold the start of the next request.
        http::request_parser<http::string_body> parser;
        parser.header_limit(static_cast<std::uint32_t>(limits_.headerBytes));
        parser.body_limit(limits_.bodyBytes);
        // Bytes left over from the last read mean the next request has begun, so the connection
        // doesn't count as idle and Stop won't cut it off.
        c->idle = buffer.size() == 0;
        if (stopping_ && c->idle) break;
        // Set once for header, "100 Continue" and body together, so a client sending a byte at a
        // time can't stretch the deadline.
        stream.expires_after(limits_.requestTimeout);
        std::tie(ec, std::ignore) = co_await http::async_read_header(stream, buffer, parser, kAwait);
        c->idle = false;
        if (!ec && !parser.is_done()) {
            // libcurl, the game's HTTP client, waits a second for this before
            // sending a body of more than 1 KB.
            const auto expect = parser.get().find(http::field::expect);
            if (expect != parser.get().end() && beast::iequals(expect->value(), "100-continue")) {
                http::response<http::empty_body> proceed{http::status::continue_, 11};
                std::tie(ec, std::ignore) = co_await http::async_write(stream, proceed, kAwait);
            }
            if (!ec) std::tie(ec, std::ignore) = co_await http::async_read(stream, buffer, parser, kAwait);
        }
        // Taken once the request is read, so the logged time covers handling, any parked wait and
        // the write, but not a slow upload.
        const auto started = std::chrono::steady_clock::now();
        if (ec) {
            // Stays empty for a timeout, a reset or a client that simply left: those connections
            // close without an answer. Parse errors share one error category, which is how the
            // last case below picks them out.
            std::optional<http::status> refusal;
            if (ec == http::error::body_limit)
                refusal = http::status::payload_too_large;
            else if (ec == http::error::header_limit)
                refusal = http::status::request_header_fields_too_large;
            else if (ec.category() == http::make_error_code(http::error::bad_target).category() &&
                     ec != http::error::end_of_stream && ec != http::error::partial_message)
                refusal = http::status::bad_request;
            if (refusal) {
                Response res{*refusal, 11};
                res.set(http::field::server, "sotka-farmd");
                res.keep_alive(false);
                res.prepare_payload();
                stream.expires_after(limits_.writeTimeout);
                co_await http::async_write(stream, res, kAwait);
                log_.Write(AccessEntry{Route::Unread}, static_cast<unsigned>(*refusal), 0);
                // Read what the client is still sending for a moment, so the
                // close does not turn into a reset that eats the answer.
                stream.socket().shutdown(tcp::socket::shutdown_send, ec);
                stream.expires_after(std::chrono::milliseconds(500));
                char sink[4096];
                std::size_t drained = 0;
                // Bounded twice: by bytes, 4 MB with the default limit, and by the 500 ms above,
                // which is not renewed per read and so covers the whole loop.
                while (drained < 4 * limits_.bodyBytes) {
                    auto [rec, n] = co_await stream.async_read_some(asio::buffer(sink), kAwait);
                    if (rec) break;
                    drained += n;
                }
            }
            break;
        }
        const Request& req = parser.get();
        AccessEntry entry;
        Response res = co_await service_.Handle(req, entry);
        // Once stopping, even a keep-alive client is told to close, and the loop ends after this
        // answer.
        res.keep_alive(req.keep_alive() && !stopping_);
        // The request's deadline may have passed during Handle, since a poll can park for 25 s by
        // default against 15 s for the request. The write therefore gets its own.
        stream.expires_after(limits_.writeTimeout);
        std::tie(ec, std::ignore) = co_await http::async_write(stream, res, kAwait);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        log_.Write(entry, res.result_int(), ms);
        if (ec || !res.keep_alive()) break;
    }
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream.close();
}

}  // namespace farmd
