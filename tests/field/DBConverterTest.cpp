#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TestWorld.h"

namespace sotka {
namespace {

using test::Row;
using test::TestWorld;

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(DBConverterCodeTest, CodesAndTheirInverse) {
    EXPECT_EQ(DBConverter::ToUTF(0), "AA");
    EXPECT_EQ(DBConverter::ToUTF(51), "At");
    EXPECT_EQ(DBConverter::ToUTF(52), "BA");
    EXPECT_EQ(DBConverter::ToUTF(81), "B^");
    EXPECT_EQ(DBConverter::ToUTF(1), "AB");
    EXPECT_EQ(DBConverter::ToUTF(5), "AF");
    EXPECT_EQ(DBConverter::ToUTF(10), "AK");
    EXPECT_EQ(DBConverter::ToUTF(61), "BJ");
    EXPECT_EQ(DBConverter::ToUTF(116), "CM");
    EXPECT_EQ(DBConverter::ToUTF(-10), "A7");
    for (int v = -10; v <= 2703; ++v) ASSERT_EQ(DBConverter::UTFToInt(DBConverter::ToUTF(v)), v) << v;
    EXPECT_EQ(DBConverter::UTFToInt("ABtail"), 1);  // only the first two count
}

// Valid UTF-8 is what a JSON save can hold: the strict serializer throws on
// anything else.
bool IsValidUtf8(const std::string& s) {
    try {
        (void)nlohmann::json(s).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

// A damaged field string may hold any character. Whatever value a pair
// decodes to must be written as valid UTF-8 that decodes to the same value,
// so one save and reload changes nothing.
TEST(DBConverterTest, EveryDecodableValueIsWrittenAsValidUtf8ThatReadsBack) {
    const std::int32_t points[] = {0,     1,     33,     64,     65,     116,     127,     128,     0xFF,
                                   0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFF, 0x10000, 0x1F600, 0xFFFFF, 0x10FFFF};
    for (std::int32_t first : points)
        for (std::int32_t second : points) {
            const std::int32_t v = DBConverter::CodeToInt(first, second);
            const std::string code = DBConverter::ToUTF(v);
            ASSERT_TRUE(IsValidUtf8(code)) << first << " " << second;
            ASSERT_EQ(DBConverter::UTFToInt(code), v) << first << " " << second;
        }
    // Bytes that form no character: a lone continuation byte, a surrogate, a
    // sequence above U+10FFFF. Each stands for itself and survives a round.
    for (const std::string& damaged :
         {std::string("\x80"
                      "A"),
          std::string("\xED\xA0\x80"), std::string("\xF4\x90\x80\x80"), std::string("\xF8\x88")}) {
        const std::vector<std::int32_t> cps = DBConverter::CodePoints(damaged);
        ASSERT_GE(cps.size(), 2u);
        const std::int32_t v = DBConverter::CodeToInt(cps[0], cps[1]);
        const std::string code = DBConverter::ToUTF(v);
        EXPECT_TRUE(IsValidUtf8(code));
        EXPECT_EQ(DBConverter::UTFToInt(code), v);
    }
    // Values no characters can hold at all fall back to a missing cell.
    EXPECT_EQ(DBConverter::ToUTF(std::numeric_limits<std::int32_t>::max()), "A7");
    EXPECT_EQ(DBConverter::ToUTF(std::numeric_limits<std::int32_t>::min()), "A7");
}

class FieldCodecTest : public ::testing::Test {
protected:
    void SetUp() override {
        w.UseTiles({Row(TileType::Sand), Row(TileType::Rocks), Row(TileType::Soil)});
        w.log().Clear();
    }
    TestWorld w;
};

TEST_F(FieldCodecTest, ANewFieldEncodesAndDecodesToItself) {
    w.field->GenerateTiles();
    const std::string s = w.field->GetTilesData();
    EXPECT_EQ(s, Repeat("AB", 169) + Repeat("AF", 300));
    std::vector<std::pair<Vector3Int, TileType>> before;
    for (const auto& e : w.field->tiles) before.emplace_back(e.coord, e.tile->type);
    w.field->GenerateTilesWithData(s);
    std::vector<std::pair<Vector3Int, TileType>> after;
    for (const auto& e : w.field->tiles) after.emplace_back(e.coord, e.tile->type);
    EXPECT_EQ(after, before);
    EXPECT_EQ(w.field->GetTilesData(), s);
    EXPECT_TRUE(w.log().lines.empty());
}

TEST_F(FieldCodecTest, AnEmptyStringMakesAnEmptyFieldAndClearsTheLayer) {
    w.field->GenerateTiles();
    w.field->GenerateTilesWithData("");
    EXPECT_TRUE(w.field->tiles.empty());
    EXPECT_TRUE(static_cast<MemoryHexTileLayer*>(w.field->MainTilemap)->cells().empty());
    EXPECT_EQ(w.field->GetTilesData(), "");
}

TEST_F(FieldCodecTest, AMissingPositionIsWrittenAsA7AndTheCodeCountIsTheCellCount) {
    w.field->GenerateTilesWithData(Repeat("AC", 7));  // centre and ring 1, all soil
    TilesByCoord six;
    for (const auto& [coord, tile] : w.field->GetTiles())
        if (!(coord == Vector2Int{0, 1})) six.emplace_back(coord, tile);
    ASSERT_EQ(six.size(), 6u);
    EXPECT_EQ(DBConverter::FieldToString(six, &w.log()),
              "AC"
              "A7"
              "AC"
              "AC"
              "AC"
              "AC");
}

TEST_F(FieldCodecTest, ShortAndOddStrings) {
    w.field->GenerateTilesWithData("ABAF");
    ASSERT_EQ(w.field->tiles.size(), 2u);
    EXPECT_EQ(w.field->GetTile({0, 1, 0})->type, TileType::Rocks);
    EXPECT_TRUE(w.log().lines.empty());

    w.field->GenerateTilesWithData("ABAFA");
    EXPECT_EQ(w.field->tiles.size(), 2u);
    ASSERT_EQ(w.log().Count(LogLevel::Warning), 1u);
    EXPECT_EQ(w.field->GetTilesData(), "ABAF");
}

TEST_F(FieldCodecTest, CellsOfUnknownTypesSurviveAsTheirCode) {
    w.field->GenerateTilesWithData("ABA7z~");
    ASSERT_EQ(w.field->tiles.size(), 3u);
    EXPECT_EQ(ToInt(w.field->GetTile({0, 1, 0})->type), -10);
    EXPECT_FALSE(w.field->GetTile({0, 1, 0})->CanBeHoed());
    EXPECT_TRUE(w.log().Contains("Нет класса TileData под тип -10"));
    // Out of the alphabet, the value survives though its spelling may not.
    EXPECT_EQ(ToInt(w.field->GetTile({-1, 1, 0})->type), 3025);
    EXPECT_EQ(w.field->GetTilesData(), "ABA7" + DBConverter::ToUTF(3025));
}

TEST_F(FieldCodecTest, EncodingStopsAfterTenThousandAndOneCodes) {
    std::vector<std::unique_ptr<SmartTile>> cells;
    TilesByCoord many;
    SpiralWalker walk;
    for (int i = 0; i < 10002; ++i, walk.Advance()) {
        cells.push_back(std::make_unique<SmartTile>());
        cells.back()->type = TileType::Sand;
        many.emplace_back(Vector2Int{walk.now.x, walk.now.y}, cells.back().get());
    }
    EXPECT_EQ(DBConverter::FieldToString(many, &w.log()).size(), 2u * 10001);
    EXPECT_TRUE(w.log().Contains("spent too much in while. Instant Break"));
    w.log().Clear();
    many.pop_back();  // exactly 10001 cells: the line is still written
    EXPECT_EQ(DBConverter::FieldToString(many, &w.log()).size(), 2u * 10001);
    EXPECT_TRUE(w.log().Contains("spent too much in while. Instant Break"));
}

}  // namespace
}  // namespace sotka
