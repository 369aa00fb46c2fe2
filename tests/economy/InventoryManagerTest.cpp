/*
 * Checks the inventory through a real scene: purse, seed and tool counts, harvest queue, bought
 * flags, the text forms used for saving, and the wind that blows seeds away. SetUp runs before
 * each test and leaves a freshly generated inventory with 5 coins, an empty log and a Tomato seed
 * bag, so expected numbers are counted from that state. Many tests run a table of cases on one
 * inventory, so state that an earlier case changed is set again at the top of the loop. Results
 * are read from the inventory itself and often from the HUD state as well, because a change that
 * the player can't see counts as a failure. The wind tests add a small tile catalogue and move the
 * routine forward by stepping the engine.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <limits>

#include "TestWorld.h"
#include "catalogue/CatalogueTables.h"
#include "economy/InventoryManager.h"
#include "modes/GameModeManager.h"
#include "persistence/SaveLoadManager.h"
#include "player/PlayerController.h"
#include "ui/UIScript.h"

namespace sotka {
namespace {

using test::Row;
using test::TestWorld;
using Strings = std::vector<std::string>;
using Flags = std::vector<bool>;

// Keeps the map's iteration order, so comparing the result with a catalogue list checks order as
// well as missing or extra keys.
template <class K>
std::vector<K> Keys(const OrderedMap<K, std::int32_t>& m) {
    std::vector<K> out;
    for (const auto& [k, v] : m) out.push_back(k);
    return out;
}

// Catalogue order is the order the inventory maps must have, and the saved text arrays follow it
// too.
std::vector<CropsType> CatalogueCrops() {
    std::vector<CropsType> out;
    for (const CropSO& c : CropsTable::instance->Crops) out.push_back(c.type);
    return out;
}

std::vector<ToolType> CatalogueTools() {
    std::vector<ToolType> out;
    for (const ToolSO& t : ToolsTable::instance->ToolsSO) out.push_back(t.type);
    return out;
}

// A warning that quotes `text` somewhere in its line.
bool Warns(const CapturingLog& log, const std::string& text) {
    return std::any_of(log.lines.begin(), log.lines.end(), [&](const LogLine& l) {
        return l.level == LogLevel::Warning && l.text.find(text) != std::string::npos;
    });
}

// The shipped play scene with a fresh inventory of 5 coins, every switch off.
class InventoryManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SceneObject& o = w.engine.activeScene()->CreateObject("InventoryTest");
        // A component is added only where the scene has not already supplied the singleton, so a
        // second instance never competes with the first.
        if (!UIScript::instance) o.AddComponent<UIScript>();
        if (!PlayerController::instance) o.AddComponent<PlayerController>();
        if (!SaveLoadManager::instance) o.AddComponent<SaveLoadManager>();
        if (!InventoryManager::instance) o.AddComponent<InventoryManager>();
        inv = InventoryManager::instance;
        hud = &UIScript::instance->hud;
        player = PlayerController::instance;
        mode = GameModeManager::instance;
        // Assigns only the GameModeData part of the manager, so the object and its instance
        // pointer stay while the switches return to their defaults.
        static_cast<GameModeData&>(*mode) = GameModeData{};
        player->Init();
        player->curEnergy = player->maxEnergy;
        // The HUD seed slot follows the crop in the bag, so this must be set before
        // GenerateInventory refreshes the HUD.
        player->seedBagCrop = CropsType::Tomato;
        inv->Init();
        // Must come before GenerateInventory, which fills the purse from startCoins.
        inv->startCoins = 5;
        // Cleared by hand because GenerateInventory deliberately leaves this total alone.
        inv->AllCropsCollected = 0;
        inv->GenerateInventory();
        // Comes last, so that warning and error counts in a test cover only what the test itself
        // caused.
        w.log().Clear();
    }
    // A running total, not a count for one test, so callers compare it with a value taken earlier.
    int Saves() const { return SaveLoadManager::instance->saveCount; }
    // Passes null for the three bought arrays, which resets those flags to false. A null seed,
    // crop or tool array likewise means zero or empty, not "leave as it is".
    void Restore(std::optional<Strings> seeds, std::optional<Strings> crops, std::optional<Strings> tools,
                 int coins = 0, int allCrops = 0) {
        inv->SetInventoryWithData(seeds, crops, tools, coins, allCrops, std::nullopt, std::nullopt, std::nullopt);
    }

    TestWorld w;
    // These pointers are borrowed from the singletons in SetUp; the fixture does not own or delete
    // them.
    InventoryManager* inv = nullptr;
    HudState* hud = nullptr;
    PlayerController* player = nullptr;
    GameModeManager* mode = nullptr;
};

TEST_F(InventoryManagerTest, NewGameFollowsTheSwitchesAndResetsEverythingButAllCrops) {
    struct Case {
        const char* name;
        bool unlimitedSeeds, unlimitedMoney;
        // The state expected after the new game; coins and cropsCollected both jump to 1000 under
        // UnlimitedMoneyCrops, while seeds depend on UnlimitedSeeds alone.
        int coins, cropsCollected, seedsPerCrop;
    };
    for (const Case& c : {Case{"plain", false, false, 5, 0, 0}, Case{"UnlimitedSeeds", true, false, 5, 0, 100},
                          Case{"UnlimitedMoneyCrops", false, true, 1000, 1000, 0}}) {
        SCOPED_TRACE(c.name);
        // Leftovers of an earlier game that a new one must not keep.
        inv->seedsInventory[CropsType::Tomato] = 3;
        inv->toolsInventory[ToolType::Wetscythe] = 4;
        inv->CollectCrop(CropsType::Corn, 2);
        inv->SetIsBoughtData(0, Flags(20, true));
        // The one leftover that must survive, since it counts across games.
        inv->AllCropsCollected = 7;
        mode->UnlimitedSeeds = c.unlimitedSeeds;
        mode->UnlimitedMoneyCrops = c.unlimitedMoney;

        inv->GenerateInventory();

        // Stops the test on a wrong key list, because the loop below visits only keys that exist
        // and could not notice a missing crop.
        ASSERT_EQ(Keys(inv->seedsInventory), CatalogueCrops());
        for (const auto& [crop, count] : inv->seedsInventory)
            EXPECT_EQ(count, crop == CropsType::Weed ? 0 : c.seedsPerCrop) << NameOrNumber(crop);
        ASSERT_EQ(Keys(inv->toolsInventory), CatalogueTools());
        for (const auto& [tool, days] : inv->toolsInventory) EXPECT_EQ(days, 0) << NameOrNumber(tool);
        EXPECT_TRUE(inv->cropsCollectedQueue.empty());
        EXPECT_EQ(inv->coins, c.coins);
        EXPECT_EQ(inv->cropsCollected, c.cropsCollected);
        EXPECT_EQ(inv->AllCropsCollected, 7);
        // The table index is 0 for crops, 1 for tools and 2 for buildings, here and in
        // SetIsBoughtData.
        EXPECT_EQ(inv->GetIsBoughtData(0), Flags(CropsTable::instance->Crops.size(), false));
        EXPECT_EQ(inv->GetIsBoughtData(1), Flags(ToolsTable::instance->ToolsSO.size(), false));
        EXPECT_EQ(inv->GetIsBoughtData(2), Flags(BuildingsTable::instance->Buildings.size(), false));
        EXPECT_EQ(hud->coins, c.coins);
        EXPECT_EQ(hud->seedSlotCrop, CropsType::Tomato);
        EXPECT_EQ(hud->seedSlotCount, c.seedsPerCrop);
        // The backpack lists only crops with seeds. Weed stays at 0 even with UnlimitedSeeds, so
        // the grid has one entry fewer than the catalogue; without the switch it is empty.
        EXPECT_EQ(hud->backpackSeeds.size(), c.seedsPerCrop ? CropsTable::instance->Crops.size() - 1 : 0u);
    }
}

// The override happens in the frame update, not in the restore, and IsUnlimitedFlag records that
// it has been done.
TEST_F(InventoryManagerTest, UnlimitedMoneyCropsOverridesARestoredGameOnceOnTheFirstFrame) {
    Restore(std::nullopt, std::nullopt, std::nullopt, 7, 3);
    w.engine.Step(0.02);
    EXPECT_EQ(inv->coins, 7);  // switch off: frames leave the purse alone
    EXPECT_FALSE(inv->IsUnlimitedFlag);

    mode->UnlimitedMoneyCrops = true;
    w.engine.Step(0.02);
    EXPECT_TRUE(inv->IsUnlimitedFlag);
    EXPECT_EQ(inv->coins, 1000);
    EXPECT_EQ(inv->AllCropsCollected, 100000);
    EXPECT_EQ(hud->coins, 1000);

    // 1000 - 990 leaves 10. The flag is already set, so the next frame must not fill the purse up
    // to 1000 again.
    inv->AddCoins(-990);
    w.engine.Step(0.02);
    EXPECT_EQ(inv->coins, 10);
}

TEST_F(InventoryManagerTest, AddCoinsNeverDropsBelowZeroNorWraps) {
    struct Case {
        int start, amount, expected;
    };
    const int top = std::numeric_limits<std::int32_t>::max();
    // 4 - 10 would be -6 and is held at 0, while top - 1 + 5 would overflow a signed 32-bit
    // integer and is held at top. The other cases sit on or inside the limits.
    for (const Case& c : {Case{4, -10, 0}, Case{4, -4, 0}, Case{4, 3, 7}, Case{0, -1, 0}, Case{top - 1, 5, top}}) {
        SCOPED_TRACE(testing::Message() << c.start << " + " << c.amount);
        // Written directly, bypassing the HUD, so the HUD check below depends on AddCoins passing
        // on its clamped result.
        inv->coins = c.start;
        inv->AddCoins(c.amount);
        EXPECT_EQ(inv->coins, c.expected);
        EXPECT_EQ(hud->coins, c.expected);
    }
}

TEST_F(InventoryManagerTest, CollectCropQueuesEveryCropAndEarnsACoinForEach) {
    inv->CollectCrop(CropsType::Tomato, 3);
    inv->CollectCrop(CropsType::Corn, 1);
    // The queue holds one entry per crop in the order of collection, not a count per kind.
    EXPECT_EQ(inv->GetCollectedCropsData(), (Strings{"Tomato", "Tomato", "Tomato", "Corn"}));
    EXPECT_EQ(inv->cropsCollected, 4);
    EXPECT_EQ(inv->AllCropsCollected, 4);
    // The 5 starting coins plus 3 for the Tomatoes and 1 for the Corn.
    EXPECT_EQ(inv->coins, 9);
    EXPECT_EQ(hud->coins, 9);
}

TEST_F(InventoryManagerTest, BuySeedNeedsTheFullPriceAndSaves) {
    struct Case {
        const char* name;
        CropsType crop;
        int cost, amount;
        // Expected state after the purchase; saves is the number of new saves, not the running
        // total.
        int seeds, coins, saves, slotCount;
    };
    // The seed slot shows Tomato, so only Tomato purchases reach its count.
    for (const Case& c : {Case{"too dear", CropsType::Tomato, 6, 5, 0, 5, 0, 0},
                          Case{"all the coins", CropsType::Tomato, 5, 5, 5, 0, 1, 5},
                          Case{"cheaper", CropsType::Tomato, 2, 3, 3, 3, 1, 3},
                          Case{"another crop", CropsType::Corn, 1, 4, 4, 4, 1, 0}}) {
        SCOPED_TRACE(c.name);
        // Puts the purse back to 5 and the seeds to 0, since the cases would otherwise add up.
        inv->GenerateInventory();
        // Read after GenerateInventory, so that only saves made by BuySeed are counted.
        const int before = Saves();
        inv->BuySeed(c.crop, c.cost, c.amount);
        EXPECT_EQ(inv->SeedCount(c.crop), c.seeds);
        EXPECT_EQ(inv->coins, c.coins);
        EXPECT_EQ(hud->coins, c.coins);
        EXPECT_EQ(Saves() - before, c.saves);
        EXPECT_EQ(hud->seedSlotCount, c.slotCount);
        using Grid = std::vector<std::pair<CropsType, int>>;
        // A refused purchase must leave the grid empty rather than show a crop with a count of 0.
        EXPECT_EQ(hud->backpackSeeds, (c.seeds ? Grid{{c.crop, c.seeds}} : Grid{}));
    }
}

TEST_F(InventoryManagerTest, ChooseSeedCostsEnergyOnlyWithAWorkingCarpetSeeder) {
    struct Case {
        const char* name;
        int carpetDays, energy;
        CropsType choice;
        CropsType bag;
        int energyAfter;
    };
    // With the seeder working, changing crop costs one energy, 5 to 4. At 0 energy the change is
    // refused and the bag keeps Tomato. Choosing the crop already in the bag is free, and without
    // the seeder a change is free too.
    for (const Case& c : {Case{"plain bag", 0, 5, CropsType::Corn, CropsType::Corn, 5},
                          Case{"carpet seeder", 2, 5, CropsType::Corn, CropsType::Corn, 4},
                          Case{"carpet seeder, no energy", 2, 0, CropsType::Corn, CropsType::Tomato, 0},
                          Case{"same crop", 2, 5, CropsType::Tomato, CropsType::Tomato, 5}}) {
        SCOPED_TRACE(c.name);
        inv->GenerateInventory();
        // Corn has 4 seeds and Tomato 0, so the slot count also shows which crop the HUD took it
        // from.
        inv->seedsInventory[CropsType::Corn] = 4;
        inv->toolsInventory[ToolType::Carpetseeder] = c.carpetDays;
        // Bag and energy belong to the player and earlier cases change both, so they are set again
        // here.
        player->seedBagCrop = CropsType::Tomato;
        player->curEnergy = c.energy;

        inv->ChooseSeed(c.choice);

        EXPECT_EQ(player->seedBagCrop, c.bag);
        EXPECT_EQ(player->curEnergy, c.energyAfter);
        EXPECT_EQ(hud->seedSlotCrop, c.bag);
        EXPECT_EQ(hud->seedSlotCount, inv->SeedCount(c.bag));
    }
}

TEST_F(InventoryManagerTest, BuyToolAddsDaysAndTheTwoScythesExcludeEachOther) {
    struct Case {
        const char* name;
        ToolType owned;
        int ownedDays;
        ToolType bought;
        int amount;
        int ownedAfter, boughtAfter;
    };
    // Buying either scythe sets the days of the other to 0. An unrelated tool leaves the owned
    // scythe's 3 days untouched.
    for (const Case& c : {Case{"wet over green", ToolType::Greenscythe, 3, ToolType::Wetscythe, 2, 0, 2},
                          Case{"green over wet", ToolType::Wetscythe, 3, ToolType::Greenscythe, 1, 0, 1},
                          Case{"other tool", ToolType::Greenscythe, 3, ToolType::Doublehoe, 2, 3, 2}}) {
        SCOPED_TRACE(c.name);
        inv->GenerateInventory();
        inv->toolsInventory[c.owned] = c.ownedDays;
        const int before = Saves();

        inv->BuyTool(c.bought, 7, c.amount);  // more than the 5 coins: the caller tests

        EXPECT_EQ(*inv->toolsInventory.Find(c.owned), c.ownedAfter);
        EXPECT_EQ(*inv->toolsInventory.Find(c.bought), c.boughtAfter);
        // A price of 7 against 5 coins is not refused; the purse stops at 0.
        EXPECT_EQ(inv->coins, 0);
        // BuyTool does not save, unlike BuySeed, so a caller that wants the purchase stored must
        // save for itself.
        EXPECT_EQ(Saves(), before);
        const ToolSO* bought = ToolsTable::ToolByType(c.bought);
        if (bought->toolUIType != ToolUIType::Seed) {
            EXPECT_EQ(hud->slotIcons[bought->toolUIType], bought->buffedIcon);
        }
    }
    // Days add up on a tool already held.
    inv->BuyTool(ToolType::Doublehoe, 0, 4);
    // The last table case left 2 days on this tool, and 2 + 4 makes 6, so the check depends on
    // that case staying last.
    EXPECT_EQ(*inv->toolsInventory.Find(ToolType::Doublehoe), 6);
}

TEST_F(InventoryManagerTest, BrokeToolsTakesADayOffEveryToolDownToZero) {
    struct Case {
        ToolType tool;
        int days, after;
        bool working;
    };
    // The cases cover a tool at 0 that must not go negative, one whose last day runs out and so
    // stops working, and one that still works with 2 of its 3 days left.
    const Case cases[] = {
        {ToolType::Doublehoe, 0, 0, false}, {ToolType::Carpetseeder, 1, 0, false}, {ToolType::Wetscythe, 3, 2, true}};
    for (const Case& c : cases) inv->toolsInventory[c.tool] = c.days;
    inv->BrokeTools();
    for (const Case& c : cases) {
        SCOPED_TRACE(NameOrNumber(c.tool));
        EXPECT_EQ(*inv->toolsInventory.Find(c.tool), c.after);
        EXPECT_EQ(inv->IsToolWorking(c.tool), c.working);
    }
    // The counterpart of the next test: a filled tool map must not take the error path, even with
    // a tool already at 0.
    EXPECT_EQ(w.log().Count(LogLevel::Error), 0u);
}

TEST_F(InventoryManagerTest, BrokeToolsWithNoToolsLogsAnError) {
    // An empty map is enough to reach the error whose text speaks of a null dictionary.
    inv->toolsInventory.clear();
    inv->BrokeTools();
    // The failed call must not insert tools into the map.
    EXPECT_EQ(inv->toolsInventory.size(), 0u);
    ASSERT_EQ(w.log().Count(LogLevel::Error), 1u);
    EXPECT_TRUE(w.log().Contains("dictionary is null"));
}

TEST_F(InventoryManagerTest, IsToolWorkingAddsAMissingToolThatIsThenSaved) {
    inv->toolsInventory.clear();
    // This query is not read-only: asking about a missing tool inserts it with 0 days, and the
    // entry then appears in the saved text.
    EXPECT_FALSE(inv->IsToolWorking(ToolType::Wetscythe));
    EXPECT_EQ(inv->GetToolsData(), Strings{"Wetscythe_0"});
}

TEST_F(InventoryManagerTest, TextFormsSurviveASaveAndRestore) {
    inv->seedsInventory[CropsType::Tomato] = 12;
    inv->seedsInventory[CropsType::Peanut] = 1;
    inv->LoseSeed(CropsType::Peanut);
    inv->LoseSeed(CropsType::Peanut);  // no floor: -1 must survive too
    inv->toolsInventory[ToolType::Carpetseeder] = 3;
    inv->toolsInventory[ToolType::Wetscythe] = 1;
    inv->CollectCrop(CropsType::Fern, 2);
    inv->CollectCrop(CropsType::Tomato, 1);
    // A different position is used in each table, so flags restored into the wrong table would
    // show up.
    inv->isCropsBoughtD[3] = true;
    inv->isToolsBoughtD[5] = true;
    inv->isBuildingsBoughtD[4] = true;

    const Strings seeds = inv->GetSeedsData();
    const Strings tools = inv->GetToolsData();
    const Strings harvest = inv->GetCollectedCropsData();
    const auto cropFlags = inv->GetIsBoughtData(0), toolFlags = inv->GetIsBoughtData(1),
               buildFlags = inv->GetIsBoughtData(2);
    ASSERT_EQ(seeds.size(), CropsTable::instance->Crops.size());
    // An entry is the name, an underscore and the count. Tomato comes first and Peanut last
    // because the text follows catalogue order.
    EXPECT_EQ(seeds.front(), "Tomato_12");
    // Starting from 1, two losses give -1, so reading the text back has to accept a minus sign.
    EXPECT_EQ(seeds.back(), "Peanut_-1");
    // Crops without seeds are written too, which keeps one entry per catalogue crop.
    EXPECT_EQ(std::count(seeds.begin(), seeds.end(), "Corn_0"), 1);
    ASSERT_EQ(tools.size(), ToolsTable::instance->ToolsSO.size());
    EXPECT_EQ(tools[3], "Carpetseeder_3");
    EXPECT_EQ(harvest, (Strings{"Fern", "Fern", "Tomato"}));

    // Wipes the state first, so the restore cannot pass on values that were merely left over.
    inv->GenerateInventory();
    inv->SetInventoryWithData(seeds, harvest, tools, 42, 17, cropFlags, toolFlags, buildFlags);

    EXPECT_EQ(inv->GetSeedsData(), seeds);
    EXPECT_EQ(inv->GetToolsData(), tools);
    EXPECT_EQ(inv->GetCollectedCropsData(), harvest);
    // Not passed in: the restore derives it from the three harvest entries, whereas
    // AllCropsCollected comes from its own argument.
    EXPECT_EQ(inv->cropsCollected, 3);
    EXPECT_EQ(inv->GetIsBoughtData(0), cropFlags);
    EXPECT_EQ(inv->GetIsBoughtData(1), toolFlags);
    EXPECT_EQ(inv->GetIsBoughtData(2), buildFlags);
    // Exactly the saved amount: putting three crops back in the queue must not earn three coins
    // again.
    EXPECT_EQ(inv->coins, 42);
    EXPECT_EQ(inv->AllCropsCollected, 17);
    EXPECT_EQ(hud->coins, 42);
    EXPECT_EQ(hud->seedSlotCrop, CropsType::Tomato);
    EXPECT_EQ(hud->seedSlotCount, 12);
    // No entry was skipped, including the one with the negative count.
    EXPECT_EQ(w.log().Count(LogLevel::Warning), 0u);
}

TEST_F(InventoryManagerTest, NullArraysRestoreAnEmptyInventory) {
    // Each kind of container gets some content first, so that a null array is seen to clear it and
    // not just to be ignored.
    inv->seedsInventory[CropsType::Tomato] = 3;
    inv->toolsInventory[ToolType::Doublehoe] = 2;
    inv->CollectCrop(CropsType::Corn, 2);
    inv->SetIsBoughtData(1, Flags(6, true));

    inv->SetInventoryWithData(std::nullopt, std::nullopt, std::nullopt, 9, 4, std::nullopt, std::nullopt, std::nullopt);

    EXPECT_EQ(Keys(inv->seedsInventory), CatalogueCrops());
    for (const auto& [crop, count] : inv->seedsInventory) EXPECT_EQ(count, 0) << NameOrNumber(crop);
    EXPECT_EQ(Keys(inv->toolsInventory), CatalogueTools());
    for (const auto& [tool, days] : inv->toolsInventory) EXPECT_EQ(days, 0) << NameOrNumber(tool);
    EXPECT_TRUE(inv->cropsCollectedQueue.empty());
    EXPECT_EQ(inv->cropsCollected, 0);
    // Null still gives a full array with one false per tool, not an empty one.
    EXPECT_EQ(inv->GetIsBoughtData(1), Flags(6, false));
    EXPECT_EQ(inv->coins, 9);
    EXPECT_EQ(inv->AllCropsCollected, 4);
}

TEST_F(InventoryManagerTest, UnreadableSavedEntriesAreSkippedWithAWarning) {
    struct Case {
        // Chooses which array receives the bad entry; the other one holds only a good entry.
        bool tools;
        const char* entry;
    };
    // The number must be plain digits that fit and fill the rest of the text: empty, trailing
    // letters, a plus sign, a space, a fraction or a second underscore all fail. Names must match
    // exactly, including case, and belong to the right catalogue, so None is refused for seeds and
    // a crop name is refused for tools.
    for (const Case& c :
         {Case{false, "Tomato_"}, Case{false, "Tomato_x"}, Case{false, "Tomato_99999999999"}, Case{false, "Banana_3"},
          Case{false, "Tomato3"}, Case{false, "Tomato_3x"}, Case{false, "Tomato_+3"}, Case{false, "Tomato_ 3"},
          Case{false, "tomato_3"}, Case{false, "None_3"}, Case{false, "Tomato_1_2"}, Case{true, "Carpetseeder_"},
          Case{true, "Hammer_2"}, Case{true, "Carpetseeder_2.5"}, Case{true, "Tomato_2"}}) {
        SCOPED_TRACE(c.entry);
        w.log().Clear();
        const Strings seeds = c.tools ? Strings{"Corn_2"} : Strings{"Corn_2", c.entry};
        const Strings tools = c.tools ? Strings{"Wetscythe_4", c.entry} : Strings{"Wetscythe_4"};
        Restore(seeds, std::nullopt, tools);
        // The good entries around the bad one still count; the bad one sets nothing.
        EXPECT_EQ(inv->SeedCount(CropsType::Corn), 2);
        // An entry such as "Tomato_3x" must be dropped whole, not read as 3.
        EXPECT_EQ(inv->SeedCount(CropsType::Tomato), 0);
        EXPECT_EQ(*inv->toolsInventory.Find(ToolType::Wetscythe), 4);
        EXPECT_EQ(*inv->toolsInventory.Find(ToolType::Carpetseeder), 0);
        // An unknown name must not add a key; the maps keep exactly the catalogue's size.
        EXPECT_EQ(inv->seedsInventory.size(), CropsTable::instance->Crops.size());
        EXPECT_EQ(inv->toolsInventory.size(), ToolsTable::instance->ToolsSO.size());
        // One warning per bad entry, so the good entries beside it must stay silent.
        EXPECT_EQ(w.log().Count(LogLevel::Warning), 1u);
        EXPECT_TRUE(Warns(w.log(), "\"" + std::string(c.entry) + "\""));
    }

    w.log().Clear();
    // Harvest entries are bare names without a count. The two unknown ones are dropped, the rest
    // keep their order, and cropsCollected counts only the 2 that were kept.
    Restore(std::nullopt, Strings{"Tomato", "Banana", "None", "Corn"}, std::nullopt);
    EXPECT_EQ(inv->GetCollectedCropsData(), (Strings{"Tomato", "Corn"}));
    EXPECT_EQ(inv->cropsCollected, 2);
    EXPECT_EQ(w.log().Count(LogLevel::Warning), 2u);
    EXPECT_TRUE(Warns(w.log(), "\"Banana\""));
    EXPECT_TRUE(Warns(w.log(), "\"None\""));
}

TEST_F(InventoryManagerTest, BoughtFlagsAreKeyedByCatalogueIndexAndDefaultToFalse) {
    const std::size_t crops = CropsTable::instance->Crops.size();
    ASSERT_GT(crops, 3u);
    // The expected result for the short array: the one given flag is kept and the missing ones
    // become false.
    Flags partial(crops, false);
    partial[0] = true;
    struct Case {
        const char* name;
        std::optional<Flags> given;
        Flags expected;
    };
    // The three surplus flags of the long array must be dropped, not stored under indices beyond
    // the catalogue.
    for (const Case& c : {Case{"null", std::nullopt, Flags(crops, false)}, Case{"too short", Flags{true}, partial},
                          Case{"too long", Flags(crops + 3, true), Flags(crops, true)}}) {
        SCOPED_TRACE(c.name);
        inv->SetIsBoughtData(0, c.given);
        EXPECT_EQ(inv->GetIsBoughtData(0), c.expected);
        ASSERT_EQ(inv->isCropsBoughtD.size(), crops);
        // With the size checked above and integer keys, a first key of 0 and a last key of crops -
        // 1 prove that there are no gaps.
        EXPECT_EQ(inv->isCropsBoughtD.begin()->first, 0);
        EXPECT_EQ(inv->isCropsBoughtD.rbegin()->first, static_cast<int>(crops) - 1);
    }
    // Unknown indices change nothing and give no array.
    inv->SetIsBoughtData(3, Flags(10, true));
    inv->SetIsBoughtData(-1, Flags(10, true));
    EXPECT_EQ(inv->GetIsBoughtData(1), Flags(ToolsTable::instance->ToolsSO.size(), false));
    EXPECT_EQ(inv->GetIsBoughtData(2), Flags(BuildingsTable::instance->Buildings.size(), false));
    // An empty optional, which differs from the array of false values given for a valid table.
    EXPECT_EQ(inv->GetIsBoughtData(3), std::nullopt);
    EXPECT_EQ(inv->GetIsBoughtData(-1), std::nullopt);
}

TEST_F(InventoryManagerTest, FoodMarketPaysInCropsUnlocksAndHandsOverTheGoods) {
    inv->AllCropsCollected = 100;
    // Owning the other scythe shows that a market purchase of a tool follows the same exclusion
    // rule as BuyTool.
    inv->toolsInventory[ToolType::Greenscythe] = 2;
    int saves = Saves();

    inv->BuyFoodMarket(CropsType::Pumpkin, 30);
    EXPECT_TRUE(inv->isCropsBoughtD.at(ToInt(CropsType::Pumpkin)));
    // The market hands over the amount set in the catalogue; the second argument is only the price
    // in crops, so 100 - 30 leaves 70.
    EXPECT_EQ(inv->SeedCount(CropsType::Pumpkin), CropsTable::CropByType(CropsType::Pumpkin)->buyAmount);
    EXPECT_EQ(inv->AllCropsCollected, 70);
    EXPECT_EQ(Saves(), ++saves);

    inv->BuyFoodMarket(ToolType::Wetscythe, 20);
    EXPECT_TRUE(inv->isToolsBoughtD.at(ToInt(ToolType::Wetscythe)));
    EXPECT_EQ(*inv->toolsInventory.Find(ToolType::Wetscythe), ToolsTable::ToolByType(ToolType::Wetscythe)->buyAmount);
    EXPECT_EQ(*inv->toolsInventory.Find(ToolType::Greenscythe), 0);
    EXPECT_EQ(inv->AllCropsCollected, 50);

    inv->BuyFoodMarket(BuildingType::Tractor, 60);  // the market tests the price, not the inventory
    EXPECT_TRUE(inv->isBuildingsBoughtD.at(ToInt(BuildingType::Tractor)));
    // 50 - 60 gives -10: unlike the purse, this total has no floor, so the caller must check the
    // price first.
    EXPECT_EQ(inv->AllCropsCollected, -10);

    // Market goods are paid for in crops alone, so the purse keeps its 5 coins.
    EXPECT_EQ(inv->coins, 5);
    // Only the crop purchase saved; the tool and the building added no further save.
    EXPECT_EQ(Saves(), saves);
    const Flags cropFlags = *inv->GetIsBoughtData(0);
    // Only Pumpkin is unlocked among the crops, so the tool and building purchases did not write
    // into the crop flags.
    EXPECT_EQ(std::count(cropFlags.begin(), cropFlags.end(), true), 1);
}

// A field of rocks with a catalogue of its own: only soil takes seeds.
class WindyDayTest : public InventoryManagerTest {
protected:
    void SetUp() override {
        // Runs first because the code below needs the world and inventory that it prepares.
        InventoryManagerTest::SetUp();
        TileData soil = Row(TileType::Soil);
        soil.CanBeSeeded = true;
        // The two seed types must be in the catalogue because a sown soil cell turns into one of
        // them.
        w.UseTiles({Row(TileType::Rocks), soil, Row(TileType::TomatoSeed), Row(TileType::CornSeed)});
        w.field->GenerateTiles();
        w.Fill(TileType::Rocks);
        w.log().Clear();
    }
    // The routine runs up to its first wait inside StartRoutine, so it may already be done, or
    // have taken a seed, when this returns.
    RoutineRef Blow() { return inv->StartRoutine(inv->WindyDay(w.field)); }
    int Total() const {
        int n = 0;
        for (const auto& [crop, count] : inv->seedsInventory) n += count;
        return n;
    }
};

TEST_F(WindyDayTest, DisableStrongWindEndsAtOnce) {
    mode->DisableStrongWind = true;
    inv->seedsInventory[CropsType::Tomato] = 3;
    EXPECT_TRUE(Blow().Done());
    // With the switch on, the wind must not take seeds before it ends.
    EXPECT_EQ(inv->SeedCount(CropsType::Tomato), 3);
}

TEST_F(WindyDayTest, WithoutSeedsItEndsAfterOneFrame) {
    // A free soil cell is provided, so the early end can only come from the lack of seeds.
    w.Set(0, 0, TileType::Soil);
    const RoutineRef wind = Blow();
    EXPECT_FALSE(wind.Done());
    w.engine.Step(0.01);
    EXPECT_TRUE(wind.Done());
    EXPECT_EQ(w.Cell(0, 0).type, TileType::Soil);
}

TEST_F(WindyDayTest, SeedsLandOnePerSeedableCellAndTheRestAreLost) {
    // A fixed seed makes the draws and the choice of cells repeatable.
    w.engine.random().Seed(7);
    inv->seedsInventory[CropsType::Tomato] = 3;
    inv->seedsInventory[CropsType::Corn] = 2;
    // Two soil cells for five seeds: two are sown and three are lost. Either crop may land on
    // either cell, so the check below accepts both.
    w.Set(0, 0, TileType::Soil);
    w.Set(2, 1, TileType::Soil);
    const double start = w.engine.Time();

    const RoutineRef wind = Blow();
    ASSERT_TRUE(w.loop.RunUntil([&] { return wind.Done(); }));

    EXPECT_EQ(Total(), 0);
    EXPECT_EQ(hud->backpackSeeds.size(), 0u);
    int sown = 0;
    for (SmartTile* cell : w.field->GetAllTiles()) {
        if (cell->type == TileType::TomatoSeed || cell->type == TileType::CornSeed)
            ++sown;
        else
            EXPECT_EQ(cell->type, TileType::Rocks);
    }
    EXPECT_EQ(sown, 2);
    // Two sowings of 0.2 s, five pauses of 0.05 s, then one frame.
    EXPECT_GE(w.engine.Time() - start, 0.65 - 1e-9);
    // 2 x 0.2 s plus 5 x 0.05 s is 0.65 s. Time moves in whole frames, so the end may come up to
    // one frame late, and 1e-9 absorbs rounding.
    EXPECT_LE(w.engine.Time() - start, 0.65 + w.loop.frameLength + 1e-9);
}

TEST_F(WindyDayTest, StopsAfterAThousandSeeds) {
    // 600 + 401 is 1001, one more than the limit, so exactly one seed is left when the routine
    // gives up with a warning.
    inv->seedsInventory[CropsType::Tomato] = 600;
    inv->seedsInventory[CropsType::Corn] = 401;
    const RoutineRef wind = Blow();
    ASSERT_TRUE(w.loop.RunUntil([&] { return wind.Done(); }));
    EXPECT_EQ(Total(), 1);
    EXPECT_EQ(w.log().Count(LogLevel::Warning), 1u);
    EXPECT_TRUE(w.log().Contains("never use while!"));
}

// Each seed is drawn uniformly from the list of every seed held, in map
// order, one per step, and the HUD follows the falling counts.
TEST_F(WindyDayTest, DrawsEachSeedFromTheWholeListOneStepAtATime) {
    for (std::uint64_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        Restore(Strings{"Tomato_2", "Corn_3", "Peanut_1"}, std::nullopt, std::nullopt);
        std::vector<CropsType> left = {CropsType::Tomato, CropsType::Tomato, CropsType::Corn,
                                       CropsType::Corn,   CropsType::Corn,   CropsType::Peanut};
        std::vector<CropsType> expected;
        // The same generator with the same seed predicts the draws. This works only if the routine
        // makes one draw per seed and no others, which holds here on a field without soil.
        SeededRandom reference(seed);
        while (!left.empty()) {
            // The upper bound is exclusive. The list shrinks after each draw, so the ranges run
            // over 6 places, then 5, down to 1; drawing by crop kind instead would give Peanut the
            // same chance as Corn.
            const auto at = left.begin() + reference.RangeInt(0, static_cast<int>(left.size()));
            expected.push_back(*at);
            left.erase(at);
        }

        w.engine.random().Seed(seed);
        std::vector<CropsType> lost;
        // Copied before the wind starts, because the first seed can go before StartRoutine
        // returns.
        auto before = inv->seedsInventory;
        const RoutineRef wind = Blow();
        while (!wind.Done()) {
            // A crop is recorded once per step however far its count fell, so losing two seeds in
            // one step would make the list too short and fail the comparison.
            for (const auto& [crop, count] : inv->seedsInventory)
                if (count != *before.Find(crop)) lost.push_back(crop);
            // The slot shows Tomato, and its count must already be right in the step in which a
            // seed is lost.
            EXPECT_EQ(hud->seedSlotCount, inv->SeedCount(CropsType::Tomato));
            before = inv->seedsInventory;
            // The comparison comes before the step, so a loss in the very step that ends the
            // routine would be missed. The pause after the last seed keeps the routine alive long
            // enough to see it.
            w.loop.StepOnce();
        }
        EXPECT_EQ(lost, expected);
    }
}

}  // namespace
}  // namespace sotka
