#pragma once
// Change stamps of farms: microseconds since the Unix epoch, kept as a 64-bit
// integer in storage and written as an ISO 8601 UTC text on the wire. A new
// stamp is never below the previous stamp of the same farm plus one, so two
// changes within one microsecond (or under a clock step back) still differ.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

namespace farmd {

inline std::int64_t NowMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

inline std::string FormatStamp(std::int64_t micros) {
    const std::time_t seconds = static_cast<std::time_t>(micros / 1'000'000);
    const long fraction = static_cast<long>(micros % 1'000'000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[48];
    const auto n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%06ldZ", fraction);
    return text;
}

}  // namespace farmd
