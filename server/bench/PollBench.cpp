// Parks many long polls on a running sotka-farmd, stores one change, and
// prints how long the change took to reach each waiter of that farm, and the
// service's resident memory while the polls were parked. bench/farmd-load
// runs it; it is not a test.
//
//   sotka_farmd_pollbench PORT PID PER_FARM PUT_PATH PUT_BODY_FILE DATE_PATH...

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/asio.hpp>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

std::string Exchange(asio::io_context& ioc, int port, const std::string& request) {
    tcp::socket s(ioc);
    s.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
    asio::write(s, asio::buffer(request));
    std::string reply;
    boost::system::error_code ec;
    asio::read(s, asio::dynamic_buffer(reply), ec);
    return reply;
}

std::string Get(const std::string& path, bool keepAlive) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + (keepAlive ? "" : "Connection: close\r\n") + "\r\n";
}

std::string StampOf(const std::string& reply) {
    const auto at = reply.find("\"FarmPostDate\":\"");
    if (at == std::string::npos) return "";
    const auto start = at + 16;
    return reply.substr(start, reply.find('"', start) - start);
}

std::string Encode(const std::string& text) {
    std::string out;
    char buf[4];
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
            out.push_back(static_cast<char>(c));
        } else {
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

long RssKb(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

struct Waiter {
    explicit Waiter(asio::io_context& ioc) : socket(ioc) {}
    tcp::socket socket;
    std::string in;
    Clock::time_point answered{};
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: %s PORT PID PER_FARM PUT_PATH PUT_BODY_FILE DATE_PATH...\n", argv[0]);
        return 2;
    }
    const int port = std::stoi(argv[1]);
    const int pid = std::stoi(argv[2]);
    const int perFarm = std::stoi(argv[3]);
    const std::string putPath = argv[4];
    std::stringstream body;
    body << std::ifstream(argv[5]).rdbuf();
    std::vector<std::string> datePaths(argv + 6, argv + argc);

    asio::io_context ioc(1);
    const tcp::endpoint server{asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)};
    const long rssBefore = RssKb(pid);

    std::vector<std::unique_ptr<Waiter>> waiters;
    for (std::size_t f = 0; f < datePaths.size(); ++f) {
        const auto stamp = StampOf(Exchange(ioc, port, Get(datePaths[f], false)));
        const auto request = Get(datePaths[f] + "?since=" + Encode(stamp), true);
        for (int i = 0; i < perFarm; ++i) {
            auto w = std::make_unique<Waiter>(ioc);
            w->socket.connect(server);
            asio::write(w->socket, asio::buffer(request));
            waiters.push_back(std::move(w));
        }
    }
    // Let the service read and park every request.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long rssParked = RssKb(pid);

    // Only the first farm's waiters are woken; they are the ones measured.
    for (int i = 0; i < perFarm; ++i) {
        auto* w = waiters[static_cast<std::size_t>(i)].get();
        asio::async_read_until(w->socket, asio::dynamic_buffer(w->in), "}",
                               [w](boost::system::error_code ec, std::size_t) {
                                   if (!ec) w->answered = Clock::now();
                               });
    }
    const auto put = "PUT " + putPath +
                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: application/json; "
                     "charset=UTF-8\r\nContent-Length: " +
                     std::to_string(body.str().size()) + "\r\n\r\n" + body.str();
    const auto t0 = Clock::now();
    const auto putReply = Exchange(ioc, port, put);
    if (putReply.rfind("HTTP/1.1 200", 0) != 0) {
        std::fprintf(stderr, "the change was refused: %s\n", putReply.substr(0, 40).c_str());
        return 1;
    }
    ioc.run_for(std::chrono::seconds(10));

    std::vector<double> ms;
    for (int i = 0; i < perFarm; ++i) {
        const auto& w = *waiters[static_cast<std::size_t>(i)];
        if (w.answered != Clock::time_point{})
            ms.push_back(std::chrono::duration<double, std::milli>(w.answered - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) {
        return ms.empty() ? -1.0 : ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))];
    };
    std::printf("parked_polls %zu\n", waiters.size());
    std::printf("woken %zu of %d\n", ms.size(), perFarm);
    std::printf("wake_ms_p50 %.1f\nwake_ms_p99 %.1f\nwake_ms_max %.1f\n", at(0.5), at(0.99),
                ms.empty() ? -1.0 : ms.back());
    std::printf("rss_kb_before %ld\nrss_kb_parked %ld\n", rssBefore, rssParked);
    return ms.size() == static_cast<std::size_t>(perFarm) ? 0 : 1;
}
