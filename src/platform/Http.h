#pragma once
// HTTP requests that span frames: the game starts a request and goes on; the
// answer arrives in a later frame through the callback given at the start.
//
// Contract:
// - Send never calls the callback itself. Answers are handed out by Poll,
//   which the engine calls once at the start of every frame on the main
//   thread; a client has no thread of its own.
// - Send answers an HttpCall, the request's owner. Destroying or resetting
//   the call cancels the request: its callback is never called afterwards,
//   so a component that keeps its calls as members cannot be called back
//   once it is gone. A call whose callback has run is finished and may be
//   dropped at any time.
// - A request that gets no HTTP answer at all (no connection, a time-out,
//   a cancelled transfer of the client itself) answers status 0 and an
//   empty body.
// - Bodies are UTF-8 text sent as they are given; the client adds no header
//   of its own besides what HTTP needs.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sotka {

enum class HttpMethod : std::uint8_t { Get, Post, Put, Delete };

std::string_view MethodName(HttpMethod method);

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of a header, by case-insensitive name; empty when not set.
    std::string Header(std::string_view name) const;
};

struct HttpResponse {
    int status = 0;  // 0: no answer at all
    std::string body;
};

using HttpCallback = std::function<void(const HttpResponse&)>;

class IHttpClient;

// Owns one request in flight; move-only. See the contract above.
class [[nodiscard]] HttpCall {
public:
    HttpCall() = default;
    HttpCall(IHttpClient* client, std::uint64_t id) : client_(client), id_(id) {}
    HttpCall(HttpCall&& other) noexcept
        : client_(std::exchange(other.client_, nullptr)), id_(std::exchange(other.id_, 0)) {}
    HttpCall& operator=(HttpCall&& other) noexcept {
        if (this != &other) {
            Reset();
            client_ = std::exchange(other.client_, nullptr);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    HttpCall(const HttpCall&) = delete;
    HttpCall& operator=(const HttpCall&) = delete;
    ~HttpCall() { Reset(); }

    // Cancels the request unless its answer has been handed out already.
    void Reset();
    // True while the request waits for its answer.
    bool Pending() const;
    std::uint64_t id() const { return id_; }

private:
    IHttpClient* client_ = nullptr;
    std::uint64_t id_ = 0;
};

class IHttpClient {
public:
    virtual ~IHttpClient() = default;

    HttpCall Send(HttpRequest request, HttpCallback callback) {
        const std::uint64_t id = Start(std::move(request), std::move(callback));
        return HttpCall(this, id);
    }
    // Hands out every answer that has arrived since the last Poll.
    virtual void Poll() = 0;
    // Requests started and neither answered nor cancelled.
    virtual std::size_t InFlight() const = 0;

protected:
    friend class HttpCall;
    virtual std::uint64_t Start(HttpRequest request, HttpCallback callback) = 0;
    virtual void Cancel(std::uint64_t id) = 0;
    virtual bool IsPending(std::uint64_t id) const = 0;
};

// A deterministic client for tests and the headless runner: every request
// is answered by `handler` (status 0 when none is set) at the next Poll, in
// the order sent. `sent` keeps every request, for tests to read.
class FakeHttpClient final : public IHttpClient {
public:
    std::function<HttpResponse(const HttpRequest&)> handler;
    std::vector<HttpRequest> sent;

    void Poll() override;
    std::size_t InFlight() const override { return queue_.size(); }

protected:
    std::uint64_t Start(HttpRequest request, HttpCallback callback) override;
    void Cancel(std::uint64_t id) override;
    bool IsPending(std::uint64_t id) const override;

private:
    struct Waiting {
        std::uint64_t id;
        HttpRequest request;
        HttpCallback callback;
    };
    std::deque<Waiting> queue_;
    std::uint64_t nextId_ = 1;
};

// "Basic " + base64(user ":" password), the value of an Authorization header.
std::string BasicAuthorization(std::string_view user, std::string_view password);
std::string Base64(std::string_view bytes);
// Escapes everything but the unreserved characters, so any text can stand in
// one path segment or query value.
std::string PercentEncode(std::string_view text);

}  // namespace sotka
