#include "field/DBConverter.h"

#include <algorithm>
#include <unordered_map>

#include "catalogue/Enums.h"
#include "field/HexGrid.h"
#include "tiles/SmartTile.h"

namespace sotka {

namespace {
// The codec keeps a copy of the neighbour offsets of its own, so the saved
// format does not move if the field's geometry code is reorganised; a test
// holds the two to the same answers. Rows: index; columns: even dx, dy, odd dx, dy.
constexpr int kOffsets[6][4] = {{0, 1, 1, 1},    {1, 0, 1, 0},   {0, -1, 1, -1},
                                {-1, -1, 0, -1}, {-1, 0, -1, 0}, {-1, 1, 0, 1}};
constexpr int kSideToDirection[6] = {4, 3, 2, 1, 0, 5};
}  // namespace

namespace {

constexpr std::int32_t kMaxCodePoint = 0x10FFFF;

// A Unicode scalar value: what valid UTF-8 can carry.
bool IsScalar(std::int64_t cp) { return cp >= 0 && cp <= kMaxCodePoint && !(cp >= 0xD800 && cp <= 0xDFFF); }

void PutUtf8(std::string& s, std::int32_t cp) {
    if (cp < 0x80) {
        s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::string DBConverter::ToUTF(std::int32_t index) {
    // The plain form: 65 + q and 65 + r. It is the only form for every value
    // the game writes itself; other values come from a damaged field string
    // and must still read back to the same number. The pair is then moved
    // along (first - k, second + 52k), which keeps the value, until both are
    // characters valid UTF-8 can hold.
    const std::int64_t q = index / 52;
    const std::int64_t r = index - 52 * q;
    std::int64_t first = 65 + q;
    std::int64_t second = 65 + r;
    if (!IsScalar(first)) {
        const std::int64_t target = first < 0 ? 0 : first > kMaxCodePoint ? kMaxCodePoint : 0xD7FF;
        second += 52 * (first - target);
        first = target;
        // A second character in the surrogate block moves on past it.
        for (int step = 0; step < 64 && !IsScalar(second) && first > 0; ++step) {
            --first;
            second += 52;
        }
    }
    if (!IsScalar(first) || !IsScalar(second)) return ToUTF(kMissingCell);
    std::string s;
    PutUtf8(s, static_cast<std::int32_t>(first));
    PutUtf8(s, static_cast<std::int32_t>(second));
    return s;
}

std::vector<std::int32_t> DBConverter::CodePoints(std::string_view s) {
    // Lenient UTF-8: a byte that starts no valid sequence stands for itself,
    // since any pair of characters must decode to some integer. A sequence
    // that would give no Unicode character (above U+10FFFF, or a surrogate)
    // counts as such bytes too, so every code point read can be written
    // again as valid UTF-8.
    std::vector<std::int32_t> out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        std::int32_t cp = b;
        if (len > 1 && i + static_cast<std::size_t>(len) <= s.size()) {
            cp = b & (0x7F >> len);
            for (int k = 1; k < len; ++k) {
                const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
                if ((c & 0xC0) != 0x80) {
                    len = 0;
                    break;
                }
                cp = (cp << 6) | (c & 0x3F);
            }
            if (len > 1 && !IsScalar(cp)) len = 0;
        } else {
            len = 0;
        }
        if (len <= 1) {
            out.push_back(b);
            ++i;
        } else {
            out.push_back(cp);
            i += static_cast<std::size_t>(len);
        }
    }
    return out;
}

std::int32_t DBConverter::CodeToInt(std::int32_t first, std::int32_t second) {
    return (first - 65) * 52 + (second - 65);
}

std::int32_t DBConverter::UTFToInt(std::string_view str) {
    const auto cps = CodePoints(str.substr(0, std::min<std::size_t>(str.size(), 8)));
    if (cps.size() < 2) return kMissingCell;
    return CodeToInt(cps[0], cps[1]);
}

Vector2Int DBConverter::GetHexNeighbor(Vector2Int c, int index) {
    const int* o = kOffsets[index];
    return (c.y & 1) == 1 ? Vector2Int{c.x + o[2], c.y + o[3]} : Vector2Int{c.x + o[0], c.y + o[1]};
}

Vector2Int DBConverter::Next(Vector2Int now, int circle, int step, ILog* log) {
    if (circle == 0) return GetHexNeighbor(now, 0);
    if (step == 6 * circle - 1) return GetHexNeighbor(GetHexNeighbor(now, 5), 0);
    const int side = step / circle;
    if (side < 0 || side > 5) {
        if (log) log->Error("Not meant to be here");
        return {now.x + 100, now.y + 100};
    }
    return GetHexNeighbor(now, kSideToDirection[side]);
}

std::string DBConverter::FieldToString(const TilesByCoord& tilesDict, ILog* log) {
    struct Hash {
        std::size_t operator()(Vector2Int v) const noexcept {
            return static_cast<std::size_t>(static_cast<std::uint32_t>(v.x)) * 73856093u ^
                   static_cast<std::size_t>(static_cast<std::uint32_t>(v.y)) * 19349663u;
        }
    };
    std::unordered_map<Vector2Int, const SmartTile*, Hash> byCoord;
    byCoord.reserve(tilesDict.size());
    for (const auto& [coord, tile] : tilesDict) byCoord.emplace(coord, tile);
    std::string out;
    out.reserve(tilesDict.size() * 2);
    Vector2Int now{0, 0};
    int circle = 0, step = 0;
    std::size_t written = 0;
    while (written < tilesDict.size()) {
        auto it = byCoord.find(now);
        out += ToUTF(it == byCoord.end() || !it->second ? kMissingCell : ToInt(it->second->type));
        ++written;
        if (written == kMaxCodes) {
            if (log) log->Error("spent too much in while. Instant Break");
            break;
        }
        now = Next(now, circle, step, log);
        AdvanceRingStep(circle, step);
    }
    return out;
}

}  // namespace sotka
