/*
 * Checks small platform services one at a time, without an engine: seeded random numbers, the
 * manual clock with its date text, and the hex tile layer with its geometry. The cases sit on the
 * edges where mistakes hide, such as range bounds, leap years, negative rows and the borders
 * between cells. Randomness and time are both fixed by the tests, so a failure repeats on the next
 * run.
 */
#include <gtest/gtest.h>
#include <set>

#include "platform/Camera.h"
#include "platform/Clock.h"
#include "platform/HexTileLayer.h"
#include "platform/Random.h"

namespace sotka {
namespace {

TEST(RandomTest, IntegerRangeExcludesTheUpperBoundAndRealRangeIncludesBothEnds) {
    SeededRandom r(42);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int v = r.RangeInt(0, 6);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 6);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 6u);
    // An empty range gives its bound back instead of failing, while -5 to -4 holds the single
    // value -5.
    EXPECT_EQ(r.RangeInt(3, 3), 3);
    EXPECT_EQ(r.RangeInt(-5, -4), -5);
    for (int i = 0; i < 1000; ++i) {
        const float f = r.RangeFloat(1.0f, 2.0f);
        ASSERT_GE(f, 1.0f);
        ASSERT_LE(f, 2.0f);
    }
}

TEST(RandomTest, SameSeedSameSequence) {
    SeededRandom a(7), b(7);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a.RangeInt(0, 1000), b.RangeInt(0, 1000));
    a.Seed(9);
    b.Seed(9);
    EXPECT_EQ(a.RangeFloat(0, 1), b.RangeFloat(0, 1));
}

TEST(ClockTest, ManualClockAndDateTextRoundTripToTheSecond) {
    const auto parsed = ParseDateTime("2026-12-23 10:15:00");
    ASSERT_TRUE(parsed);
    // Monday counts as 0, so Wednesday is 2.
    EXPECT_EQ(parsed->weekday, 2);  // a Wednesday
    ManualClock clock(FromLocal(*parsed));
    clock.Advance(std::chrono::seconds(3));
    EXPECT_EQ(FormatDateTime(ToLocal(clock.Now())), "2026-12-23 10:15:03");
    EXPECT_FALSE(ParseDateTime("2026-02-30 00:00:00"));
    EXPECT_FALSE(ParseDateTime("2026-12-23"));
    EXPECT_FALSE(ParseDateTime("2026-12-23 10:15:00x"));
    // 2024 is a leap year; 2100 divides by 100 but not by 400, so its February has 28 days.
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2100, 2), 28);
}

TEST(HexLayerTest, PlacingAGraphicResetsTheTintAndEmptyClears) {
    MemoryHexTileLayer layer;
    layer.SetTile({1, 2, 0}, "tile/sand");
    layer.SetColor({1, 2, 0}, {0.5f, 0.5f, 0.5f, 1});
    layer.SetTile({1, 2, 0}, "tile/soil");
    EXPECT_EQ(layer.GetColor({1, 2, 0}), (Color{1, 1, 1, 1}));
    layer.SetTile({1, 2, 0}, "");
    EXPECT_EQ(layer.GetTile({1, 2, 0}), "");
    layer.SetTile({0, 0, 0}, "x");
    layer.ClearAllTiles();
    EXPECT_TRUE(layer.cells().empty());
}

TEST(HexLayerTest, ScreenToCellHitsCentresAndOddRowsSitHalfACellRight) {
    HexGeometry g;
    Camera2D cam;
    // Negative rows and columns are included because rounding towards zero would go wrong only
    // there.
    for (int y = -12; y <= 12; ++y)
        for (int x = -12; x <= 12; ++x) {
            const Vector3Int c{x, y, 0};
            const Vec2 screen = cam.WorldToScreen(g.CellToWorld(c));
            EXPECT_EQ(g.WorldToCell(cam.ScreenToWorld(screen)), c);
        }
    EXPECT_FLOAT_EQ(g.CellToWorld({0, 1, 0}).x - g.CellToWorld({0, 0, 0}).x, 0.5f);
    // Row -1 must count as odd too, although -1 % 2 is -1 in C++ and a test against 1 would miss
    // it.
    EXPECT_FLOAT_EQ(g.CellToWorld({0, -1, 0}).x, 0.5f);
    // Just inside the flat right side of (0,0) versus just inside (1,0).
    EXPECT_EQ(g.WorldToCell({0.4999f, 0}), (Vector3Int{0, 0, 0}));
    EXPECT_EQ(g.WorldToCell({0.5001f, 0}), (Vector3Int{1, 0, 0}));
    // Near the top point of (0,0) the cell above-right or above-left takes over.
    const float top = g.CellHeight() / 2;
    EXPECT_EQ(g.WorldToCell({0, top - 0.01f}), (Vector3Int{0, 0, 0}));
    // At the height of the tip, the centres of row 1 lie at x = -0.5 and 0.5, so the sign of x
    // decides between cells -1 and 0.
    EXPECT_EQ(g.WorldToCell({0.1f, top}), (Vector3Int{0, 1, 0}));
    EXPECT_EQ(g.WorldToCell({-0.1f, top}), (Vector3Int{-1, 1, 0}));
}

}  // namespace
}  // namespace sotka
