/*
 * Checks lookups in the record tables on hand-made records, without scene data. A table registers
 * itself as its class's static instance when it is added, and the static lookups then search its
 * list in order. The tests cover hits, misses and what becomes of a second table.
 */
#include <gtest/gtest.h>

#include "catalogue/CatalogueTables.h"
#include "catalogue/TilesTable.h"
#include "platform/Scene.h"

namespace sotka {
namespace {

class TablesTest : public ::testing::Test {
protected:
    CapturingLog& log() { return static_cast<CapturingLog&>(engine.log()); }
    Engine engine;
    // The initialiser uses engine, so engine must stay declared before holder.
    SceneObject& holder = engine.activeScene()->CreateObject("Catalogue");
};

CropSO CropRecord(CropsType type, const char* name) {
    CropSO c;
    c.type = type;
    c.name = name;
    return c;
}

TEST_F(TablesTest, LookupsReturnTheFirstRecordOfATypeInStoredOrder) {
    auto& crops = holder.AddComponent<CropsTable>();
    // Corn is stored twice on purpose, so a search that kept the last match would answer "second".
    crops.Crops = {CropRecord(CropsType::Corn, "first"), CropRecord(CropsType::Tomato, "t"),
                   CropRecord(CropsType::Corn, "second")};
    ASSERT_NE(CropsTable::CropByType(CropsType::Corn), nullptr);
    EXPECT_EQ(CropsTable::CropByType(CropsType::Corn)->name, "first");
    EXPECT_TRUE(CropsTable::ContainCrop(CropsType::Tomato));
    EXPECT_TRUE(log().lines.empty());
}

TEST_F(TablesTest, MissesLogTheirPrefixWithTheNameOrTheNumber) {
    holder.AddComponent<CropsTable>();
    holder.AddComponent<ToolsTable>();
    holder.AddComponent<BuildingsTable>();
    holder.AddComponent<WeatherTable>();
    // The order of these four calls is the order of the texts compared below. 42 has no name in
    // HappeningType, so its message carries the number.
    EXPECT_EQ(CropsTable::CropByType(CropsType::None), nullptr);
    EXPECT_EQ(ToolsTable::ToolByType(ToolType::Wetscythe), nullptr);
    EXPECT_EQ(BuildingsTable::BuildingByType(BuildingType::Sprinkler_target), nullptr);
    EXPECT_EQ(WeatherTable::WeatherByType(static_cast<HappeningType>(42)), nullptr);
    std::vector<std::string> texts;
    for (auto& l : log().lines) {
        EXPECT_EQ(l.level, LogLevel::Info);
        texts.push_back(l.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Нет класса Crop под тип None", "Нет класса Tool под тип Wetscythe",
                                               "Нет класса Building под тип Sprinkler_target",
                                               "Нет класса Weather под тип 42"}));
}

TEST_F(TablesTest, ContainCropOnAnEmptyTableIsFalseAndSilent) {
    holder.AddComponent<CropsTable>();
    // Asking whether a crop exists is not a miss, so unlike CropByType it must not log.
    EXPECT_FALSE(CropsTable::ContainCrop(CropsType::Tomato));
    EXPECT_TRUE(log().lines.empty());
}

TEST_F(TablesTest, ASecondRecordTableRemovesItselfAndLookupsKeepTheFirst) {
    auto& first = holder.AddComponent<ToolsTable>();
    ToolSO t;
    t.type = ToolType::Doublehoe;
    t.name = "first";
    first.ToolsSO = {t};
    SceneObject& other = engine.activeScene()->CreateObject("Other");
    auto& second = other.AddComponent<ToolsTable>();
    t.name = "second";
    // The first table already holds its own copy of t, so renaming t leaves it at "first".
    second.ToolsSO = {t};
    // The second table is gone after this step, and its whole object goes with it.
    engine.Step(0);
    EXPECT_EQ(engine.activeScene()->Find("Other"), nullptr);
    EXPECT_EQ(ToolsTable::ToolByType(ToolType::Doublehoe)->name, "first");
}

TEST_F(TablesTest, ASecondTileTableStaysButIsNotRegistered) {
    auto& first = holder.AddComponent<TilesTable>();
    SceneObject& other = engine.activeScene()->CreateObject("Other");
    other.AddComponent<TilesTable>();
    engine.Step(0);
    // Unlike the record tables, a surplus tile table leaves its object in the scene; it just never
    // replaces the instance.
    EXPECT_NE(engine.activeScene()->Find("Other"), nullptr);
    EXPECT_EQ(TilesTable::instance, &first);
}

}  // namespace
}  // namespace sotka
