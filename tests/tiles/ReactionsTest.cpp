// The cells' reactions on the shipped catalogue: what each tool, day and
// event does to a cell and its neighbours.

#include <gtest/gtest.h>

#include "TestWorld.h"
#include "calendar/TimeManager.h"
#include "economy/SeedShopScript.h"

namespace sotka {
namespace {

using test::TestWorld;

class ReactionsTest : public ::testing::Test {
protected:
    // Fills the field with weeds and turns everything eight or more steps from the centre into
    // rock, leaving a disc of radius 7 to work in. Both kinds are inert in most tests, so a change
    // can be traced to the cells a test places.
    void SetUp() override {
        w.Fill(TileType::Weed);  // weeds pass only the collect test
        for (const auto& e : w.field->tiles)
            if (HexDistance(e.coord, {}) >= 8) e.tile->type = TileType::Rocks;
        w.inventory().coins = 0;
        w.log().Clear();
        // Effects hands over the sounds gathered since the last call and empties the list. Calling
        // it here drops those from the setup, so tests can compare the full list.
        w.Effects();
    }
    SmartTile& C(int x, int y) { return w.Cell(x, y); }
    // Neighbour i of (x, y).
    SmartTile& N(int x, int y, int i) { return *w.field->GetTile(GetHexNeighbor({x, y, 0}, i)); }
    // Every neighbour of (x, y) set to `type`.
    void Around(int x, int y, TileType type) {
        for (SmartTile* n : w.field->GetHexNeighbors({x, y, 0})) n->type = type;
    }
    // Reads the catalogue row, so that an expected amount or successor follows the shipped data
    // instead of being copied into the test.
    static const TileData& R(TileType t) { return TilesTable::Row(t); }
    TestWorld w;
};

TEST_F(ReactionsTest, HoeingSandGivesSoilWithTheHoeAnimationThenWaitsAndSounds) {
    C(0, 0).type = TileType::Sand;
    // Run plays the reaction to its end and returns the time it took in game seconds, which is how
    // the tests tell waits in sequence from waits side by side.
    EXPECT_DOUBLE_EQ(w.Run(C(0, 0).OnHoed(0.5f)), 0.5);
    EXPECT_EQ(C(0, 0).type, TileType::Soil);
    EXPECT_EQ(w.Effects(), std::vector<Sounds>{Sounds::Hoed});
    EXPECT_TRUE(C(0, 0).isActive);
}

TEST_F(ReactionsTest, HoeingAStrawberryWatersUpToTwoThirstyNeighbours) {
    C(0, 0).type = TileType::Strawberry_1;
    N(0, 0, 2).type = TileType::Soil;
    w.Run(C(0, 0).OnHoed(0.5f));
    EXPECT_EQ(N(0, 0, 2).type, TileType::WateredSoil);
    EXPECT_EQ(C(0, 0).type, TileType::Strawberry_1);

    // The second round starts from five dry neighbours, since neighbour 0 goes back to weed. With
    // more candidates than the strawberry may water, the limit of two shows; the first round had a
    // single candidate.
    Around(0, 0, TileType::Soil);
    N(0, 0, 0).type = TileType::Weed;
    const double t = w.Run(C(0, 0).OnHoed(0.5f));
    int watered = 0;
    for (SmartTile* n : w.field->GetHexNeighbors({0, 0, 0})) watered += n->type == TileType::WateredSoil;
    EXPECT_EQ(watered, 2);
    EXPECT_DOUBLE_EQ(t, 1.5);  // two waterings, one after the other, then its own wait
}

TEST_F(ReactionsTest, WateringADandelionHoesUpToTwoNeighbours) {
    C(0, 0).type = TileType::Dandellion_1;
    Around(0, 0, TileType::Sand);
    w.Run(C(0, 0).OnWatered(0.5f));
    int soil = 0;
    for (SmartTile* n : w.field->GetHexNeighbors({0, 0, 0})) soil += n->type == TileType::Soil;
    EXPECT_EQ(soil, 2);
    EXPECT_EQ(C(0, 0).type, TileType::Dandellion_1);
}

TEST_F(ReactionsTest, SeedingSoilSowsEachCropsSeed) {
    // A weed is no sowable seed: its row keeps plain soil, though the sowing sound is still
    // played.
    const std::pair<CropsType, TileType> sown[] = {
        {CropsType::Tomato, TileType::TomatoSeed},
        {CropsType::Eggplant, TileType::EggplantSeed},
        {CropsType::Corn, TileType::CornSeed},
        {CropsType::Dandellion, TileType::DandellionSeed},
        {CropsType::Strawberry, TileType::StrawberrySeed},
        {CropsType::Fern, TileType::FernSeed},
        {CropsType::Cactus, TileType::CactusSeed},
        {CropsType::Beautyflower, TileType::Beautyflowerseed_1},
        {CropsType::Flycatcher, TileType::FlycatherSeed_1},
        {CropsType::Onion, TileType::OnionSeed},
        {CropsType::Weed, TileType::Soil},
        {CropsType::Pumpkin, TileType::Pumpkinseed_1},
        {CropsType::Radish, TileType::RadishSeed},
        {CropsType::Peanut, TileType::PeanutSeed},
    };
    for (auto [crop, seed] : sown) {
        C(0, 0).type = TileType::Soil;
        w.Run(C(0, 0).OnSeeded(crop, 0.5f));
        EXPECT_EQ(C(0, 0).type, seed) << NameOrNumber(crop);
        EXPECT_EQ(w.Effects(), std::vector<Sounds>{Sounds::Seeded}) << NameOrNumber(crop);
    }
    C(0, 0).type = TileType::Soil;
    // The negative time is a signal, not a wait: with it a Beautyflower sowing gives a sibling
    // instead of the first seed stage.
    w.Run(C(0, 0).OnSeeded(CropsType::Beautyflower, -1.0f));
    EXPECT_EQ(C(0, 0).type, TileType::BeautyflowerSibling);
}

TEST_F(ReactionsTest, APumpkinSeedGrowsItsPumpkinNeighboursAndStartsBigger) {
    C(0, 0).type = TileType::Soil;
    N(0, 0, 0).type = TileType::Pumpkinseed_1;
    N(0, 0, 2).type = TileType::WateredPumpkinseed_3;
    N(0, 0, 4).type = TileType::GrownPumpkinseed_2;
    N(0, 0, 5).type = TileType::Pumpkin_1;  // ripe pumpkins do not count
    // Each seed neighbour moves up one stage but not past the third, and keeps its dry, watered or
    // grown form. So stage 1 becomes 2, the watered 3 stays, and the grown 2 becomes 3. With three
    // such neighbours the new seed itself starts at stage 3.
    w.Run(C(0, 0).OnSeeded(CropsType::Pumpkin, 0.5f));
    EXPECT_EQ(N(0, 0, 0).type, TileType::Pumpkinseed_2);
    EXPECT_EQ(N(0, 0, 2).type, TileType::WateredPumpkinseed_3);
    EXPECT_EQ(N(0, 0, 4).type, TileType::GrownPumpkinseed_3);
    EXPECT_EQ(N(0, 0, 5).type, TileType::Pumpkin_1);
    EXPECT_EQ(C(0, 0).type, TileType::Pumpkinseed_3);
}

TEST_F(ReactionsTest, SeedingAPartOfTheSeedDoublerFillsItAndSetsTheAmbarCrop) {
    const Vector3Int c{0, 0, 0};
    C(0, 0).type = TileType::SeedDoubler_empty;
    N(0, 0, 5).type = TileType::SeedDoubler_T1;
    N(0, 0, 0).type = TileType::SeedDoubler_T2;
    N(0, 0, 1).type = TileType::SeedDoubler_T3;
    // The seed is dropped on a part, neighbour 0, but the change lands on the building's centre;
    // the part keeps its own type.
    w.Run(w.field->GetTile(GetHexNeighbor(c, 0))->OnSeeded(CropsType::Corn, 0.5f));
    EXPECT_EQ(C(0, 0).type, TileType::SeedDoubler_full);
    EXPECT_EQ(w.field->seedShop->AmbarType, CropsType::Corn);
    EXPECT_EQ(N(0, 0, 0).type, TileType::SeedDoubler_T2);
}

TEST_F(ReactionsTest, MirroredSeedingCostsASeedPerPairWhileSeedsLast) {
    // Radishes at the lower and upper left both mirror onto the left cell.
    C(0, 0).type = TileType::Soil;
    N(0, 0, 3).type = TileType::Radish_1;
    N(0, 0, 5).type = TileType::Radish_1;
    N(0, 0, 4).type = TileType::Soil;
    // OnSeeded does not charge for the cell it is called on, only for the mirrored ones. Both
    // radishes point at the same left cell, so one seed must cover it and the count must end at 0,
    // not at -1.
    w.inventory().seedsInventory[CropsType::Tomato] = 1;
    w.Run(C(0, 0).OnSeeded(CropsType::Tomato, 0.5f));
    EXPECT_EQ(N(0, 0, 4).type, TileType::TomatoSeed);
    EXPECT_EQ(w.inventory().SeedCount(CropsType::Tomato), 0);

    // Without a seed in the bag the mirror does not sow.
    C(0, 0).type = TileType::Soil;
    N(0, 0, 4).type = TileType::Soil;
    w.Run(C(0, 0).OnSeeded(CropsType::Tomato, 0.5f));
    EXPECT_EQ(N(0, 0, 4).type, TileType::Soil);
    EXPECT_EQ(w.inventory().SeedCount(CropsType::Tomato), 0);
}

// A row to the left of the sown cell: radish, soil, radish, soil, ... Each
// mirror runs inside the one before it, so the inner ones test the bag while
// the outer ones are still sowing; each must find its seed already paid.
TEST_F(ReactionsTest, MirroredSeedingAlongARadishRowNeverOwesSeeds) {
    // The row has three soil cells, at x = -2, -4 and -6, so no more than three seeds can be used.
    // With 5 in the bag, 3 are sown and 2 are left; with 1, the chain stops after the nearest
    // cell.
    const struct { int seeds, sown, left; } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {5, 3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seeds);
        C(0, 0).type = TileType::Soil;
        // In C++ an odd negative number leaves a remainder of -1, which still counts as true, so
        // odd x gets the radish and even x the soil.
        for (int x = -1; x >= -6; --x) C(x, 0).type = x % 2 ? TileType::Radish_1 : TileType::Soil;
        w.inventory().seedsInventory[CropsType::Tomato] = c.seeds;
        w.Run(C(0, 0).OnSeeded(CropsType::Tomato, 0.1f));
        int sown = 0;
        for (int x = -2; x >= -6; x -= 2) sown += C(x, 0).type == TileType::TomatoSeed;
        EXPECT_EQ(sown, c.sown);
        EXPECT_EQ(w.inventory().SeedCount(CropsType::Tomato), c.left);
    }
}

// The wind sows the seeds it takes from the bag; a sowing next to a ripe
// radish mirrors and pays a further seed from the bag, which the wind must
// not take again.
TEST_F(ReactionsTest, WindNextToARipeRadishNeverLeavesASeedCountBelowZero) {
    // The wind picks cells at random, so twelve fixed seeds try different orders while each run
    // stays repeatable.
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        w.engine.random().Seed(seed);
        C(0, 0).type = TileType::Soil;
        C(-1, 0).type = TileType::Radish_1;
        C(-2, 0).type = TileType::Soil;
        // Two seeds meet two soil cells on either side of the radish. Whichever cell the wind sows
        // first, the mirror pays for the other, and the bag is empty. Taking the wind's full two
        // as well would leave the count at -1.
        w.inventory().seedsInventory[CropsType::Tomato] = 2;
        w.Run(w.inventory().WindyDay(w.field));
        EXPECT_EQ(w.inventory().SeedCount(CropsType::Tomato), 0);
        EXPECT_EQ(C(0, 0).type, TileType::TomatoSeed);
        EXPECT_EQ(C(-2, 0).type, TileType::TomatoSeed);
    }
}

TEST_F(ReactionsTest, HarvestMultipliersForFernsAndTheLoveDay) {
    const int amount = R(TileType::Tomato_3).collectAmount;
    C(0, 0).type = TileType::Tomato_3;
    N(0, 0, 1).type = TileType::Fern_1;
    N(0, 0, 4).type = TileType::WateredFern_1;  // more ferns do not raise it further
    TimeManager::instance->daysHappenings[0] = HappeningType::Love;
    w.Run(C(0, 0).OnCollected(false, 0.5f / 3));
    // Fern and Love day each double the harvest, giving four times the catalogue amount. If the
    // second fern counted too, the factor would be eight.
    EXPECT_EQ(w.inventory().cropsCollected, amount * 4);
    EXPECT_EQ(w.inventory().coins, amount * 4);
    EXPECT_EQ(C(0, 0).type, TileType::Soil);
    EXPECT_EQ(w.Effects(), std::vector<Sounds>{Sounds::Collect});
}

TEST_F(ReactionsTest, AnOnionHarvestsItsRipeNeighboursFirstAndYieldsOnePerNeighbour) {
    C(0, 0).type = TileType::Onion_1;
    Around(0, 0, TileType::Soil);
    N(0, 0, 0).type = TileType::Fern_1;  // ferns do not double onions; this one is ripe
    N(0, 0, 2).type = TileType::Radish_1;
    N(0, 0, 3).type = TileType::Corn_1;
    TimeManager::instance->daysHappenings[0] = HappeningType::Love;
    w.Run(C(0, 0).OnCollected(false, 0.5f / 3));
    std::map<CropsType, int> got;
    for (CropsType c : w.inventory().cropsCollectedQueue) ++got[c];
    // Four onions are doubled by the Love day to 8. The ripe fern next to it must add nothing
    // here; with its doubling the count would be 16.
    EXPECT_EQ(got[CropsType::Onion], 4 * 2);
    EXPECT_EQ(w.inventory().cropsCollectedQueue.back(), CropsType::Onion);  // the onion comes last
    for (int i : {0, 2, 3}) EXPECT_EQ(N(0, 0, i).type, TileType::Soil) << i;
    EXPECT_EQ(C(0, 0).type, TileType::Soil);
}

TEST_F(ReactionsTest, AWeedGivesCoinsAndWithTheGreenScytheWeedsToo) {
    C(0, 0).type = TileType::Weed;
    w.Run(C(0, 0).OnCollected(false, 0.1f));
    EXPECT_EQ(w.inventory().coins, 1);
    EXPECT_EQ(w.inventory().cropsCollected, 0);
    // A fresh weed is used because the first has been collected. Coins carry over from the first
    // harvest, so 3 means that this one brought two.
    C(1, 0).type = TileType::Weed;
    w.Run(C(1, 0).OnCollected(true, 0.1f));
    EXPECT_EQ(w.inventory().coins, 3);  // one for the weed, one for the weed crop
    EXPECT_EQ(w.inventory().cropsCollected, 1);
}

TEST_F(ReactionsTest, APeanutChainFollowsTheFirstPeanutNeighbour) {
    for (int x = 0; x < 5; ++x) C(x, 0).type = TileType::Peanut_1;
    for (int x = 0; x < 5; ++x) N(x, 0, 0).type = N(x, 0, 2).type = TileType::Soil;
    // One call on the first cell empties the whole row, as each collected peanut passes the
    // harvest to a peanut beside it. Five cells bring five crops.
    w.Run(C(0, 0).OnCollected(false, 0.1f));
    for (int x = 0; x < 5; ++x) EXPECT_EQ(C(x, 0).type, TileType::Soil) << x;
    EXPECT_EQ(w.inventory().cropsCollected, 5);
}

TEST_F(ReactionsTest, ClickingTheBiogenTurnsANearbyWeedIntoEnergy) {
    Around(0, 0, TileType::Soil);
    C(0, 0).type = TileType::Biogen_empty;
    N(0, 0, 5).type = TileType::Biogen_T1;
    N(0, 0, 0).type = TileType::Biogen_T2;
    N(0, 0, 1).type = TileType::Biogen_T3;
    // The cells on this side are cleared to soil so that two weeds remain there, at (3, 0) and (2,
    // 1).
    for (auto [x, y] : {std::pair{2, 0}, {3, 0}, {4, 0}, {1, 1}, {2, 1}, {3, 1}}) C(x, y).type = TileType::Soil;
    C(3, 0).type = TileType::Weed;
    C(2, 1).type = TileType::Weed;
    w.player().curEnergy = 4;
    // Through a part: the click runs on the biogen's centre.
    const double t = w.Run(N(0, 0, 0).OnClicked(0.5f));
    EXPECT_EQ(w.player().curEnergy, 5);
    // Either weed may be chosen, so the test counts the cells that turned to soil. Exactly one
    // weed is used for one point of energy, from 4 to 5.
    EXPECT_EQ((C(3, 0).type == TileType::Soil) + (C(2, 1).type == TileType::Soil), 1);
    EXPECT_EQ(C(0, 0).type, TileType::Biogen_empty);
    EXPECT_GE(t, 1.5);
    EXPECT_TRUE(w.Effects().empty());  // no sound, no mirror
    // At full energy a further click must not lift the value above the maximum.
    w.player().curEnergy = w.player().maxEnergy;
    w.Run(C(0, 0).OnClicked(0.5f));
    EXPECT_EQ(w.player().curEnergy, w.player().maxEnergy);
}

TEST_F(ReactionsTest, NewDayGrowthByTheCatalogueAndByTheCellsOwnRules) {
    C(0, 0).type = TileType::WateredTomatoSeed;
    w.Run(C(0, 0).OnNeyDayed(0.1f));
    EXPECT_EQ(C(0, 0).type, R(TileType::WateredTomatoSeed).NewDaySwitch);

    // Corn spreads to its one free neighbour.
    C(2, 2).type = TileType::WateredCornSeed;
    // The other neighbours are weeds, which leaves the corn a single place to spread to and makes
    // the result certain.
    N(2, 2, 3).type = TileType::Soil;
    w.Run(C(2, 2).OnNeyDayed(0.1f));
    EXPECT_EQ(C(2, 2).type, TileType::Corn_1);
    EXPECT_EQ(N(2, 2, 3).type, TileType::CornSeed);

    // The radish costs two coins a day, never below zero.
    C(-3, 0).type = TileType::Radish_1;
    // One coin is less than the daily cost of two, so plain subtraction would give -1; the count
    // has to stop at 0.
    w.inventory().coins = 1;
    w.Run(C(-3, 0).OnNeyDayed(0.1f));
    EXPECT_EQ(w.inventory().coins, 0);

    // The tractor with no sand on the field does nothing.
    C(4, 4).type = TileType::Tractor_1;
    w.Run(C(4, 4).OnNeyDayed(0.1f));
    EXPECT_EQ(C(4, 4).type, TileType::Tractor_1);
    C(-4, -4).type = TileType::Sand;
    // Hoeing takes 10 × 0.1 = 1.0 seconds and the tractor's own wait adds 0.1. The comparison
    // allows a small error because 0.1f is not exact.
    EXPECT_NEAR(w.Run(C(4, 4).OnNeyDayed(0.1f)), 1.1, 1e-6);  // the hoe takes ten times as long
    EXPECT_EQ(C(-4, -4).type, TileType::Soil);
}

TEST_F(ReactionsTest, WetSoilTurnsToAWeedAboutEveryOtherDay) {
    int weeds = 0;
    for (int i = 0; i < 200; ++i) {
        // The cell is made wet again for each trial, as the reaction changes it. At a chance of
        // one half, 200 trials give about 100 weeds with a spread near 7, so the bounds of 60 and
        // 140 leave ample room for chance.
        C(0, 0).type = TileType::WateredSoil;
        w.Run(C(0, 0).OnNeyDayed(0.0f));
        weeds += C(0, 0).type == TileType::Weed;
    }
    EXPECT_GT(weeds, 60);
    EXPECT_LT(weeds, 140);
}

TEST_F(ReactionsTest, ABloomingBeautyflowerSowsSiblingsOnEveryFreeSoilCell) {
    int soil = 0;
    // Rings 3 and 4 hold 18 + 24 = 42 cells, of which 40 become soil. None touches the flower, so
    // sowing them shows that it reaches across the field, not just to its neighbours.
    for (const auto& e : w.field->tiles)
        if (HexDistance(e.coord, {}) >= 3 && HexDistance(e.coord, {}) <= 4 && soil < 40) {
            e.tile->type = TileType::Soil;
            ++soil;
        }
    C(0, 0).type = TileType::WateredBeautyflowerseed_7;
    w.Run(C(0, 0).OnNeyDayed(0.1f));
    EXPECT_EQ(C(0, 0).type, TileType::Beautyflower_1);
    EXPECT_EQ(w.field->GetAllTiles(TileType::BeautyflowerSibling).size(), 40u);
    // One sowing sound for each of the 40 siblings and nothing else: the bloom itself is silent.
    EXPECT_EQ(w.Effects(), std::vector<Sounds>(40, Sounds::Seeded));
}

TEST_F(ReactionsTest, FlycatcherSeedsSowOneTwoThenThreeAcrossTheField) {
    for (const auto& e : w.field->tiles)
        if (HexDistance(e.coord, {}) == 5) e.tile->type = TileType::Soil;
    C(0, 0).type = TileType::FlycatherSeed_1;
    // The totals include the first cell: 1 + 1 = 2 after the first day, 2 + 2 = 4 after the second
    // and 4 + 3 = 7 after the third.
    const std::size_t expected[] = {2, 4, 7};
    for (std::size_t day = 0; day < 3; ++day) {
        w.Run(C(0, 0).OnNeyDayed(0.1f));
        std::size_t seeds = 0;
        for (TileType t : {TileType::FlycatherSeed_1, TileType::FlycatherSeed_2, TileType::FlycatherSeed_3})
            seeds += w.field->GetAllTiles(t).size();
        EXPECT_EQ(seeds, expected[day]) << day;
        // Only the first cell grows here; the sown seeds wait.
        for (auto& e : w.field->tiles)
            if (e.tile != &C(0, 0) && e.tile->type != TileType::Soil && HexDistance(e.coord, {}) == 5)
                e.tile->type = TileType::FlycatherSeed_1;
    }
    // Three days bring the cell to its third seed stage and no further.
    EXPECT_EQ(C(0, 0).type, TileType::FlycatherSeed_3);
}

TEST_F(ReactionsTest, APeanutSeedBesideAnotherCropDiesAndWithersATrail) {
    // A line of ripe peanuts; the spreading one at its end can sow only onto
    // (0, 1), which touches a tomato.
    Around(0, 0, TileType::Weed);
    C(0, 0).type = TileType::WateredPeanutSeed;
    C(0, 1).type = TileType::Soil;
    // The tomato touches the cell that will be sown, (0, 1), but lies two rows from the spreading
    // peanut at (0, 0). So it is the new seed that dies, and the rest follows from it.
    C(1, 2).type = TileType::Tomato_3;
    C(-1, 0).type = TileType::Peanut_1;
    C(-2, 0).type = TileType::Peanut_1;
    w.Run(C(0, 0).OnNeyDayed(0.1f));
    EXPECT_EQ(C(0, 1).type, TileType::PeanutDead);
    EXPECT_EQ(C(0, 0).type, TileType::PeanutDead);  // the new seed's first peanut neighbour
    // Withering runs from peanut to peanut back along the line and takes ripe ones as well as the
    // seed that spread.
    EXPECT_EQ(C(-1, 0).type, TileType::PeanutDead);
    EXPECT_EQ(C(-2, 0).type, TileType::PeanutDead);
}

TEST_F(ReactionsTest, ErosionAndInsectsOnSingleCells) {
    // Erosion dries plain soil to sand but turns wet soil into a weed, and it helps the cactus
    // seed to grow. The ripe tomato maps to itself, standing for cells that erosion leaves alone.
    const std::pair<TileType, TileType> eroded[] = {{TileType::Soil, TileType::Sand},
                                                    {TileType::WateredSoil, TileType::Weed},
                                                    {TileType::CactusSeed, TileType::Cactus_1},
                                                    {TileType::Freshener_full, TileType::Freshener_empty},
                                                    {TileType::Tomato_3, TileType::Tomato_3}};
    for (auto [from, to] : eroded) {
        C(0, 0).type = from;
        w.Run(C(0, 0).OnErosioned(0.1f));
        EXPECT_EQ(C(0, 0).type, to) << NameOrNumber(from);
    }
    C(0, 0).type = TileType::Tomato_3;
    w.Run(C(0, 0).OnInsected(0.1f));
    EXPECT_EQ(C(0, 0).type, TileType::Soil);
    EXPECT_TRUE(C(0, 0).isActive);
    C(0, 0).type = TileType::FlycatherSeed_3;
    // Insects destroy the tomato but feed the third flycatcher seed, which turns into Flycather_1.
    // That cell stays inactive when the reaction ends, while the eaten tomato's cell is active
    // again.
    w.Run(C(0, 0).OnInsected(0.5f));
    EXPECT_EQ(C(0, 0).type, TileType::Flycather_1);
    EXPECT_FALSE(C(0, 0).isActive);
}

}  // namespace
}  // namespace sotka
