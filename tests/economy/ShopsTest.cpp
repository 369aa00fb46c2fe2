// The seed shop and the tool shop on the play scene, with catalogue rows of
// their own: what the draws may offer, where offers stand, what buying and
// the paid draws cost and save, the ambar offer, and the saved state.

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

#include "TestWorld.h"
#include "catalogue/CatalogueTables.h"
#include "economy/InventoryManager.h"
#include "economy/SeedShopScript.h"
#include "economy/ToolShopPanel.h"
#include "persistence/SaveLoadManager.h"
#include "ui/UIScript.h"

namespace sotka {
namespace {

using test::TestWorld;
using Flags = std::vector<bool>;
using Crops = std::vector<CropsType>;
using Tools = std::vector<ToolType>;

// Drives both shops through their draw, press and restore calls and reads the outcome from the
// offers, the purse, the save counter, the sounds and the log. The two row builders make catalogue
// entries, which the fixture puts into the shared tables before it rebuilds the inventory and the
// offers. Draws are random, so tests either repeat them and collect what was shown, or draw once
// and read the price from the row that came up. Saved offers are flags by catalogue row, which
// ties the restore tests to the row order set in the fixture. Tests that replace a shop's static
// instance put the fixture's shop back at the end.
CropSO CropRow(CropsType type, bool canBeBought, int cost, int buyAmount, int rarity) {
    CropSO c;
    c.name = NameOrNumber(type);
    c.type = type;
    c.CanBeBought = canBeBought;
    c.cost = cost;
    c.buyAmount = buyAmount;
    c.Rarity = rarity;
    c.SeedSprite = "seed/" + c.name;
    c.explainText = "about " + c.name;
    return c;
}

// Sprite and text are derived from the type's name, so each row has values of its own and an offer
// filled from the wrong row shows up. A row with `always` false is drawn only after its tool is
// unlocked.
ToolSO ToolRow(ToolType type, bool always, int cost, int buyAmount) {
    ToolSO t;
    t.name = NameOrNumber(type);
    t.type = type;
    t.isAlwaysAvailable = always;
    t.cost = cost;
    t.buyAmount = buyAmount;
    t.firstSprite = "tool/" + t.name;
    t.explainText = "about " + t.name;
    return t;
}

// Matches level and whole text, so other warnings do not count. Tests that want every warning use
// the log's own Count instead.
std::size_t Warnings(const CapturingLog& log, const std::string& text) {
    return static_cast<std::size_t>(std::count_if(log.lines.begin(), log.lines.end(), [&](const LogLine& l) {
        return l.level == LogLevel::Warning && l.text == text;
    }));
}

// The play scene with two crops for sale (Tomato, Corn), two that the food
// market unlocks (Beautyflower, Peanut) and the weed; three tools always for
// sale and two unlocked ones. Both shops are open, 100 coins in the purse.
class ShopsTest : public ::testing::Test {
protected:
    // Brings both shops to the same state for each test: built from the rows below, open, and with
    // nothing drawn yet.
    void SetUp() override {
        SceneObject& o = w.engine.activeScene()->CreateObject("ShopsTest");
        // A shop is added only where none exists, because a second one removes itself and would
        // leave nothing to test.
        if (!SeedShopScript::instance) o.AddComponent<SeedShopScript>();
        if (!ToolShopPanel::instance) o.AddComponent<ToolShopPanel>();
        seeds = SeedShopScript::instance;
        tools = ToolShopPanel::instance;
        inv = InventoryManager::instance;
        hud = UIScript::instance;
        // The order of the rows matters: saved flag 0 is Tomato, 1 Beautyflower, 2 Corn, 3 Peanut
        // and 4 the weed. Moving a row changes what the restore tests expect.
        CropsTable::instance->Crops = {
            CropRow(CropsType::Tomato, true, 5, 5, 0), CropRow(CropsType::Beautyflower, false, 20, 2, 2),
            CropRow(CropsType::Corn, true, 4, 4, 1),   CropRow(CropsType::Peanut, false, 8, 3, 1),
            CropRow(CropsType::Weed, false, 0, 0, 0),
        };
        // Flag order for the tool shop: 0 Doublehoe, 1 Carpetseeder, 2 Unlimitedwatercan, 3
        // Weatherometr, 4 Greenscythe. Only 0, 2 and 3 can be drawn without an unlock.
        ToolsTable::instance->ToolsSO = {
            ToolRow(ToolType::Doublehoe, true, 15, 7),         ToolRow(ToolType::Carpetseeder, false, 30, 5),
            ToolRow(ToolType::Unlimitedwatercan, true, 30, 5), ToolRow(ToolType::Weatherometr, true, 10, 30),
            ToolRow(ToolType::Greenscythe, false, 15, 7),
        };
        inv->GenerateInventory();
        // Set after the inventory is generated, so the purse holds exactly 100 whatever that call
        // leaves in it.
        inv->coins = 100;
        // The offers are rebuilt here because a shop that already existed may hold offers for
        // other rows.
        seeds->GenerateButtons();
        tools->GenerateButtons();
        // The seed shop opens only while the market is closed and the tool shop only while it is
        // open, so the market is switched between the two Open calls.
        hud->CloseMarketPlace();
        ASSERT_TRUE(seeds->Open());
        hud->OpenMarketPlace();
        ASSERT_TRUE(tools->Open());
        hud->CloseMarketPlace();
        // Drops the lines logged during setup, since several tests count warnings from zero.
        w.log().Clear();
        // Reading the effects also empties the list, so a later read returns only the sounds made
        // by the test itself.
        w.Effects();
    }
    // A running total; tests take it before an action and compare the difference.
    int Saves() const { return SaveLoadManager::instance->saveCount; }
    // Sets the bought flag directly, without a purchase. Draws read the flags when they run, so an
    // unlock counts from the next draw on, with no rebuild of the offers.
    void Unlock(CropsType crop) { inv->isCropsBoughtD[ToInt(crop)] = true; }
    void Unlock(ToolType tool) { inv->isToolsBoughtD[ToInt(tool)] = true; }
    TestWorld w;
    // Borrowed pointers to the shops and singletons of the scene; the fixture does not delete
    // them. They also serve to put a static instance back after a test has replaced it.
    SeedShopScript* seeds = nullptr;
    ToolShopPanel* tools = nullptr;
    InventoryManager* inv = nullptr;
    UIScript* hud = nullptr;
};

// --- Seed shop ---------------------------------------------------------------

TEST_F(ShopsTest, SeedOffersFollowTheCatalogueAndShowTheirRarityFrame) {
    // The weed has an offer too, the fifth, although no draw may show it.
    ASSERT_EQ(seeds->SeedButtons.size(), 5u);
    // The frame follows the row's rarity: 0 shows neither edge, 1 the rare edge and 2 the
    // legendary one. Corn has 1 and Beautyflower 2.
    struct Case {
        CropsType crop;
        const char* cost;
        bool rare, legendary;
    };
    for (const Case& c : {Case{CropsType::Tomato, "5", false, false}, Case{CropsType::Beautyflower, "20", false, true},
                          Case{CropsType::Corn, "4", true, false}, Case{CropsType::Peanut, "8", true, false}}) {
        SCOPED_TRACE(NameOrNumber(c.crop));
        // The map stores pointers and Find returns a pointer to the stored one, or null for an
        // unknown crop, hence the check and the double dereference.
        SeedOffer* const* found = seeds->buttonsD.Find(c.crop);
        ASSERT_TRUE(found);
        const SeedOffer& o = **found;
        // Building the offers shows none of them; that is left to a draw or a restore.
        EXPECT_FALSE(o.Shown());
        EXPECT_EQ(o.root->name, NameOrNumber(c.crop));
        EXPECT_EQ(o.root->parent(), seeds->panel);
        EXPECT_EQ(o.costText->text, c.cost);
        EXPECT_EQ(o.explainText->text, "about " + NameOrNumber(c.crop));
        EXPECT_EQ(o.OfferImage->sprite, "seed/" + NameOrNumber(c.crop));
        EXPECT_EQ(o.RareEdge->shown, c.rare);
        EXPECT_EQ(o.LegendaryEdge->shown, c.legendary);
    }
    // A rebuild replaces the offers instead of adding to them.
    const std::size_t children = seeds->panel->children().size();
    seeds->GenerateButtons();
    EXPECT_EQ(seeds->panel->children().size(), children);
}

TEST_F(ShopsTest, SeedDrawsOfferTwoDifferentCropsForSaleOrUnlockedOnTheTwoSlots) {
    struct Case {
        const char* name;
        Crops unlocked;
        std::set<CropsType> pool;
    };
    for (const Case& c : {
             Case{"for sale only", {}, {CropsType::Tomato, CropsType::Corn}},
             Case{"an unlocked crop joins",
                  {CropsType::Peanut},
                  {CropsType::Tomato, CropsType::Corn, CropsType::Peanut}},
             // Unlocked and for sale at once must not fill both slots alone.
             Case{"unlocked and for sale", {CropsType::Tomato}, {CropsType::Tomato, CropsType::Corn}},
         }) {
        SCOPED_TRACE(c.name);
        // Clears the unlocks of the case before. Without it Peanut would still be in the pool of
        // the third case.
        inv->GenerateIsBoughtData();
        for (CropsType crop : c.unlocked) Unlock(crop);
        // An offer outside the pool keeps its visibility: start each case
        // from a fresh build so one case's offers do not leak into the next.
        seeds->GenerateButtons();
        std::set<CropsType> seen;
        // Many draws, so that each crop of the pool turns up. If three crops are equally likely,
        // one of them is absent from a given draw with a chance of 1/3, and from all 200
        // practically never.
        for (int i = 0; i < 200; ++i) {
            seeds->ChangeSeeds();
            const Crops shown = seeds->VisibleCrops();
            ASSERT_EQ(shown.size(), 2u);
            ASSERT_NE(shown[0], shown[1]);
            // VisibleCrops lists the offers in slot order, so the first crop must stand on the
            // first position and the second on the other.
            for (int slot = 0; slot < 2; ++slot) {
                const SeedOffer& o = **seeds->buttonsD.Find(shown[slot]);
                EXPECT_EQ(o.root->position, seeds->slotPosition[slot]);
            }
            seen.insert(shown.begin(), shown.end());
        }
        // Set equality checks both directions: nothing outside the pool was shown, and no crop of
        // the pool was left out.
        EXPECT_EQ(seen, c.pool);
    }
}

TEST_F(ShopsTest, SeedDrawSkipsCropsThatLeftTheCatalogue) {
    // With Corn gone, only Tomato would be for sale; the unlocked Peanut gives the draw a second
    // crop to fill both slots.
    Unlock(CropsType::Peanut);
    // The offers are not rebuilt afterwards, so Corn still has an offer but no row. The draw has
    // to go by the table, not by the offers it has.
    CropsTable::instance->Crops.erase(CropsTable::instance->Crops.begin() + 2);  // Corn
    std::set<CropsType> seen;
    for (int i = 0; i < 50; ++i) {
        seeds->ChangeSeeds();
        for (CropsType c : seeds->VisibleCrops()) seen.insert(c);
    }
    EXPECT_EQ(seen, (std::set<CropsType>{CropsType::Tomato, CropsType::Peanut}));
}

TEST_F(ShopsTest, SeedDrawWithTooFewCropsShowsWhatThereIsAndWarns) {
    CropsTable::instance->Crops = {CropRow(CropsType::Tomato, true, 5, 5, 0), CropRow(CropsType::Weed, false, 0, 0, 0)};
    seeds->GenerateButtons();
    seeds->ChangeSeeds();
    // One crop for two slots: Tomato is shown once rather than twice, and the slot left empty
    // costs a single warning.
    EXPECT_EQ(seeds->VisibleCrops(), Crops{CropsType::Tomato});
    EXPECT_EQ(w.log().Count(LogLevel::Warning), 1u);

    // The weed alone is no crop for sale, so the draw must end with nothing shown instead of
    // looking for a candidate.
    CropsTable::instance->Crops = {CropRow(CropsType::Weed, false, 0, 0, 0)};
    seeds->GenerateButtons();
    seeds->ChangeSeedsNewDay();
    EXPECT_TRUE(seeds->VisibleCrops().empty());
}

TEST_F(ShopsTest, TheFirstDrawBuildsTheOffers) {
    SceneObject& o = w.engine.activeScene()->CreateObject("Fresh");
    SeedShopScript::instance = nullptr;  // room for a second shop in this scene
    auto& fresh = o.AddComponent<SeedShopScript>();
    // Nothing has called GenerateButtons on this shop in the test, so the draw must build the
    // offers before it can show two of them.
    fresh.ChangeSeedsNewDay();
    EXPECT_EQ(fresh.SeedButtons.size(), 5u);
    EXPECT_EQ(fresh.VisibleCrops().size(), 2u);
    EXPECT_TRUE(fresh.ChangeButtonShown());
    w.engine.DestroyImmediate(o);
    // Put back only after the temporary shop is destroyed, so that whatever its destruction does
    // to the static pointer is overwritten.
    SeedShopScript::instance = seeds;
}

TEST_F(ShopsTest, ThePaidSeedDrawNeedsTheCoinsAndWaitsForTheNextDay) {
    seeds->ChangeCost = 7;
    struct Case {
        int coins;
        bool paid;
    };
    // One coin below the price of 7 and exactly the price: 6 coins stay 6, while 7 coins become 0.
    for (const Case& c : {Case{6, false}, Case{7, true}}) {
        SCOPED_TRACE(c.coins);
        // Starts each case with a fresh draw and a usable change button; a paid draw would
        // otherwise use the button up for the rest of the day.
        seeds->ChangeSeedsNewDay();
        inv->coins = c.coins;
        const Flags before = seeds->GetButtonsData();
        const int saves = Saves();
        // True means that the button took the press, not that a draw was paid for. With 6 coins it
        // is still true, and only the purse and the offers tell that nothing happened.
        EXPECT_TRUE(seeds->PressChange());
        EXPECT_EQ(inv->coins, c.paid ? 0 : c.coins);
        EXPECT_EQ(seeds->ChangeButtonShown(), !c.paid);
        if (!c.paid) {
            EXPECT_EQ(seeds->GetButtonsData(), before);
        }
        // Once paid, not again today, whatever the purse holds.
        inv->coins = 50;
        EXPECT_EQ(seeds->PressChange(), !c.paid);
        // In the unpaid case this second press is the one that pays, 50 - 7 = 43. In the paid case
        // the button is gone and the 50 stay.
        EXPECT_EQ(inv->coins, c.paid ? 50 : 43);
        EXPECT_EQ(Saves(), saves);  // the paid draw leaves saving to the next action
    }
    seeds->ChangeSeedsNewDay();
    EXPECT_TRUE(seeds->ChangeButtonShown());
}

TEST_F(ShopsTest, APaidSeedDrawDrawsAgain) {
    inv->coins = 1000;
    // Holds ordered lists, so Tomato then Corn and Corn then Tomato count as two entries. With
    // nothing unlocked these are the only two possible.
    std::set<Crops> shown;
    for (int i = 0; i < 20; ++i) {
        // The paid draw works once a day, so each round needs a new day before it can press again.
        seeds->ChangeSeedsNewDay();
        ASSERT_TRUE(seeds->PressChange());
        shown.insert(seeds->VisibleCrops());
    }
    // If both orders are equally likely, twenty rounds all showing the same one have a chance of 1
    // in 2^19.
    EXPECT_GT(shown.size(), 1u);  // two crops in two orders
    EXPECT_EQ(inv->coins, 1000 - 20 * seeds->ChangeCost);
}

TEST_F(ShopsTest, BuyingASeedPaysAddsOnePackSavesAndAlwaysClicks) {
    seeds->ChangeSeeds();
    // The draw decides between Tomato and Corn, so price and pack size are read from the row and
    // not written out here.
    const CropsType crop = seeds->VisibleCrops()[0];
    const CropSO& row = *CropsTable::CropByType(crop);
    struct Case {
        int coins;
        bool bought;
    };
    // One coin short, then the exact price. For Tomato that is 4 coins, which buy nothing, and 5
    // coins, which buy 5 seeds and leave the purse empty.
    for (const Case& c : {Case{row.cost - 1, false}, Case{row.cost, true}}) {
        SCOPED_TRACE(c.coins);
        inv->coins = c.coins;
        const int before = inv->SeedCount(crop);
        const int saves = Saves();
        // A press on a shown offer counts as taken even when the coins do not reach; the checks
        // below tell the two outcomes apart.
        EXPECT_TRUE(seeds->PressBuy(crop));
        EXPECT_EQ(inv->SeedCount(crop), before + (c.bought ? row.buyAmount : 0));
        EXPECT_EQ(inv->coins, c.bought ? 0 : c.coins);
        EXPECT_EQ(Saves(), saves + (c.bought ? 1 : 0));
        // Exactly one click per press, for the refused purchase as well. The read empties the list
        // for the next round.
        EXPECT_EQ(w.Effects(), std::vector<Sounds>{Sounds::Button});
        EXPECT_EQ(seeds->VisibleCrops()[0], crop);  // seed offers stay after a sale
    }
}

TEST_F(ShopsTest, OnlyShownSeedOffersOfAnOpenShopCanBePressed) {
    seeds->ChangeSeeds();
    const Crops shown = seeds->VisibleCrops();
    // Beautyflower has an offer but is neither for sale nor unlocked, so it is hidden whatever the
    // draw picked.
    EXPECT_FALSE(seeds->PressBuy(CropsType::Beautyflower));  // not drawn
    EXPECT_FALSE(seeds->PressBuy(CropsType::Radish));        // not in the catalogue
    // Closing must block even an offer that was drawn, and the paid draw with it.
    seeds->Close();
    EXPECT_FALSE(seeds->PressBuy(shown[0]));
    EXPECT_FALSE(seeds->PressChange());
    // None of the four refused presses may have taken coins.
    EXPECT_EQ(inv->coins, 100);
}

TEST_F(ShopsTest, TheSeedShopOpensOnlyOffMarketDaysAndTheToolShopOnlyOnThem) {
    // The fixture leaves both shops open, so they are closed first; otherwise the Open calls would
    // not start from a closed shop.
    seeds->Close();
    tools->Close();
    hud->OpenMarketPlace();
    EXPECT_FALSE(seeds->Open());
    EXPECT_TRUE(tools->Open());
    // Closed before the market ends, so the last IsOpen check depends only on the refused Open.
    tools->Close();
    hud->CloseMarketPlace();
    EXPECT_TRUE(seeds->Open());
    EXPECT_FALSE(tools->Open());
    EXPECT_TRUE(seeds->IsOpen());
    EXPECT_FALSE(tools->IsOpen());
}

TEST_F(ShopsTest, WeedOrAnUnknownCropWithdrawsTheAmbarOfferAndSavesMinusOne) {
    // The weed has a row in the table and Radish has none; both must end in the same state, with
    // Weed as the type and -1 as the saved value.
    for (CropsType crop : {CropsType::Weed, CropsType::Radish}) {
        SCOPED_TRACE(NameOrNumber(crop));
        // Puts a real offer up in each round, so there is something to withdraw.
        seeds->SetAmbarCrop(CropsType::Corn);
        ASSERT_TRUE(seeds->AmbarShown());
        EXPECT_EQ(seeds->GetAmbarSeedData(), ToInt(CropsType::Corn));
        seeds->SetAmbarCrop(crop);
        EXPECT_FALSE(seeds->AmbarShown());
        EXPECT_EQ(seeds->AmbarType, CropsType::Weed);
        EXPECT_EQ(seeds->GetAmbarSeedData(), -1);
        EXPECT_FALSE(seeds->PressAmbarBuy());
    }
}

TEST_F(ShopsTest, TwoCropsSownIntoSeedDoublersLeaveOnlyTheSecondOnSaleOnePackPerPress) {
    // A seed doubler on the field, sown twice through its part.
    ASSERT_EQ(w.field->seedShop, seeds);
    const Vector3Int centre{0, 0, 0};
    // The centre with its neighbours 5, 0 and 1 makes up the doubler. The types are written
    // straight into the cells, without the placement path.
    w.Cell(0, 0).type = TileType::SeedDoubler_empty;
    w.field->GetTile(GetHexNeighbor(centre, 5))->type = TileType::SeedDoubler_T1;
    w.field->GetTile(GetHexNeighbor(centre, 1))->type = TileType::SeedDoubler_T3;
    // The seeds are sown on a part and not on the centre, so the crop has to find its way from the
    // part to the centre and on to the shop.
    SmartTile& part = *w.field->GetTile(GetHexNeighbor(centre, 0));
    part.type = TileType::SeedDoubler_T2;
    w.Run(part.OnSeeded(CropsType::Corn, 0.1f));
    w.Run(part.OnSeeded(CropsType::Tomato, 0.1f));
    ASSERT_EQ(seeds->AmbarType, CropsType::Tomato);
    EXPECT_EQ(seeds->ambarSprite->sprite, "seed/Tomato");
    // Each sowing sets the offer anew, and its listener must replace the earlier one. With two
    // listeners, one press would sell twice.
    EXPECT_EQ(seeds->ambarBuyButton->ListenerCount(), 1u);

    // Counted after the sowing, so the differences below come from the purchase alone.
    const int corn = inv->SeedCount(CropsType::Corn);
    const int tomato = inv->SeedCount(CropsType::Tomato);
    const int saves = Saves();
    EXPECT_TRUE(seeds->PressAmbarBuy());
    // Tomato's row gives 5 seeds for 5 coins, so one press takes the purse from 100 to 95.
    EXPECT_EQ(inv->SeedCount(CropsType::Tomato), tomato + 5);
    EXPECT_EQ(inv->SeedCount(CropsType::Corn), corn);
    EXPECT_EQ(inv->coins, 95);
    EXPECT_EQ(Saves(), saves + 1);
}

TEST_F(ShopsTest, SeedShopStateSurvivesASaveAndARestore) {
    // Widens the pool to three crops, so that another day's draw can differ from the saved one in
    // more than its order.
    Unlock(CropsType::Peanut);
    struct Case {
        const char* name;
        bool paid;
        CropsType ambar;
    };
    for (const Case& c :
         {Case{"fresh day", false, CropsType::Weed}, Case{"after a paid draw", true, CropsType::Peanut}}) {
        SCOPED_TRACE(c.name);
        seeds->ChangeSeedsNewDay();
        if (c.paid) {
            ASSERT_TRUE(seeds->PressChange());
        }
        seeds->SetAmbarCrop(c.ambar);
        // The flags, the change button and the ambar number are all that the restore gets; the
        // list of shown crops is kept only for comparison.
        const Flags buttons = seeds->GetButtonsData();
        const Crops shown = seeds->VisibleCrops();
        const bool change = seeds->ChangeButtonShown();
        const int ambar = seeds->GetAmbarSeedData();

        // Another day and another ambar crop, then back to the saved state.
        seeds->ChangeSeedsNewDay();
        // Changes the ambar offer from what was saved, so the restore has to overwrite it and, in
        // the first case, withdraw it.
        seeds->SetAmbarCrop(CropsType::Corn);
        seeds->SetSeedShopWithData(buttons, change, ambar);

        EXPECT_EQ(seeds->GetButtonsData(), buttons);
        const Crops restored = seeds->VisibleCrops();
        // Compared as sets because the flags do not record the slots. Corn then Tomato is saved as
        // flags 2 and 0 and comes back as Tomato then Corn.
        EXPECT_EQ(std::set<CropsType>(restored.begin(), restored.end()),
                  std::set<CropsType>(shown.begin(), shown.end()));
        EXPECT_EQ(seeds->ChangeButtonShown(), !c.paid);
        EXPECT_EQ(seeds->AmbarType, c.ambar);
        EXPECT_EQ(seeds->AmbarShown(), c.ambar != CropsType::Weed);
        EXPECT_EQ(seeds->GetAmbarSeedData(), ambar);
    }
}

TEST_F(ShopsTest, RestoredSeedOffersTakeTheSlotsInCatalogueOrder) {
    struct Case {
        const char* name;
        std::optional<Flags> saved;
        Crops shown;
        std::size_t warnings;
    };
    // Flag n belongs to catalogue row n. Of the three flags 0, 1 and 2, the first two fill the
    // slots and Corn is hidden with a warning. A sixth flag has no row and is passed over
    // silently, missing flags count as not shown, and no saved flags at all show nothing.
    for (const Case& c : {
             Case{"second and fourth",
                  Flags{false, true, false, true, false},
                  {CropsType::Beautyflower, CropsType::Peanut},
                  0},
             Case{"one too many",
                  Flags{true, true, true, false, false},
                  {CropsType::Tomato, CropsType::Beautyflower},
                  1},
             Case{"longer than the catalogue", Flags{false, false, true, false, false, true}, {CropsType::Corn}, 0},
             Case{"shorter than the catalogue", Flags{true}, {CropsType::Tomato}, 0},
             Case{"none saved", std::nullopt, {}, 0},
         }) {
        SCOPED_TRACE(c.name);
        w.log().Clear();
        // The cases run on the same shop, so each restore must also hide what the one before it
        // showed. The -1 stands for no ambar offer.
        seeds->SetSeedShopWithData(c.saved, true, -1);
        EXPECT_EQ(seeds->VisibleCrops(), c.shown);
        for (std::size_t slot = 0; slot < c.shown.size(); ++slot)
            EXPECT_EQ((*seeds->buttonsD.Find(c.shown[slot]))->root->position, seeds->slotPosition[slot]);
        // The message is compared whole, so a change to the shop's wording must be made here too.
        EXPECT_EQ(Warnings(w.log(), "Лишняя активная кнопка"), c.warnings);
        EXPECT_FALSE(seeds->AmbarShown());
        EXPECT_EQ(seeds->GetAmbarSeedData(), -1);
    }
}

// --- Tool shop ---------------------------------------------------------------

TEST_F(ShopsTest, ToolOffersFollowTheCatalogueNamedAfterTheirTool) {
    ASSERT_EQ(tools->ToolButtons.size(), 5u);
    // The expected values come from the table rows themselves, so the weekly pool plays no part:
    // locked tools get an offer as well.
    for (const ToolSO& row : ToolsTable::instance->ToolsSO) {
        SCOPED_TRACE(row.name);
        const ToolOffer& o = **tools->buttonD.Find(row.type);
        EXPECT_FALSE(o.Shown());
        EXPECT_EQ(o.root->name, row.name);
        EXPECT_EQ(o.root->parent(), tools->panel);
        EXPECT_EQ(o.costText->text, std::to_string(row.cost));
        EXPECT_EQ(o.explainText->text, row.explainText);
        EXPECT_EQ(o.OfferImage->sprite, row.firstSprite);
    }
}

TEST_F(ShopsTest, ToolDrawsOfferTwoDifferentToolsAlwaysForSaleOrUnlocked) {
    struct Case {
        const char* name;
        Tools unlocked;
        std::set<ToolType> pool;
    };
    // The rows flagged as always available, which form the pool while nothing is unlocked.
    const std::set<ToolType> always{ToolType::Doublehoe, ToolType::Unlimitedwatercan, ToolType::Weatherometr};
    std::set<ToolType> withSeeder = always;
    withSeeder.insert(ToolType::Carpetseeder);
    for (const Case& c :
         {Case{"always for sale", {}, always}, Case{"an unlocked tool joins", {ToolType::Carpetseeder}, withSeeder}}) {
        SCOPED_TRACE(c.name);
        // Unlocks are not cleared between the cases. That works because the first case unlocks
        // nothing; a case added after the second would still have Carpetseeder in its pool.
        for (ToolType t : c.unlocked) Unlock(t);
        std::set<ToolType> seen;
        for (int i = 0; i < 200; ++i) {
            tools->ChangeTools();
            const Tools shown = tools->VisibleTools();
            ASSERT_EQ(shown.size(), 2u);
            ASSERT_NE(shown[0], shown[1]);
            for (int slot = 0; slot < 2; ++slot)
                EXPECT_EQ((*tools->buttonD.Find(shown[slot]))->root->position, tools->slotPosition[slot]);
            // Unlike a paid draw, this one leaves the change button usable, so it can be repeated
            // without limit.
            EXPECT_TRUE(tools->ChangeButtonShown());
            seen.insert(shown.begin(), shown.end());
        }
        EXPECT_EQ(seen, c.pool);
    }
}

TEST_F(ShopsTest, BuyingAToolHidesItsOfferKeepsTheOtherAndSavesAtOnce) {
    hud->OpenMarketPlace();
    ASSERT_TRUE(tools->Open());
    tools->ChangeTools();
    // A copy taken before the purchase, since the shop's own list shrinks once an offer is sold.
    const Tools shown = tools->VisibleTools();
    const ToolSO& row = *ToolsTable::ToolByType(shown[0]);
    struct Case {
        int coins;
        bool bought;
    };
    // One coin short and the exact price, on the same offer. The refused purchase must leave it in
    // place, or the second round would have nothing to press.
    for (const Case& c : {Case{row.cost - 1, false}, Case{row.cost, true}}) {
        SCOPED_TRACE(c.coins);
        inv->coins = c.coins;
        const int saves = Saves();
        EXPECT_TRUE(tools->PressBuy(shown[0]));
        EXPECT_EQ(inv->coins, c.bought ? 0 : c.coins);
        EXPECT_EQ(inv->IsToolWorking(shown[0]), c.bought);
        // The inventory has an entry for the tool before it is bought, at 0, so Find can be
        // dereferenced in both rounds.
        EXPECT_EQ(*inv->toolsInventory.Find(shown[0]), c.bought ? row.buyAmount : 0);
        EXPECT_EQ(Saves(), saves + (c.bought ? 1 : 0));
        // A seed offer can be bought again, but a tool offer goes with its sale. The other offer
        // stays, so the list drops from two tools to one.
        EXPECT_EQ(tools->VisibleTools(), c.bought ? Tools{shown[1]} : shown);
        EXPECT_EQ(w.Effects(), std::vector<Sounds>{Sounds::Button});
    }
    // A bought offer stays away until the next draw.
    EXPECT_FALSE(tools->PressBuy(shown[0]));
    tools->ChangeTools();
    EXPECT_EQ(tools->VisibleTools().size(), 2u);
}

TEST_F(ShopsTest, ThePaidToolDrawPaysSavesAndComesBackWithTheNextMarketDay) {
    hud->OpenMarketPlace();
    ASSERT_TRUE(tools->Open());
    tools->ChangeToolCost = 9;
    tools->ChangeTools();
    struct Case {
        int coins;
        bool paid;
    };
    // With the price at 9, 8 coins change nothing and 9 leave an empty purse. The unpaid press
    // does not use up the button, so the second round can still press it.
    for (const Case& c : {Case{8, false}, Case{9, true}}) {
        SCOPED_TRACE(c.coins);
        inv->coins = c.coins;
        const int saves = Saves();
        EXPECT_TRUE(tools->PressChange());
        EXPECT_EQ(inv->coins, c.paid ? 0 : c.coins);
        EXPECT_EQ(tools->ChangeButtonShown(), !c.paid);
        // The paid tool draw saves by itself, whereas the paid seed draw does not.
        EXPECT_EQ(Saves(), saves + (c.paid ? 1 : 0));
        EXPECT_EQ(tools->VisibleTools().size(), 2u);
    }
    // Ordinary days draw seeds only; the paid tool draw stays used up.
    inv->coins = 100;
    seeds->ChangeSeedsNewDay();
    // False here means that the button is gone; the 100 coins would have been enough.
    EXPECT_FALSE(tools->PressChange());
    EXPECT_EQ(inv->coins, 100);
    tools->ChangeTools();  // the next market day
    EXPECT_TRUE(tools->ChangeButtonShown());
}

TEST_F(ShopsTest, RestoredToolOffersBeyondTheSlotsAreHiddenWithAWarningEach) {
    struct Case {
        const char* name;
        std::optional<Flags> saved;
        bool change;
        Tools shown;
        std::size_t warnings;
    };
    // Flags 0, 2 and 3 give Doublehoe and Unlimitedwatercan the two slots, and Weatherometr is
    // hidden with one warning. Four flags hide two tools, hence two warnings. Carpetseeder and
    // Greenscythe are shown though nothing is unlocked, because a restore goes by the flags and
    // not by the pool.
    for (const Case& c : {
             Case{"three for two slots",
                  Flags{true, false, true, true, false},
                  false,
                  {ToolType::Doublehoe, ToolType::Unlimitedwatercan},
                  1},
             Case{"four for two slots",
                  Flags{true, true, true, true, false},
                  true,
                  {ToolType::Doublehoe, ToolType::Carpetseeder},
                  2},
             Case{"one", Flags{false, false, false, false, true}, true, {ToolType::Greenscythe}, 0},
             Case{"none saved", std::nullopt, false, {}, 0},
         }) {
        SCOPED_TRACE(c.name);
        w.log().Clear();
        tools->SetToolShopWithData(c.saved, c.change);
        EXPECT_EQ(tools->VisibleTools(), c.shown);
        for (std::size_t slot = 0; slot < c.shown.size(); ++slot)
            EXPECT_EQ((*tools->buttonD.Find(c.shown[slot]))->root->position, tools->slotPosition[slot]);
        EXPECT_EQ(Warnings(w.log(), "Лишняя активная кнопка"), c.warnings);
        EXPECT_EQ(tools->ChangeButtonShown(), c.change);
    }
}

TEST_F(ShopsTest, ToolShopStateSurvivesASaveAndARestore) {
    hud->OpenMarketPlace();
    tools->ChangeTools();
    // Leaves a single offer, so the paid draw that follows has to fill both slots again.
    ASSERT_TRUE(tools->PressBuy(tools->VisibleTools()[1]));
    ASSERT_TRUE(tools->PressChange());
    const Flags buttons = tools->GetButtons();
    const Tools shown = tools->VisibleTools();
    // Also shows that the draw was paid for: PressChange returns true with too few coins as well,
    // but then only one offer would be left.
    ASSERT_EQ(std::count(buttons.begin(), buttons.end(), true), 2);

    // Draws other offers and brings the change button back, so the restore has both to put right.
    tools->ChangeTools();
    tools->SetToolShopWithData(buttons, false);
    EXPECT_EQ(tools->GetButtons(), buttons);
    EXPECT_FALSE(tools->ChangeButtonShown());
    std::set<ToolType> a(shown.begin(), shown.end()), b;
    for (ToolType t : tools->VisibleTools()) b.insert(t);
    EXPECT_EQ(a, b);
}

TEST_F(ShopsTest, AToolDrawUsesNoMoreSlotsThanTheLayoutHas) {
    // The number of positions limits the draw. Three tools are for sale, so one slot shows one
    // tool, and the shorter layout is no cause for a warning.
    tools->slotPosition = {{10, 10}};
    tools->ChangeTools();
    EXPECT_EQ(tools->VisibleTools().size(), 1u);
    EXPECT_EQ(w.log().Count(LogLevel::Warning), 0u);
    // With no positions at all the draw shows nothing, yet it still has to bring the change button
    // back.
    tools->slotPosition.clear();
    tools->ChangeTools();
    EXPECT_TRUE(tools->VisibleTools().empty());
    EXPECT_TRUE(tools->ChangeButtonShown());
}

TEST_F(ShopsTest, ToolDrawWithoutAnyToolForSaleShowsNothingAndWarns) {
    // The only row is neither always available nor unlocked, so the pool is empty although the
    // catalogue is not.
    ToolsTable::instance->ToolsSO = {ToolRow(ToolType::Carpetseeder, false, 30, 5)};
    tools->GenerateButtons();
    tools->ChangeTools();
    EXPECT_TRUE(tools->VisibleTools().empty());
    // One warning for the whole draw, not one for each empty slot.
    EXPECT_EQ(w.log().Count(LogLevel::Warning), 1u);
}

// --- Both ----------------------------------------------------------------------

TEST_F(ShopsTest, ASecondShopRemovesItselfWithoutTouchingThePanelItWasGiven) {
    Panel panel("Shared");
    SceneObject& o = w.engine.activeScene()->CreateObject("Duplicates");
    // Both instances are already taken, so each new shop must notice this before it builds
    // anything in the panel.
    o.AddComponent<SeedShopScript>(&panel);
    o.AddComponent<ToolShopPanel>(&panel);
    EXPECT_TRUE(panel.children().empty());
    EXPECT_EQ(SeedShopScript::instance, seeds);
    EXPECT_EQ(ToolShopPanel::instance, tools);
    // The removal is checked only after a step of the engine, as the object need not vanish within
    // AddComponent.
    w.engine.Step(0.02);
    EXPECT_EQ(w.engine.activeScene()->Find("Duplicates"), nullptr);
}

TEST_F(ShopsTest, ButtonsLeftInAGivenPanelDoNothingOnceTheShopIsGone) {
    // Declared in the test and not owned by the shop, so the panel and the buttons in it outlive
    // the shop.
    Panel panel("Shared");
    SceneObject& o = w.engine.activeScene()->CreateObject("OwnPanel");
    // Makes room for this shop; with the fixture's instance in place it would remove itself.
    ToolShopPanel::instance = nullptr;
    auto& shop = o.AddComponent<ToolShopPanel>(&panel);
    ASSERT_EQ(ToolShopPanel::instance, &shop);
    shop.ChangeTools();
    ASSERT_FALSE(panel.children().empty());
    // Both pointers are taken while the shop is alive, because its map and members cannot be read
    // after the destruction.
    Button* buy = (*shop.buttonD.Find(shop.VisibleTools()[0]))->BuyButton;
    Button* change = shop.ChangeButton;

    w.engine.DestroyImmediate(o);
    EXPECT_EQ(ToolShopPanel::instance, nullptr);
    // Click returns true because the button itself still works; what it calls must not reach into
    // the destroyed shop or take coins.
    EXPECT_TRUE(buy->Click());
    EXPECT_TRUE(change->Click());
    EXPECT_EQ(inv->coins, 100);
    ToolShopPanel::instance = tools;
}

}  // namespace
}  // namespace sotka
