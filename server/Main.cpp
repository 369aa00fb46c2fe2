// sotka-farmd: the farm service of Sotka's online mode.

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "FarmService.h"
#include "HttpServer.h"
#include "Store.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Exit codes, for scripts that start the service.
constexpr int kExitUsage = 2;
constexpr int kExitDatabase = 3;
constexpr int kExitListen = 4;

// The defaults and ranges named here repeat those in Args, Parse and main, and nothing ties them
// together: change both places at once.
constexpr const char* kHelp = R"(Usage: sotka-farmd --db TARGET [options]

The farm service of Sotka's online mode: accounts, shared farms and the
leaderboard over HTTP under /api/.

  --listen HOST:PORT   address to serve on (default 127.0.0.1:8765; port 0 picks a free one)
  --db sqlite:PATH     keep everything in one SQLite file (one service process per file)
  --db postgresql://USER@HOST:PORT/DB
                       keep everything in PostgreSQL; several instances may share it
  --threads N          network threads (default 2); blocking work runs on a pool of 2N (2..16)
  --outbox FILE        append each confirmation code mail as a JSON line to FILE
  --poll-timeout SEC   longest wait of a date poll with ?since= (default 25)
  --no-access-log      do not write the access log to standard output
  --help               this text

The access log (one JSON object per request) goes to standard output,
messages and errors to standard error. SIGTERM or SIGINT stop the service
after the requests in flight; parked polls are answered at once.
Exit codes: 0 stopped, 2 bad arguments, 3 database cannot be opened,
4 address cannot be taken.
)";

struct Args {
    std::string listen = "127.0.0.1:8765";
    std::string db;
    int threads = 2;
    std::string outbox;
    int pollSeconds = 25;
    bool accessLog = true;
};

// Never returns, so callers go on without a check of their own: Number can cast its value and
// Endpoint can use its colon right after the call.
[[noreturn]] void Usage(const std::string& problem) {
    std::fprintf(stderr, "sotka-farmd: %s (see --help)\n", problem.c_str());
    std::exit(kExitUsage);
}

// Accepts the text only if all of it is a number in lo..hi. "8x" fails because `end` stops at the
// x, and an empty text fails the first test. A number too big for long is clamped by strtol to the
// type's limit, which is still outside the ranges used here.
int Number(const char* text, const char* flag, int lo, int hi) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < lo || v > hi)
        Usage(std::string(flag) + " needs a number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return static_cast<int>(v);
}

// Reads flags from left to right; a repeated one overrides the earlier value. --help exits at
// once, so it works without --db, but a bad option before it is reported first.
Args Parse(int argc, char** argv) {
    Args a;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            std::fputs(kHelp, stdout);
            std::exit(0);
        }
        if (flag == "--no-access-log") {
            a.accessLog = false;
            continue;
        }
        // Each flag from here on takes a value. The check comes before the name is looked up, so
        // an unknown flag at the very end is reported as lacking a value.
        if (i + 1 >= argc) Usage(flag + " needs a value");
        const char* value = argv[++i];
        if (flag == "--listen")
            a.listen = value;
        else if (flag == "--db")
            a.db = value;
        else if (flag == "--threads")
            a.threads = Number(value, "--threads", 1, 256);
        else if (flag == "--outbox")
            a.outbox = value;
        else if (flag == "--poll-timeout")
            a.pollSeconds = Number(value, "--poll-timeout", 1, 3600);
        else
            Usage("unknown option " + flag);
    }
    if (a.db.empty()) Usage("--db is required");
    return a;
}

tcp::endpoint Endpoint(const std::string& text) {
    // The last colon splits host from port, since an IPv6 address has colons of its own:
    // "[::1]:8765" gives "[::1]" and 8765, and the brackets are then stripped to "::1".
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) Usage("--listen needs HOST:PORT");
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const int port = Number(text.c_str() + colon + 1, "--listen port", 0, 65535);
    boost::system::error_code ec;
    // Parses only and looks up no names, so "localhost" is refused.
    const auto address = asio::ip::make_address(host, ec);
    if (ec) Usage("--listen needs a numeric address, not " + host);
    return {address, static_cast<unsigned short>(port)};
}

}  // namespace

int main(int argc, char** argv) {
    const Args args = Parse(argc, argv);
    const auto where = Endpoint(args.listen);
    // A write to a closed pipe, such as standard output when the log's reader has gone, then fails
    // with an error instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);

    // Twice the network threads within 2..16: 1 gives 2, 4 gives 8, 20 gives 16. The store is
    // opened with the same number as the pool has threads.
    const int blockingThreads = std::clamp(2 * args.threads, 2, 16);
    std::unique_ptr<farmd::Store> store;
    try {
        store = farmd::OpenStore(args.db, blockingThreads);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sotka-farmd: cannot open database %s: %s\n", farmd::RedactTarget(args.db).c_str(),
                     farmd::OneLine(e.what()).c_str());
        return kExitDatabase;
    }

    // From here on, each object is declared after those it holds references to, so that
    // destruction in reverse order never leaves one pointing at something already gone. Keep that
    // order when adding to it.
    asio::io_context ioc(args.threads);
    asio::thread_pool blocking(static_cast<std::size_t>(blockingThreads));
    farmd::ServiceOptions options;
    options.outboxPath = args.outbox;
    options.pollTimeout = std::chrono::seconds(args.pollSeconds);
    farmd::FarmService service(*store, blocking, options);
    farmd::AccessLog log(args.accessLog ? stdout : nullptr);
    farmd::HttpServer server(ioc, service, log, farmd::HttpLimits{});
    // Taking the address comes before change watching and the network threads, so a failure can
    // simply return.
    try {
        server.Listen(where);
    } catch (const boost::system::system_error& e) {
        std::fprintf(stderr, "sotka-farmd: cannot listen on %s: %s\n", args.listen.c_str(), e.code().message().c_str());
        return kExitListen;
    }
    // Set up before Start, so changes are already being reported when the first poll parks. Both
    // callbacks refer to `service`, so watching has to end before main returns.
    store->WatchChanges([&](std::int32_t farmId) { service.Watch().Changed(farmId); },
                        [&] { service.Watch().ChangedAll(); });
    server.Start();

    asio::signal_set signals(ioc, SIGTERM, SIGINT);
    // Waits for one signal only and is not armed again: a second SIGTERM or SIGINT during the
    // shutdown has no effect, and the wait below still runs its course.
    signals.async_wait([&](const boost::system::error_code& ec, int) {
        if (ec) return;
        std::fprintf(stderr, "sotka-farmd: stopping\n");
        server.Stop();
        // Requests in flight get a while to finish; then the loop ends anyway.
        asio::co_spawn(
            ioc,
            [&]() -> asio::awaitable<void> {
                // Looks every 20 ms whether the last connection has ended, for at most 20 s. The
                // references captured here stay valid because the loop runs only inside main.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                asio::steady_timer tick(ioc);
                while (server.Connections() > 0 && std::chrono::steady_clock::now() < deadline) {
                    tick.expires_after(std::chrono::milliseconds(20));
                    co_await tick.async_wait(asio::use_awaitable);
                }
                // Makes run() return on every thread, even if some connection is still open at the
                // deadline.
                ioc.stop();
            },
            asio::detached);
    });

    // Asks the socket rather than `where`, so that with port 0 the message shows the port actually
    // picked.
    const auto local = server.LocalEndpoint();
    std::fprintf(stderr, "sotka-farmd: listening on %s:%u (database %s, %d threads)\n",
                 local.address().to_string().c_str(), local.port(), farmd::RedactTarget(args.db).c_str(), args.threads);
    std::fflush(stderr);

    std::vector<std::thread> threads;
    // Starts at 1 because the main thread is the last of the N: with --threads 2, one extra thread
    // is made.
    for (int i = 1; i < args.threads; ++i) threads.emplace_back([&] { ioc.run(); });
    ioc.run();
    for (auto& t : threads) t.join();
    // The network threads have ended, so no new requests come in. Watching stops while `service`
    // still exists, and the pool is then joined so that work already handed to it finishes before
    // the store it uses is destroyed.
    store->StopWatching();
    blocking.join();
    std::fprintf(stderr, "sotka-farmd: stopped\n");
    return 0;
}
