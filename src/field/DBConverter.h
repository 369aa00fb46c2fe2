#pragma once
// The field string: two characters per cell along the spiral. A code holds
// one integer v as the code points 65 + v / 52 and 65 + v % 52 (truncating
// division, so negative values give negative remainders). A spiral position
// without a cell is -10, "A7".

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Log.h"

namespace sotka {

class SmartTile;

struct Vector2Int {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const Vector2Int&) const = default;
    auto operator<=>(const Vector2Int&) const = default;
};

// The store seen on two components, in store order.
using TilesByCoord = std::vector<std::pair<Vector2Int, SmartTile*>>;

class DBConverter {
public:
    static constexpr std::int32_t kMissingCell = -10;
    static constexpr std::size_t kMaxCodes = 10001;

    // Every value that a field string can decode to is written so that it
    // reads back to itself, as valid UTF-8; a value no pair of characters can
    // hold (none that a field string decodes to) is written as "A7", a
    // missing cell.
    static std::string ToUTF(std::int32_t index);
    // Reads the first two characters; nothing is validated. A text shorter
    // than that reads as a missing cell.
    static std::int32_t UTFToInt(std::string_view str);
    static std::int32_t CodeToInt(std::int32_t first, std::int32_t second);
    // The characters of a UTF-8 text as code points.
    static std::vector<std::int32_t> CodePoints(std::string_view text);
    static std::string FieldToString(const TilesByCoord& tilesDict, ILog* log);
    static Vector2Int GetHexNeighbor(Vector2Int center, int index);
    // The spiral walk on two components; an impossible side writes "Not meant
    // to be here" and answers `now` moved by 100 in x and y.
    static Vector2Int Next(Vector2Int now, int circle, int step, ILog* log);
};

}  // namespace sotka
