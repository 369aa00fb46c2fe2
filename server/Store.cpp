#include "Store.h"

#include "StoreFactories.h"

namespace farmd {

std::unique_ptr<Store> OpenStore(const std::string& target, int connections) {
    if (target.rfind("sqlite:", 0) == 0) {
        const auto path = target.substr(7);
        if (path.empty()) throw StoreError("sqlite: needs a file path");
        return OpenSqliteStore(path, connections);
    }
    if (target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0)
        return OpenPostgresStore(target, connections);
    throw StoreError("unknown database kind (use sqlite:PATH or postgresql://...)");
}

std::string OneLine(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n' || c == '\r' || c == '\t') {
            if (!out.empty() && out.back() != ' ') out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string RedactTarget(const std::string& target) {
    // postgresql://user:secret@host/db -> postgresql://user:***@host/db
    const auto scheme = target.find("://");
    if (scheme == std::string::npos) return target;
    const auto authorityEnd = target.find_first_of("/?", scheme + 3);
    const auto at = target.rfind('@', authorityEnd == std::string::npos ? std::string::npos : authorityEnd);
    std::string out = target;
    if (at != std::string::npos && at > scheme) {
        const auto colon = target.find(':', scheme + 3);
        if (colon != std::string::npos && colon < at) out = target.substr(0, colon + 1) + "***" + target.substr(at);
    }
    // A password may also come as a query parameter.
    const auto q = out.find("password=");
    if (q != std::string::npos) {
        const auto end = out.find('&', q);
        out = out.substr(0, q + 9) + "***" + (end == std::string::npos ? "" : out.substr(end));
    }
    return out;
}

}  // namespace farmd
