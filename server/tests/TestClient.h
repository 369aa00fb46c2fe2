/*
 * Sends raw requests over one loopback TCP connection and parses the answers. Received bytes
 * collect in one buffer, and each parsed answer is cut off its front, so several answers can be
 * read in turn from a connection that stays open. RequestText builds the text a test hands to
 * Send, but Send takes other bytes just as well, whole or in pieces. PercentEncode prepares path
 * segments before they go into the target.
 */
#pragma once
// A deliberately small HTTP/1.1 client over blocking sockets, so the tests
// see exactly the bytes the service sends and can misbehave on purpose
// (send slowly, send too much, keep a connection open).

#include <arpa/inet.h>
#include <chrono>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace farmd::test {

struct Reply {
    int status = 0;                              // 0: no answer at all
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

// Owns the socket: it is closed in the destructor, and copying is deleted so that two objects
// cannot close the same descriptor.
class Connection {
public:
    // A failed connect does not throw; it only leaves Connected() false. The same timeout bounds
    // each single send and receive, not a whole answer.
    explicit Connection(int port, std::chrono::milliseconds timeout = std::chrono::seconds(40)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Whole seconds and the rest in microseconds: 1500 ms becomes 1 s and 500000 µs.
        timeval tv{static_cast<time_t>(timeout.count() / 1000),
                   static_cast<suseconds_t>(timeout.count() % 1000) * 1000};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        // Without this, small pieces sent one after the other could be held back and joined, which
        // would blur tests that depend on the timing of their sends.
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Connection() {
        if (fd_ >= 0) ::close(fd_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool Connected() const { return connected_; }

    // send may take only part of the bytes, so the loop drops what went out and goes on with the
    // rest. MSG_NOSIGNAL turns a write to a closed connection into a false result instead of a
    // SIGPIPE that would end the test process.
    bool Send(std::string_view bytes) {
        while (!bytes.empty()) {
            const auto n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Reads one answer; status 0 when the connection ends first.
    Reply Read() {
        Reply r;
        std::size_t headerEnd;
        // The blank line may arrive split over two receives, so the whole buffer is searched again
        // after each one.
        while ((headerEnd = buf_.find("\r\n\r\n")) == std::string::npos)
            if (!Fill()) return r;
        const std::string head = buf_.substr(0, headerEnd);
        buf_.erase(0, headerEnd + 4);
        std::size_t lineEnd = head.find("\r\n");
        const std::string statusLine = head.substr(0, lineEnd);
        // "HTTP/1.1 200" is 12 characters long, with the code at positions 9 to 11.
        if (statusLine.size() < 12) return r;
        r.status = std::stoi(statusLine.substr(9, 3));
        // lineEnd is the break before the next header. For the last header no further break is
        // found, so the rest of head is taken and the loop ends.
        while (lineEnd != std::string::npos) {
            const auto start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const auto line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            auto value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            r.headers[name] = value;
        }
        // The body is measured by Content-Length alone; without that header it counts as empty.
        const auto length = r.headers.count("content-length") ? std::stoul(r.headers["content-length"]) : 0;
        while (buf_.size() < length)
            if (!Fill()) return Reply{};
        r.body = buf_.substr(0, length);
        // Bytes beyond this body belong to the next answer and stay buffered for the next Read.
        buf_.erase(0, length);
        return r;
    }

    // True when the peer closes the connection (rather than a time-out).
    bool ClosedByPeer() {
        // Reads from the socket directly and drops whatever still arrives, so call it after the
        // last Read. A result of 0 is an orderly close and a reset counts as closed too; a
        // time-out gives false.
        char c;
        for (;;) {
            const auto n = ::recv(fd_, &c, 1, 0);
            if (n == 0) return true;
            if (n < 0) return errno == ECONNRESET;
        }
    }

private:
    bool Fill() {
        char chunk[16384];
        const auto n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buf_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
    std::string buf_;
};

inline std::string RequestText(std::string_view method, std::string_view target, std::string_view body,
                               const std::map<std::string, std::string>& headers, bool keepAlive) {
    std::string text = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
    if (!body.empty()) text += "Content-Type: application/json; charset=UTF-8\r\n";
    // A POST or PUT without a body still announces "Content-Length: 0", while a GET without one
    // sends no length.
    if (!body.empty() || method == "POST" || method == "PUT")
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    if (!keepAlive) text += "Connection: close\r\n";
    text += "\r\n";
    text += body;
    return text;
}

// Every character but the unreserved ones is escaped, as the game's client
// does for path segments.
inline std::string PercentEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Taken as unsigned, so that bytes above 127 give an index from 0 to 15 below: the UTF-8 bytes
    // C3 A9 become "%C3%A9".
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

}  // namespace farmd::test
