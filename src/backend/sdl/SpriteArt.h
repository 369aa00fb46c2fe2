#pragma once
// The sprite table of data/art/sprites.json: per sprite name an emoji, a
// ground colour "#RRGGBB" and a label. Free of SDL so that the table can be
// checked without a display.

#include <cctype>
#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Log.h"

namespace sotka {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

// One entry of the table.
struct SpriteArt {
    std::string emoji;  // may be empty: ground colour only
    Rgba ground{};      // alpha 0 for "none": a mark over the cells below
    std::string label;
    // A ring round the cell instead of a filled hexagon (the pointer's and
    // the keyboard cursor's marks), in this colour.
    bool outline = false;
    Rgba outlineColour{};
};

// "#RRGGBB" only: the table is written by hand, and a colour that does not
// read should show up as a warning, not as black.
inline bool ParseGroundColour(const std::string& s, Rgba& out) {
    if (s.size() != 7 || s[0] != '#') return false;
    int v[3];
    for (int i = 0; i < 3; ++i) {
        const std::string part = s.substr(1 + 2 * static_cast<std::size_t>(i), 2);
        if (!std::isxdigit(static_cast<unsigned char>(part[0])) || !std::isxdigit(static_cast<unsigned char>(part[1])))
            return false;
        v[i] = std::stoi(part, nullptr, 16);
    }
    out = {static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]), static_cast<std::uint8_t>(v[2]), 255};
    return true;
}

// The table from its JSON text; entries that do not parse are reported and
// left out, so that they draw as the visible placeholder.
inline std::map<std::string, SpriteArt> ParseSpriteArt(const std::string& jsonText, ILog& log) {
    std::map<std::string, SpriteArt> out;
    const nlohmann::json doc = nlohmann::json::parse(jsonText, nullptr, false);
    if (!doc.is_object()) {
        log.Error("The sprite table is not a JSON object");
        return out;
    }
    for (const auto& [name, entry] : doc.items()) {
        SpriteArt art;
        const bool noGround = entry.is_object() && entry.contains("ground") && entry["ground"] == "none";
        if (noGround) art.ground = {0, 0, 0, 0};
        if (!noGround && (!entry.is_object() || !entry.contains("ground") || !entry["ground"].is_string() ||
                          !ParseGroundColour(entry["ground"].get<std::string>(), art.ground))) {
            log.Warning("The sprite " + name + " has no readable ground colour");
            continue;
        }
        if (entry.contains("emoji") && entry["emoji"].is_string()) art.emoji = entry["emoji"].get<std::string>();
        if (entry.contains("label") && entry["label"].is_string()) art.label = entry["label"].get<std::string>();
        if (entry.contains("outline")) {
            if (!entry["outline"].is_string() ||
                !ParseGroundColour(entry["outline"].get<std::string>(), art.outlineColour)) {
                log.Warning("The sprite " + name + " has no readable outline colour");
                continue;
            }
            art.outline = true;
        }
        out.emplace(name, std::move(art));
    }
    return out;
}

}  // namespace sotka
