// The food market with the shipped catalogue: its three grids, the
// confirmation page, what unlocking pays, saves and reaches, the rising
// building price, and the market on a restored game and in the HUD.

#include <gtest/gtest.h>

#include "TestWorld.h"
#include "catalogue/CatalogueTables.h"
#include "economy/BuildingShopPanel.h"
#include "economy/SeedShopScript.h"
#include "economy/ToolShopPanel.h"
#include "modes/GameModeManager.h"
#include "persistence/SaveLoadManager.h"
#include "platform/UiController.h"
#include "ui/HudView.h"
#include "ui/UIScript.h"

namespace sotka {
namespace {

using test::TestWorld;

// The market is open in a full test world with fixed prices, so the amounts in the tests don't
// depend on the scene's settings. A building's price comes from the progression, while crops and
// tools have one flat price each.
class BuildingShopTest : public ::testing::Test {
protected:
    void SetUp() override {
        market().buildingPriceProgression = {30, 70, 110, 150, 190};
        market().cropPrice = 20;
        market().toolPrice = 15;
        // Set before Open(), because whether the market opens depends on the HUD offering it.
        UIScript::instance->hud.buildingShopShown = true;
        ASSERT_TRUE(market().Open());
    }
    BuildingShopPanel& market() { return *BuildingShopPanel::instance; }
    InventoryManager& inv() { return w.inventory(); }
    // Reads the save file back from disk, so a test sees what was really written and not the state
    // in memory.
    std::optional<GameSaveProfile> Saved() { return GameSaveProfile::LoadJson(SaveLoadManager::filepath, w.log()); }
    TestWorld w;
};

TEST_F(BuildingShopTest, TheGridsOfferBuildingsOnSaleAndTheCropsAndToolsTheOtherShopsDoNotSell) {
    // Collects the keys in the container's own order, so the expected lists below check the order
    // of the offers as well.
    auto keys = [](const auto& offers) {
        std::vector<std::string> out;
        for (const auto& [key, offer] : offers) out.push_back(NameOrNumber(key));
        return out;
    };
    // Sprinkler_target has a record in the buildings table but is not for sale, so five of the six
    // records become offers.
    EXPECT_EQ(keys(market().buildingButtonsD),
              (std::vector<std::string>{"Biogen", "Freshener", "Sprinkler", "SeedDoubler", "Tractor"}));
    EXPECT_EQ(keys(market().cropButtonsD), (std::vector<std::string>{"Beautyflower", "Flycatcher", "Peanut"}));
    EXPECT_EQ(keys(market().toolButtonsD), (std::vector<std::string>{"Carpetseeder", "Greenscythe", "Wetscythe"}));
    EXPECT_EQ(market().BuildingsGrid->children().size(), 5u);
    const FoodMarketOffer& biogen = market().buildingButtonsD.at(BuildingType::Biogen);
    EXPECT_EQ(biogen.name->text, "Биоген");
    EXPECT_EQ(biogen.image->sprite, BuildingsTable::BuildingByType(BuildingType::Biogen)->offerSprite);
    // A second build replaces the offers.
    market().GenerateButtons();
    // Still 3 and not 6: the old buttons are removed before the new ones are added.
    EXPECT_EQ(market().CropsGrid->children().size(), 3u);
}

TEST_F(BuildingShopTest, TheConfirmPageAsksThePriceAndIsUsableOnlyWithEnoughCrops) {
    struct Case {
        int crops;
        bool usable;
    };
    // The first building costs 30, so 29 is one short and 30 is just enough. The usable case must
    // come last, because the checks after the loop read the purchase it leaves in hand.
    for (Case c : {Case{29, false}, Case{30, true}}) {
        inv().AllCropsCollected = c.crops;
        ASSERT_TRUE(market().PressOffer(BuildingType::Tractor));
        EXPECT_TRUE(market().ConfirmShown());
        EXPECT_EQ(market().costText->text, "Открыть за 30");
        EXPECT_EQ(market().nameText->text, "Трактор");
        EXPECT_EQ(market().ConfirmButton->interactable, c.usable);
        // Pressing a button that isn't interactable does nothing and answers false.
        EXPECT_EQ(market().PressConfirm(), c.usable);
    }
    EXPECT_TRUE(w.player().isBuilding);  // the confirmed purchase is carried, not paid
    EXPECT_EQ(inv().AllCropsCollected, 30);
}

TEST_F(BuildingShopTest, OpeningAnotherItemLeavesOnlyItsActionOnTheConfirmButton) {
    inv().AllCropsCollected = 100;
    market().PressOffer(CropsType::Peanut);
    market().PressOffer(ToolType::Greenscythe);
    // The confirm button is shared by all offers. If the Peanut action stayed attached, one press
    // would unlock both items and charge for both.
    EXPECT_EQ(market().ConfirmButton->ListenerCount(), 1u);
    EXPECT_EQ(market().costText->text, "Открыть за 15");
    ASSERT_TRUE(market().PressConfirm());
    EXPECT_TRUE(inv().isToolsBoughtD.at(ToInt(ToolType::Greenscythe)));
    EXPECT_FALSE(inv().isCropsBoughtD.at(ToInt(CropsType::Peanut)));
    // A completed unlock closes the page and disables the offer, so it can't be paid for twice.
    EXPECT_FALSE(market().ConfirmShown());
    EXPECT_FALSE(market().toolButtonsD.at(ToolType::Greenscythe).button->interactable);
}

TEST_F(BuildingShopTest, ACropUnlockIsSavedWithItsPaymentAndReachesTheNextSeedDraws) {
    // Exactly the crop price, so the payment must bring the stock to 0.
    inv().AllCropsCollected = 20;
    ASSERT_TRUE(market().PressOffer(CropsType::Peanut));
    ASSERT_TRUE(market().PressConfirm());
    EXPECT_EQ(inv().AllCropsCollected, 0);
    EXPECT_EQ(inv().SeedCount(CropsType::Peanut), CropsTable::CropByType(CropsType::Peanut)->buyAmount);
    EXPECT_FALSE(market().PressOffer(CropsType::Peanut));  // a bought offer stays unusable
    // The save made for the free pack already holds the payment.
    const auto saved = Saved();
    ASSERT_TRUE(saved);
    // The order of steps matters here: giving out the pack before taking the payment would write a
    // file with the crop unlocked and the 20 crops still there.
    EXPECT_EQ(saved->allCrops, 0);
    EXPECT_TRUE(saved->cropBoughtData->at(ToInt(CropsType::Peanut)));

    bool offered = false;
    // One draw shows just part of the pool, so the shop is redrawn until Peanut turns up, with 300
    // draws as the limit. Without the unlock reaching the pool it would never appear.
    for (int draw = 0; draw < 300 && !offered; ++draw) {
        SeedShopScript::instance->ChangeSeeds();
        for (CropsType c : SeedShopScript::instance->VisibleCrops()) offered = offered || c == CropsType::Peanut;
    }
    EXPECT_TRUE(offered);
}

TEST_F(BuildingShopTest, AToolUnlockAddsItsSupplyAndReachesTheNextToolDraws) {
    inv().AllCropsCollected = 15;
    ASSERT_TRUE(market().PressOffer(ToolType::Carpetseeder));
    ASSERT_TRUE(market().PressConfirm());
    EXPECT_EQ(inv().AllCropsCollected, 0);
    // The stock equals one buyAmount, so the supply is added once.
    EXPECT_EQ(*inv().toolsInventory.Find(ToolType::Carpetseeder),
              ToolsTable::ToolByType(ToolType::Carpetseeder)->buyAmount);
    bool offered = false;
    for (int draw = 0; draw < 300 && !offered; ++draw) {
        ToolShopPanel::instance->ChangeTools();
        for (ToolType t : ToolShopPanel::instance->VisibleTools()) offered = offered || t == ToolType::Carpetseeder;
    }
    EXPECT_TRUE(offered);
}

TEST_F(BuildingShopTest, EachBuildingBoughtMakesTheNextDearerAndACancelCostsNothing) {
    inv().AllCropsCollected = 1000;
    // Goes straight to carrying the building, without the offer and its confirmation page.
    market().StartBuyingBuilding(BuildingType::Biogen);
    w.ClickCell(3, 3, PointerButton::Right);  // left without placing
    EXPECT_EQ(inv().AllCropsCollected, 1000);
    // This is a position in the price list, not an amount of crops; a cancelled purchase must not
    // move it on.
    EXPECT_EQ(market().currentBuildingPrice, 0);

    const std::pair<BuildingType, Vector3Int> buys[] = {{BuildingType::Tractor, {0, 0, 0}},
                                                        {BuildingType::Biogen, {-4, 0, 0}},
                                                        {BuildingType::SeedDoubler, {3, -3, 0}}};
    int spent = 0;
    // k counts the buildings bought and is also the index of the next price. The prices 30, 70 and
    // 110 add up to 30, 100 and 210 spent, leaving 970, 900 and 790 crops.
    for (std::size_t k = 0; k < std::size(buys); ++k) {
        // Confirming a building closes the market so that the cell can be clicked, and it has to
        // be opened again for each purchase.
        ASSERT_TRUE(market().Open());
        ASSERT_TRUE(market().PressOffer(buys[k].first));
        EXPECT_EQ(market().costText->text, "Открыть за " + std::to_string(market().buildingPriceProgression[k]));
        ASSERT_TRUE(market().PressConfirm());
        // The click that places the building is what takes the payment and raises the price.
        w.ClickCell(buys[k].second.x, buys[k].second.y);
        spent += market().buildingPriceProgression[k];
        EXPECT_EQ(inv().AllCropsCollected, 1000 - spent);
        EXPECT_EQ(market().currentBuildingPrice, static_cast<int>(k) + 1);
    }
    // A price index past the list (a damaged save) asks the last price.
    market().currentBuildingPrice = 9;
    EXPECT_EQ(market().NextBuildingPrice(), 190);
    // An index below the list is held at the first price, so -3 asks 30.
    market().currentBuildingPrice = -3;
    EXPECT_EQ(market().NextBuildingPrice(), 30);
}

TEST_F(BuildingShopTest, ARestoreWithOneBuildingBoughtShowsTheBuildingButtonAndAsksTheSecondPrice) {
    inv().AllCropsCollected = 30;
    market().PressOffer(BuildingType::Freshener);
    market().PressConfirm();
    // The purchase counts once the building is placed, so this click has to come before the save.
    w.ClickCell(0, 0);
    ASSERT_TRUE(SaveLoadManager::instance->SaveGame());
    market().Initialize();  // a new game's market, then the saved one
    // With the button hidden first, its return after LoadGame can only come from the saved state.
    EXPECT_FALSE(market().BuildingPanelButton->shown);
    SaveLoadManager::instance->LoadGame();
    EXPECT_TRUE(market().BuildingPanelButton->shown);
    // GetBuildingPrice gives the index, 1 after one purchase, and NextBuildingPrice looks it up:
    // the second entry is 70.
    EXPECT_EQ(market().GetBuildingPrice(), 1);
    EXPECT_EQ(market().NextBuildingPrice(), 70);
    EXPECT_FALSE(market().buildingButtonsD.at(BuildingType::Freshener).button->interactable);
    EXPECT_TRUE(market().buildingButtonsD.at(BuildingType::Biogen).button->interactable);
    // The HUD button opens building mode.
    w.engine.Step(w.loop.frameLength);  // the HUD shows it from the next frame
    ASSERT_TRUE(market().BuildingPanelButton->Click());
    EXPECT_TRUE(w.player().isBuilding);
}

TEST_F(BuildingShopTest, TheMarketButtonShowsOnTheMonthsFirstDayAlwaysUnderTheSwitchAndNeverInTraining) {
    HudView& hud = *UIScript::instance->gameObject().GetComponent<HudView>();
    GameModeManager& mode = *GameModeManager::instance;
    struct Case {
        int day;
        bool alwaysOpen;
        GameMode gameMode;
        bool shown;
    };
    const Case cases[] = {
        {0, false, GameMode::FakeTime, true},
        {5, false, GameMode::FakeTime, false},
        {5, true, GameMode::FakeTime, true},
        {0, false, GameMode::Training, false},
    };
    for (const Case& c : cases) {
        // Back to FakeTime first, so that the mode left by the previous case can't influence the
        // opening.
        mode.GameMode = GameMode::FakeTime;
        UIScript::instance->OpenBuildingsShop();
        mode.IsBuildingsShopAlwaysOpen = c.alwaysOpen;
        // What the calendar asks of the HUD on that day.
        c.day == 0 ? UIScript::instance->OpenBuildingsShop() : UIScript::instance->CloseBuildingsShop();
        // Set after the calendar's call. The Training case therefore begins with a market that was
        // just opened for day 0, and must still hide it.
        mode.GameMode = c.gameMode;
        hud.Update(0);
        EXPECT_EQ(hud.marketButton->shown, c.shown) << c.day << " " << c.alwaysOpen;
        // Closed first, so the answer of Open() below is about opening and not about a market that
        // is still open from before.
        market().Close();
        EXPECT_EQ(market().Open(), c.shown);
    }
}

// The market laid out as the window shows it, and bought with the pointer.
TEST_F(BuildingShopTest, TheMarketFitsTheWindowAndItsOffersAndConfirmationTakeThePointer) {
    // The price of the first building. Both window sizes can use the same 30 crops, because each
    // round ends with a cancel.
    inv().AllCropsCollected = 30;
    ApproxTextMetrics metrics;
    for (Vec2 window : {Vec2{1280, 720}, Vec2{1024, 600}}) {
        ASSERT_TRUE(market().Open());
        UiController ui{metrics};
        double now = 0;
        // Each call lays the widgets out again and moves the clock on by a sixtieth of a second.
        auto frame = [&] { ui.Layout(w.engine, window, FitUiScale(window), now += 1.0 / 60); };
        auto click = [&](const Widget* target) {
            // The click goes to the centre of the widget as last laid out, so a frame must have
            // been run since the widget appeared. A widget that isn't placed counts as a failed
            // click.
            const PlacedWidget* p = ui.layout().Find(target);
            if (!p) return false;
            const Vec2 c{p->rect.x + p->rect.w / 2, p->rect.y + p->rect.h / 2};
            // The release is sent only if the press was taken, and both must be taken for the
            // click to count.
            return ui.PointerButton(PointerButton::Left, true, c) && ui.PointerButton(PointerButton::Left, false, c);
        };
        frame();
        ASSERT_NE(ui.layout().Find(market().panel), nullptr);
        // A copy: the next layout replaces the placed widgets.
        const Rect sheet = ui.layout().Find(market().panel)->rect;
        EXPECT_GE(sheet.x, 0);
        EXPECT_GE(sheet.y, 0);
        EXPECT_LE(sheet.Right(), window.x);
        EXPECT_LE(sheet.Bottom(), window.y);
        // The last row of offers, the tools, still inside the sheet.
        for (const auto& [type, offer] : market().toolButtonsD) {
            const PlacedWidget* b = ui.layout().Find(offer.button);
            ASSERT_NE(b, nullptr);
            EXPECT_LE(b->rect.Bottom(), sheet.Bottom()) << NameOrNumber(type);
            EXPECT_LE(b->rect.Right(), sheet.Right()) << NameOrNumber(type);
        }

        ASSERT_TRUE(click(market().buildingButtonsD.at(BuildingType::Biogen).button));
        // The confirmation page opened by the click gets its place in the next layout, so without
        // this frame Find would not see it.
        frame();
        ASSERT_TRUE(market().ConfirmShown());
        // This pointer is good until the next layout, so no frame may be run before its last use.
        const PlacedWidget* page = ui.layout().Find(market().ConfirmPage);
        ASSERT_NE(page, nullptr);
        EXPECT_GE(page->rect.y, sheet.y);
        EXPECT_LE(page->rect.Bottom(), sheet.Bottom());
        ASSERT_TRUE(click(market().ConfirmButton));
        EXPECT_TRUE(w.player().isBuilding);
        EXPECT_FALSE(market().IsOpen());
        // The cancel also puts down the carried building, so the next window size starts from the
        // same state.
        w.player().RightClick();  // cancel: nothing paid
        EXPECT_FALSE(w.player().isBuilding);
    }
}

}  // namespace
}  // namespace sotka
