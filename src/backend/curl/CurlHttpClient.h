#pragma once
// The desktop's HTTP client: libcurl's multi interface, driven by Poll from
// the frame loop on the main thread. It starts no thread: Poll moves every
// transfer on as far as it can without waiting and hands out the answers
// that are complete. A transfer that takes longer than the time limit, or
// gets no answer, answers status 0.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/Http.h"
#include "platform/Log.h"

namespace sotka {

class CurlHttpClient final : public IHttpClient {
public:
    // `log` must outlive the client. Neither addresses nor bodies are
    // logged: both may carry a password.
    explicit CurlHttpClient(ILog& log, std::chrono::milliseconds timeLimit = std::chrono::seconds(60));
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    void Poll() override;
    std::size_t InFlight() const override { return transfers_.size(); }

protected:
    std::uint64_t Start(HttpRequest request, HttpCallback callback) override;
    void Cancel(std::uint64_t id) override;
    bool IsPending(std::uint64_t id) const override { return transfers_.count(id) > 0; }

private:
    struct Transfer;
    void Deliver(std::unique_ptr<Transfer> t, int status);

    ILog& log_;
    std::chrono::milliseconds timeLimit_;
    void* multi_ = nullptr;  // CURLM*
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, std::unique_ptr<Transfer>> transfers_;
    // Answers of this Poll that wait for their callback: a callback may
    // cancel one of them.
    std::vector<std::unique_ptr<Transfer>>* delivering_ = nullptr;
    // Transfers that failed before they started, answered at the next Poll.
    std::vector<std::unique_ptr<Transfer>> failedAtStart_;
};

}  // namespace sotka
