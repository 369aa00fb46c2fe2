#pragma once
// Simple colour markup of interface texts: <color=#RRGGBB>...</color> or
// <color=name>...</color>. The layout measures what the painter draws, so
// both read texts through these helpers.

#include <array>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sotka {

// A stretch of text in one colour; no colour means the widget's own.
struct TextRun {
    std::string text;
    std::optional<std::uint32_t> rgba;  // 0xRRGGBBAA
    bool operator==(const TextRun&) const = default;
};

// "#RRGGBB", "#RRGGBBAA" or a colour name (case does not matter).
inline std::optional<std::uint32_t> ParseColourValue(std::string_view value) {
    if (!value.empty() && value.front() == '#') {
        value.remove_prefix(1);
        if (value.size() != 6 && value.size() != 8) return std::nullopt;
        std::uint32_t v = 0;
        for (char c : value) {
            const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                      : -1;
            if (d < 0) return std::nullopt;
            v = v * 16 + static_cast<std::uint32_t>(d);
        }
        return value.size() == 6 ? (v << 8) | 0xFFu : v;
    }
    // The names rich text commonly knows.
    static constexpr std::array<std::pair<std::string_view, std::uint32_t>, 22> kNames{{
        {"aqua", 0x00FFFFFF},    {"black", 0x000000FF},    {"blue", 0x0000FFFF},      {"brown", 0xA52A2AFF},
        {"cyan", 0x00FFFFFF},    {"darkblue", 0x0000A0FF}, {"fuchsia", 0xFF00FFFF},   {"green", 0x008000FF},
        {"grey", 0x808080FF},    {"gray", 0x808080FF},     {"lightblue", 0xADD8E6FF}, {"lime", 0x00FF00FF},
        {"magenta", 0xFF00FFFF}, {"maroon", 0x800000FF},   {"navy", 0x000080FF},      {"olive", 0x808000FF},
        {"orange", 0xFFA500FF},  {"purple", 0x800080FF},   {"red", 0xFF0000FF},       {"silver", 0xC0C0C0FF},
        {"white", 0xFFFFFFFF},   {"yellow", 0xFFFF00FF},
    }};
    std::string lower(value);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [name, rgba] : kNames)
        if (name == lower) return rgba;
    return std::nullopt;
}

// Splits `<color=...>...</color>` markup into coloured runs. Colours nest;
// a colour left open lasts to the end. A tag that is not well formed (an
// unknown colour, a close with nothing open) is ordinary text, so a typo in
// a data file shows up on screen instead of eating words.
inline std::vector<TextRun> ParseColourMarkup(std::string_view text) {
    constexpr std::string_view kOpen = "<color=";
    constexpr std::string_view kClose = "</color>";
    std::vector<TextRun> runs;
    std::vector<std::uint32_t> stack;
    std::string pending;
    auto flush = [&] {
        if (pending.empty()) return;
        const std::optional<std::uint32_t> colour =
            stack.empty() ? std::nullopt : std::optional<std::uint32_t>(stack.back());
        if (!runs.empty() && runs.back().rgba == colour)
            runs.back().text += pending;
        else
            runs.push_back({std::move(pending), colour});
        pending.clear();
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            const std::string_view rest = text.substr(i);
            if (rest.starts_with(kOpen)) {
                const std::size_t end = rest.find('>');
                if (end != std::string_view::npos) {
                    std::string_view value = rest.substr(kOpen.size(), end - kOpen.size());
                    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                        value = value.substr(1, value.size() - 2);
                    if (const auto colour = ParseColourValue(value)) {
                        flush();
                        stack.push_back(*colour);
                        i += end + 1;
                        continue;
                    }
                }
            } else if (rest.starts_with(kClose) && !stack.empty()) {
                flush();
                stack.pop_back();
                i += kClose.size();
                continue;
            }
        }
        pending += text[i];
        ++i;
    }
    flush();
    return runs;
}

// The text without its colour tags (tags that are not well formed stay).
inline std::string StripColourMarkup(std::string_view text) {
    std::string out;
    for (const TextRun& run : ParseColourMarkup(text)) out += run.text;
    return out;
}

}  // namespace sotka
