// The farm service's routing: any method and request target. Routing never
// fails on its input, decoded parameters are what their escapes say, and a
// parameter encoded again routes back to itself.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Router.h"

namespace {

std::string Encode(std::string_view s) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* kMethods[] = {"GET", "POST", "PUT", "DELETE", "HEAD", "PATCH"};
    const std::string_view method = kMethods[data[0] % 6];
    const std::string_view target(reinterpret_cast<const char*>(data + 1), size - 1);
    const farmd::RouteMatch m = farmd::MatchRoute(method, target);
    (void)farmd::RouteName(m.route);
    (void)farmd::QueryValue(m.query, "since");
    (void)farmd::QueryValue(m.query, "top");

    // Whatever a decoded parameter holds, fully encoded it decodes to itself.
    for (const std::string& p : m.params)
        if (farmd::PercentDecode(Encode(p)) != p) __builtin_trap();

    // Ids are positive decimal numbers and print back as they were read,
    // but for leading zeros.
    if (const auto id = farmd::ParseId(target)) {
        if (*id <= 0) __builtin_trap();
        std::string_view digits = target;
        while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
        if (std::to_string(*id) != digits) __builtin_trap();
    }

    // A farm's date poll with the fuzzed text as its password routes to the
    // poll and hands that password back whole.
    const std::string poll = "/api/farms/7/" + Encode(target) + "/date";
    const farmd::RouteMatch dates = farmd::MatchRoute("GET", poll);
    if (dates.route != farmd::Route::GetDates || dates.params.size() != 2 || dates.params[1] != target)
        __builtin_trap();
    return 0;
}
