/*
 * Pins down the cell order that a field's string form depends on: the six neighbour offsets, then
 * the outward spiral built from them. Expected coordinates are spelled out for the first rings,
 * and distance and uniqueness checks cover the rest up to ring 12. The spiral exists twice, with
 * three components in SpiralWalker and two in DBConverter, so both are also stepped side by side
 * and must agree.
 */
#include <gtest/gtest.h>
#include <set>
#include <vector>

#include "field/DBConverter.h"
#include "field/HexGrid.h"

namespace sotka {
namespace {

std::vector<Vector3Int> Spiral(int count) {
    std::vector<Vector3Int> out;
    SpiralWalker w;
    for (int i = 0; i < count; ++i, w.Advance()) out.push_back(w.now);
    return out;
}

std::vector<Vector3Int> V(std::initializer_list<std::pair<int, int>> xy) {
    std::vector<Vector3Int> out;
    for (auto [x, y] : xy) out.push_back({x, y, 0});
    return out;
}

// Even rows take x-1 for their left diagonals and odd rows take x+1 for their right ones: index 0
// leads from (0,0) to (0,1), but from (0,1) to (1,2).
TEST(HexGridTest, NeighboursFollowTheRowParityClockwiseFromUpperRight) {
    auto n = [](int x, int y) {
        auto a = GetHexCoordinates({x, y, 0});
        return std::vector<Vector3Int>(a.begin(), a.end());
    };
    EXPECT_EQ(n(0, 0), V({{0, 1}, {1, 0}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}}));
    EXPECT_EQ(n(0, 1), V({{1, 2}, {1, 1}, {1, 0}, {0, 0}, {-1, 1}, {0, 2}}));
    // -1 is odd in two's complement.
    EXPECT_EQ(n(2, -1), V({{3, 0}, {3, -1}, {3, -2}, {2, -2}, {1, -1}, {2, 0}}));
    EXPECT_EQ(GetHexNeighbor({4, 4, 7}, 1), (Vector3Int{5, 4, 7}));  // z carried over
}

TEST(HexGridTest, SpiralVisitsRingsFromTheirUpperRightCounterClockwise) {
    const auto s = Spiral(469);
    EXPECT_EQ(std::vector<Vector3Int>(s.begin(), s.begin() + 7),
              V({{0, 0}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, 0}}));
    EXPECT_EQ(
        std::vector<Vector3Int>(s.begin() + 7, s.begin() + 19),
        V({{1, 2}, {0, 2}, {-1, 2}, {-2, 1}, {-2, 0}, {-2, -1}, {-1, -2}, {0, -2}, {1, -2}, {1, -1}, {2, 0}, {1, 1}}));
    EXPECT_EQ(s[19], (Vector3Int{1, 3, 0}));
    // Ring r holds 6r cells, so it starts at index 1 + 3r(r-1): 1, 7, 19 and, for ring 12, 397.
    for (int r = 1; r <= 12; ++r) EXPECT_EQ(HexDistance(s[static_cast<std::size_t>(1 + 3 * r * (r - 1))], {}), r);
    EXPECT_EQ(s[1 + 3 * 12 * 11], (Vector3Int{6, 12, 0}));
    // Each coordinate once, and each at the distance of its ring.
    EXPECT_EQ(std::set<Vector3Int>(s.begin(), s.end()).size(), 469u);
    SpiralWalker w;
    for (int i = 0; i < 469; ++i, w.Advance()) ASSERT_EQ(HexDistance(w.now, {}), w.circle);
}

TEST(HexGridTest, TwoAndThreeComponentWalksAgree) {
    SpiralWalker w3;
    Vector2Int now2{0, 0};
    int circle = 0, step = 0;
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(w3.now.x, now2.x);
        ASSERT_EQ(w3.now.y, now2.y);
        for (int k = 0; k < 6; ++k) {
            const Vector3Int a = GetHexNeighbor(w3.now, k);
            const Vector2Int b = DBConverter::GetHexNeighbor(now2, k);
            ASSERT_EQ(a.x, b.x);
            ASSERT_EQ(a.y, b.y);
        }
        // Next needs the ring state of the current cell, so circle and step advance only
        // afterwards.
        now2 = DBConverter::Next(now2, circle, step, nullptr);
        AdvanceRingStep(circle, step);
        w3.Advance();
    }
}

TEST(HexGridTest, AnImpossibleSideLogsAndLeavesTheSpiral) {
    CapturingLog log;
    // Ring 1 has six steps, so step 7 lies on no side. The fallbacks differ: z grows by 1 here,
    // while DBConverter adds 100 to x and y.
    EXPECT_EQ(SpiralNext({2, 3, 0}, 1, 7, &log), (Vector3Int{2, 3, 1}));
    EXPECT_EQ(DBConverter::Next({2, 3}, 1, 7, &log), (Vector2Int{102, 103}));
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].text, "Not meant to be here");
    EXPECT_EQ(log.lines[0].level, LogLevel::Error);
}

}  // namespace
}  // namespace sotka
