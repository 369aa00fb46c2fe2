/*
 * Runs HTTP requests side by side on libcurl's multi interface without a thread of its own:
 * transfers advance and callbacks run only inside Poll, so the owner must keep calling it. Start
 * prepares a transfer and hands back its id; Poll gathers the finished ones and then delivers
 * them. A transfer sits in the running map, in the list of failed starts or in Poll's local batch,
 * and Cancel looks in all three. Status 0 means that no HTTP answer was obtained.
 */
#include "backend/curl/CurlHttpClient.h"

#include <curl/curl.h>
#include <string>

namespace sotka {

namespace {

// Counts the clients alive so that curl's global setup runs for the first and its cleanup after
// the last. It is a plain int, so clients must not be made or destroyed on several threads at
// once.
int liveClients = 0;

// curl calls this once per piece of the body, and the piece has no closing zero. Answering any
// other number than was offered would make curl abort the transfer.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

}  // namespace

// curl holds raw pointers to this object and to its `answer`, so it must stay at one address;
// passing the unique_ptr between lists does not move it.
struct CurlHttpClient::Transfer {
    std::uint64_t id = 0;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    HttpRequest request;
    HttpCallback callback;
    std::string answer;
    bool cancelled = false;

    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
    }
};

CurlHttpClient::CurlHttpClient(ILog& log, std::chrono::milliseconds timeLimit) : log_(log), timeLimit_(timeLimit) {
    if (liveClients++ == 0) curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    if (!multi_) log_.Error("HTTP: the transfer engine could not be made; requests will answer status 0");
}

// Handles leave the multi handle before clearing the map frees them, and the global cleanup comes
// last. Requests still pending are dropped without a callback.
CurlHttpClient::~CurlHttpClient() {
    auto* multi = static_cast<CURLM*>(multi_);
    for (auto& [id, t] : transfers_)
        if (multi) curl_multi_remove_handle(multi, t->easy);
    transfers_.clear();
    if (multi) curl_multi_cleanup(multi);
    if (--liveClients == 0) curl_global_cleanup();
}

std::uint64_t CurlHttpClient::Start(HttpRequest request, HttpCallback callback) {
    auto t = std::make_unique<Transfer>();
    t->id = nextId_++;
    t->request = std::move(request);
    t->callback = std::move(callback);
    const std::uint64_t id = t->id;

    auto* multi = static_cast<CURLM*>(multi_);
    t->easy = multi ? curl_easy_init() : nullptr;
    // A failed start is queued rather than reported here, so the callback never runs before the
    // caller has the id.
    if (!t->easy) {
        failedAtStart_.push_back(std::move(t));
        return id;
    }
    CURL* e = t->easy;
    const HttpRequest& r = t->request;
    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeLimit_.count()));
    // Only plain HTTP and HTTPS, never a redirect elsewhere: the requests
    // carry the player's password.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t->answer);
    switch (r.method) {
        case HttpMethod::Get:
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
            break;
        case HttpMethod::Post:
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            break;
        case HttpMethod::Put:
        case HttpMethod::Delete:
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, std::string(MethodName(r.method)).c_str());
            break;
    }
    // POST and PUT set a body even when it is empty, so that a length of 0 is sent; DELETE does so
    // only when there is one, and GET never.
    if (r.method != HttpMethod::Get && (!r.body.empty() || r.method != HttpMethod::Delete)) {
        // The size must be set before the copy: curl then copies that many bytes, where it would
        // otherwise stop at the first zero byte.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, r.body.c_str());
    }
    // curl would otherwise add "Expect: 100-continue" to larger bodies and
    // wait for an answer the farm service never sends.
    t->headers = curl_slist_append(t->headers, "Expect:");
    for (const auto& [name, value] : r.headers)
        t->headers = curl_slist_append(t->headers, (name + ": " + value).c_str());
    // curl does not copy this list, so the Transfer keeps it until its easy handle is gone.
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());

    if (curl_multi_add_handle(multi, e) != CURLM_OK) {
        failedAtStart_.push_back(std::move(t));
        return id;
    }
    transfers_[id] = std::move(t);
    return id;
}

void CurlHttpClient::Cancel(std::uint64_t id) {
    if (auto it = transfers_.find(id); it != transfers_.end()) {
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), it->second->easy);
        transfers_.erase(it);
        return;
    }
    // Entries here are marked, not erased, because Poll may be walking the batch by index. Those
    // already delivered are null, hence the test of `t`.
    auto mark = [id](std::vector<std::unique_ptr<Transfer>>& list) {
        for (auto& t : list)
            if (t && t->id == id) t->cancelled = true;
    };
    if (delivering_) mark(*delivering_);
    mark(failedAtStart_);
}

void CurlHttpClient::Deliver(std::unique_ptr<Transfer> t, int status) {
    if (t->cancelled || !t->callback) return;
    HttpResponse response;
    response.status = status;
    // With status 0 the body stays empty, even if part of an answer had arrived.
    if (status != 0) response.body = std::move(t->answer);
    // The callback may start or cancel requests: t is no longer ours to see.
    HttpCallback callback = std::move(t->callback);
    callback(response);
}

void CurlHttpClient::Poll() {
    std::vector<std::unique_ptr<Transfer>> done;
    std::vector<int> statuses;
    for (auto& t : failedAtStart_) {
        done.push_back(std::move(t));
        statuses.push_back(0);
    }
    failedAtStart_.clear();

    if (auto* multi = static_cast<CURLM*>(multi_); multi && !transfers_.empty()) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* raw = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&raw));
            // Result and code are read before the handle is removed, since removal invalidates
            // `msg`.
            const CURLcode result = msg->data.result;
            long code = 0;
            if (result == CURLE_OK) curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &code);
            curl_multi_remove_handle(multi, msg->easy_handle);
            if (!raw) continue;
            auto it = transfers_.find(raw->id);
            if (it == transfers_.end()) continue;
            // A 404 is still CURLE_OK: it is delivered with its code and not logged. Only a failed
            // transfer, such as a timeout, becomes 0.
            if (result != CURLE_OK)
                log_.Warning(std::string("HTTP ") + std::string(MethodName(raw->request.method)) +
                             " failed: " + curl_easy_strerror(result));
            done.push_back(std::move(it->second));
            statuses.push_back(result == CURLE_OK ? static_cast<int>(code) : 0);
            transfers_.erase(it);
        }
    }
    if (done.empty()) return;
    // By now the batch has left the members, so callbacks can call Start without disturbing this
    // loop; a start that fails here waits for the next Poll. The pointer lets Cancel reach entries
    // not yet delivered.
    delivering_ = &done;
    for (std::size_t i = 0; i < done.size(); ++i) {
        std::unique_ptr<Transfer> t = std::move(done[i]);
        Deliver(std::move(t), statuses[i]);
    }
    delivering_ = nullptr;
}

}  // namespace sotka
