#pragma once
// Strict readers of JSON records that come from outside (save files, the farm
// service): a missing key or a null leaves the field at its default, a key
// holding another JSON type makes the reader answer false, so a damaged text
// never turns into a half-filled record.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sotka {

namespace strict_json {

// Answers false when `key` holds a value of another type; leaves `out` as it
// was when the key is missing or null.
inline bool Read(const nlohmann::json& object, const char* key, std::int32_t& out) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return false;
        out = static_cast<std::int32_t>(v);
        return true;
    }
    if (!it->is_number_integer()) return false;
    const auto v = it->get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

inline bool Read(const nlohmann::json& object, const char* key, bool& out) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_boolean()) return false;
    out = it->get<bool>();
    return true;
}

inline bool Read(const nlohmann::json& object, const char* key, std::string& out) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

// Text typed by a player may not be valid UTF-8; such bytes are replaced
// rather than letting the serializer throw.
inline std::string Dump(const nlohmann::ordered_json& object) {
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

inline std::optional<nlohmann::json> ParseObject(std::string_view text) {
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

}  // namespace strict_json

}  // namespace sotka
