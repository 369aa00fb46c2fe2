// What the player is told about a cell: the hover card's text and the
// reason a refused click gives, read from the real catalogue.

#include <gtest/gtest.h>

#include "TestWorld.h"
#include "tiles/CellInfo.h"
#include "ui/UIScript.h"

namespace sotka {
namespace {

using test::TestWorld;
using Tool = PlayerController::Tool;

class CellInfoTest : public ::testing::Test {
protected:
    // The field starts as solid rock, and each test then sets the one cell it looks at.
    void SetUp() override { w.Fill(TileType::Rocks); }
    TestWorld w;
};

TEST_F(CellInfoTest, TheCardNamesTheCropItsStageTheDaysLeftAndTheWater) {
    struct Case {
        TileType type;
        std::vector<std::string> has;
        std::vector<std::string> hasNot;
    };
    // The leading line break in "\nполито" pins the word to the start of a line. Without it the
    // text would also be found inside "не полито", and the dry and watered seeds could not be told
    // apart. Days left fall from 3 for the seed to 1 for Tomato_2, and the ripe Tomato_3 shows no
    // day count.
    const Case cases[] = {
        {TileType::Sand, {"Песок", "мотыг"}, {}},
        {TileType::Soil, {"Вскопанная"}, {}},
        {TileType::Rocks, {"Камень"}, {}},
        {TileType::TomatoSeed, {"Томат", "семя", "до урожая: 3 дня", "не полито"}, {"\nполито"}},
        {TileType::WateredTomatoSeed, {"Томат", "семя", "до урожая: 3 дня", "\nполито"}, {"не полито"}},
        {TileType::Tomato_2, {"Томат", "растёт", "до урожая: 1 день"}, {}},
        {TileType::Tomato_3, {"Томат", "созрело"}, {"до урожая"}},
        {TileType::Weed, {"Сорняк"}, {}},
    };
    for (const Case& c : cases) {
        w.Set(0, 0, c.type);
        const std::string text = DescribeCell(w.Cell(0, 0));
        for (const std::string& part : c.has)
            EXPECT_NE(text.find(part), std::string::npos) << EnumName(c.type).value_or("?") << ": " << text;
        for (const std::string& part : c.hasNot)
            EXPECT_EQ(text.find(part), std::string::npos) << EnumName(c.type).value_or("?") << ": " << text;
    }
}

TEST_F(CellInfoTest, ABuildingPartIsDescribedByItsBuilding) {
    w.Set(0, 0, TileType::Biogen_empty);
    // A reverse search limited to position 0 is a test for how the text begins: the card has to
    // open with the building's name, not merely mention it.
    EXPECT_EQ(DescribeCell(w.Cell(0, 0)).rfind("Биоген", 0), 0u);
    w.Set(0, 0, TileType::Freshener_Construction);
    EXPECT_NE(DescribeCell(w.Cell(0, 0)).find("строится"), std::string::npos);
}

TEST_F(CellInfoTest, ARefusedClickSaysWhyAndTeachesTheOrder) {
    struct Case {
        Tool tool;
        TileType cell;
        int energy;
        const char* toast;  // null: the click acts and says nothing
    };
    const Case cases[] = {
        {Tool::Hoe, TileType::Rocks, 5, refusal::kRock},
        {Tool::Hoe, TileType::Soil, 5, refusal::kAlreadyHoed},
        {Tool::Hoe, TileType::Sand, 0, refusal::kNoEnergy},
        {Tool::Hoe, TileType::Sand, 5, nullptr},
        {Tool::SeedBag, TileType::Sand, 5, refusal::kHoeFirst},
        {Tool::SeedBag, TileType::WateredSoil, 5, refusal::kSowBeforeWater},
        {Tool::SeedBag, TileType::TomatoSeed, 5, refusal::kAlreadySown},
        {Tool::Watercan, TileType::Sand, 5, refusal::kHoeFirst},
        {Tool::Watercan, TileType::WateredTomatoSeed, 5, refusal::kAlreadyWatered},
        {Tool::Watercan, TileType::Tomato_1, 5, refusal::kNoWaterNeeded},
        {Tool::Watercan, TileType::Tomato_3, 5, refusal::kRipe},
        {Tool::Collect, TileType::Soil, 5, refusal::kSowFirst},
        {Tool::Collect, TileType::Tomato_1, 5, refusal::kNotRipe},
        {Tool::Collect, TileType::Rocks, 5, refusal::kRock},
    };
    // Ten seeds are in the bag so that a lack of seeds cannot be the reason given; the sowing
    // cases must then be refused because of the cell.
    w.inventory().seedsInventory[CropsType::Tomato] = 10;
    w.player().seedBagCrop = CropsType::Tomato;
    for (const Case& c : cases) {
        w.Set(0, 0, c.cell);
        // Energy is set anew for each case, so one case's click cannot change the next one's
        // outcome. On the same sand the hoe is refused at 0 and acts at 5.
        w.player().SetEnergy(c.energy, false);
        w.player().ChangeTool(static_cast<int>(c.tool));
        // The toast stays until replaced, so it is emptied before the click. Otherwise the case
        // that expects silence would read the refusal left by the case before it.
        UIScript::instance->hud.toast.clear();
        w.ClickCell(0, 0);
        EXPECT_EQ(UIScript::instance->hud.toast, c.toast ? c.toast : "")
            << EnumName(c.tool).value_or("?") << " on " << EnumName(c.cell).value_or("?");
    }
}

TEST_F(CellInfoTest, SowingWithoutSeedsSaysSo) {
    w.Set(0, 0, TileType::Soil);
    // Clearing the map removes the tomato key altogether, so a crop with no entry has to count as
    // zero seeds. The cell is bare soil, which would otherwise accept the sowing.
    w.inventory().seedsInventory.clear();
    w.player().ChangeTool(2);
    w.ClickCell(0, 0);
    EXPECT_EQ(UIScript::instance->hud.toast, refusal::kNoSeeds);
}

}  // namespace
}  // namespace sotka
