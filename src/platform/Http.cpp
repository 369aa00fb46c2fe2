/*
 * Implements the owning handle of a request, an in-memory client, and the encodings used in
 * headers and URLs. An HttpCall holds the id that Start gave and uses it to query or cancel at the
 * same client, which must therefore outlive the call. In FakeHttpClient being in the queue is what
 * makes a request pending: Start appends it, Cancel removes it, and Poll takes it out to answer
 * it.
 */
#include "platform/Http.h"

#include <algorithm>
#include <cctype>

namespace sotka {

std::string_view MethodName(HttpMethod method) {
    switch (method) {
        case HttpMethod::Get:
            return "GET";
        case HttpMethod::Post:
            return "POST";
        case HttpMethod::Put:
            return "PUT";
        case HttpMethod::Delete:
            return "DELETE";
    }
    return "GET";
}

std::string HttpRequest::Header(std::string_view name) const {
    auto lower = [](std::string_view s) {
        std::string out(s);
        // tolower is undefined for negative values, which a plain char above 127 may be.
        for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    const std::string want = lower(name);
    // The first match wins when a name is repeated.
    for (const auto& [key, value] : headers)
        if (lower(key) == want) return value;
    return {};
}

void HttpCall::Reset() {
    if (client_ && id_ != 0) client_->Cancel(id_);
    // Clearing both fields makes a second Reset, or the destructor after it, do nothing.
    client_ = nullptr;
    id_ = 0;
}

bool HttpCall::Pending() const { return client_ && id_ != 0 && client_->IsPending(id_); }

std::uint64_t FakeHttpClient::Start(HttpRequest request, HttpCallback callback) {
    sent.push_back(request);
    // Ids start at 1 because HttpCall reads 0 as no request.
    const std::uint64_t id = nextId_++;
    queue_.push_back({id, std::move(request), std::move(callback)});
    return id;
}

void FakeHttpClient::Cancel(std::uint64_t id) {
    std::erase_if(queue_, [id](const Waiting& w) { return w.id == id; });
}

bool FakeHttpClient::IsPending(std::uint64_t id) const {
    return std::any_of(queue_.begin(), queue_.end(), [id](const Waiting& w) { return w.id == id; });
}

void FakeHttpClient::Poll() {
    // Only what was sent before this Poll is answered now; requests that a
    // callback sends wait for the next frame, as with a real connection.
    std::size_t due = queue_.size();
    while (due-- > 0 && !queue_.empty()) {
        // The entry leaves the queue before its callback runs, so inside the callback its own call
        // is no longer pending, and resetting that call cannot destroy the function being
        // executed.
        Waiting w = std::move(queue_.front());
        queue_.pop_front();
        const HttpResponse response = handler ? handler(w.request) : HttpResponse{};
        if (w.callback) w.callback(response);
    }
}

std::string Base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups of four characters: 4 bytes reserve (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap round for inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const auto n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    // One byte left gives two characters and two pads: "A" (0x41) becomes "QQ==". Two left give
    // three and one pad: "Hi" becomes "SGk=".
    if (i + 1 == bytes.size()) {
        const auto n = static_cast<unsigned char>(bytes[i]) << 16;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const auto n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string BasicAuthorization(std::string_view user, std::string_view password) {
    std::string pair(user);
    pair += ':';
    pair += password;
    // For user "a" and password "b" this is "Basic YTpi".
    return "Basic " + Base64(pair);
}

std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        // Works byte by byte, so a UTF-8 "é" becomes "%C3%A9". A slash is escaped as well, so a
        // whole URL must not be passed through here.
        const auto c = static_cast<unsigned char>(ch);
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (alnum || c == '-' || c == '_' || c == '.' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace sotka
