// The libcurl client against a tiny HTTP server on 127.0.0.1: methods,
// headers, UTF-8 bodies, status codes, cancelling, and status 0 when no
// answer comes.

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "backend/curl/CurlHttpClient.h"

namespace sotka {
namespace {

// Answers each request on its own connection with "METHOD PATH\n" + the
// value of X-Test + "\n" + the body, with the status named in the path
// ("/status/404"); "/silent" is read and never answered.
class TinyServer {
public:
    // Port 0 lets the kernel pick a free port, so test runs side by side do not collide;
    // getsockname then reads the chosen one back into port for Url. The thread starts last, once
    // the socket is listening, so a client may connect as soon as the constructor returns.
    TinyServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        listen(listener_, 8);
        thread_ = std::thread([this] { Serve(); });
    }
    // stop_ is set before shutdown so that Serve finds it set if it comes back to its loop
    // condition, while shutdown makes a blocked accept return an error. The held /silent sockets
    // are closed after the join because Serve appends to silent_ from its own thread.
    ~TinyServer() {
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
        for (int fd : silent_) close(fd);
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    int port = 0;

private:
    void Serve() {
        while (!stop_) {
            const int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            std::string in;
            char buf[4096];
            // need is the body length promised by the headers and means something once headerEnd
            // has been found. A request can arrive split over several reads, so both outlive one
            // pass of the loop.
            std::size_t headerEnd = std::string::npos, need = 0;
            while (true) {
                const ssize_t n = read(fd, buf, sizeof buf);
                if (n <= 0) break;
                in.append(buf, static_cast<std::size_t>(n));
                if (headerEnd == std::string::npos && (headerEnd = in.find("\r\n\r\n")) != std::string::npos) {
                    // A match past headerEnd would be text in the body, so it does not count.
                    // Without the header need is 0 and the request ends at its blank line, as for
                    // a plain GET.
                    const auto cl = in.find("Content-Length: ");
                    need = cl != std::string::npos && cl < headerEnd ? std::stoul(in.substr(cl + 16)) : 0;
                }
                // The 4 is the blank line's "\r\n\r\n". Lengths are bytes: "поле" is four letters
                // but eight bytes, so that request is complete at headerEnd + 12.
                if (headerEnd != std::string::npos && in.size() >= headerEnd + 4 + need) break;
            }
            if (headerEnd == std::string::npos) {  // the client gave up first
                close(fd);
                continue;
            }
            const std::string requestLine = in.substr(0, in.find("\r\n"));
            const std::string method = requestLine.substr(0, requestLine.find(' '));
            // The path lies between the first and the last space. In "GET /players/7 HTTP/1.1" it
            // starts at 4, and the last space at 14 gives 14 - 3 - 1 = 10 characters.
            const std::string path = requestLine.substr(method.size() + 1, requestLine.rfind(' ') - method.size() - 1);
            if (path == "/silent") {
                // Keeping the descriptor open leaves the client waiting; closing it here would end
                // the connection, which is a different failure from no answer.
                silent_.push_back(fd);
                continue;
            }
            std::string test;
            // Both the name and its value are taken from the header block alone; 8 is the length
            // of "X-Test: ", and the value runs to the end of that line.
            if (const auto h = in.find("X-Test: "); h != std::string::npos && h < headerEnd)
                test = in.substr(h + 8, in.find("\r\n", h) - h - 8);
            const std::string body = method + " " + path + "\n" + test + "\n" + in.substr(headerEnd + 4);
            int status = 200;
            // "/status/" is 8 characters long, so "/status/404" leaves "404" for stoi; other paths
            // keep 200.
            if (path.starts_with("/status/")) status = std::stoi(path.substr(8));
            const std::string out = "HTTP/1.1 " + std::to_string(status) +
                                    " X\r\nContent-Length: " + std::to_string(body.size()) +
                                    "\r\nConnection: close\r\n\r\n" + body;
            (void)!write(fd, out.data(), out.size());
            close(fd);
        }
    }
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<int> silent_;
};

// Polls as the frame loop would until `done` or five seconds.
template <class F>
bool PollUntil(IHttpClient& http, F done) {
    // A steady clock keeps the limit at five seconds even if the system time is changed meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < end) {
        http.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asking once more counts an answer that came with the last Poll before the deadline.
    return done();
}

// Sends the cases one after another through a single client, so a setting left over from a POST or
// PUT would show up in the request that follows it.
TEST(CurlHttpClientTest, SendsEachMethodWithHeadersAndUtf8BodiesAndReadsTheStatus) {
    TinyServer server;
    CapturingLog log;
    CurlHttpClient http(log);
    struct Case {
        HttpMethod method;
        std::string path;
        std::string body;
        int status;
    };
    const Case cases[] = {
        {HttpMethod::Get, "/players/7", "", 200},   {HttpMethod::Post, "/status/201", R"({"Name":"Маша"})", 201},
        {HttpMethod::Put, "/farms/1", "поле", 200}, {HttpMethod::Delete, "/status/204", "", 204},
        {HttpMethod::Get, "/status/404", "", 404},
    };
    for (const Case& c : cases) {
        std::optional<HttpResponse> got;
        HttpCall call = http.Send({c.method, server.Url(c.path), {{"X-Test", "да"}}, c.body},
                                  [&](const HttpResponse& r) { got = r; });
        // The callback must wait for Poll, so a caller can finish storing the returned HttpCall
        // before its answer arrives.
        EXPECT_FALSE(got) << "answered inside Send";
        ASSERT_TRUE(PollUntil(http, [&] { return got.has_value(); })) << c.path;
        EXPECT_EQ(got->status, c.status) << c.path;
        // HTTP gives a 204 response no body, so the echo the server writes after those headers is
        // not expected in the result.
        if (c.status != 204) {
            EXPECT_EQ(got->body, std::string(MethodName(c.method)) + " " + c.path + "\nда\n" + c.body);
        }
    }
    EXPECT_EQ(http.InFlight(), 0u);
}

// Status 0 covers two different failures: a connection that cannot be made, and one that is made
// and read but gets no answer within the client's limit.
TEST(CurlHttpClientTest, NoServerAndNoAnswerBothGiveStatusZero) {
    TinyServer server;
    CapturingLog log;
    // 300 ms is far below PollUntil's five seconds, so the silent request gives up while the test
    // is still polling.
    CurlHttpClient http(log, std::chrono::milliseconds(300));
    std::optional<HttpResponse> refused, silent;
    HttpCall a =
        http.Send({HttpMethod::Get, "http://127.0.0.1:1/", {}, ""}, [&](const HttpResponse& r) { refused = r; });
    HttpCall b =
        http.Send({HttpMethod::Get, server.Url("/silent"), {}, ""}, [&](const HttpResponse& r) { silent = r; });
    ASSERT_TRUE(PollUntil(http, [&] { return refused && silent; }));
    EXPECT_EQ(refused->status, 0);
    EXPECT_EQ(silent->status, 0);
    EXPECT_TRUE(silent->body.empty());
}

TEST(CurlHttpClientTest, ACancelledRequestIsNeverAnswered) {
    TinyServer server;
    CapturingLog log;
    CurlHttpClient http(log);
    bool cancelledCalled = false;
    std::optional<HttpResponse> other;
    HttpCall cancelled =
        http.Send({HttpMethod::Get, server.Url("/a"), {}, ""}, [&](const HttpResponse&) { cancelledCalled = true; });
    HttpCall kept = http.Send({HttpMethod::Get, server.Url("/b"), {}, ""}, [&](const HttpResponse& r) { other = r; });
    // One Poll first, so the request is cancelled after the client has had a chance to start work
    // on it and not straight after Send.
    http.Poll();
    cancelled.Reset();
    ASSERT_TRUE(PollUntil(http, [&] { return other.has_value(); }));
    // The answer to /b shows the client still works after the cancel. The extra polls give a late
    // answer to /a the chance to reach its callback before the flag is checked.
    for (int i = 0; i < 20; ++i) http.Poll();
    EXPECT_FALSE(cancelledCalled);
    EXPECT_EQ(other->status, 200);
}

}  // namespace
}  // namespace sotka
