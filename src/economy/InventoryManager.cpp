/*
 * Keeps the player's coins, seed counts, tool days, harvest and market unlocks, and passes changes
 * to the HUD when there is one. GenerateInventory sets up a new game and SetInventoryWithData a
 * saved one; both take their keys from the catalogue tables, so the tables have to exist first.
 * The Get...Data methods turn the same state back into the text and flag arrays that the loading
 * side reads. Purchases run through BuySeed, BuyTool and the BuyFoodMarket overloads, the last of
 * which are paid from AllCropsCollected instead of coins. WindyDay is a coroutine that scatters
 * owned seeds over free tiles across several frames.
 */
#include "economy/InventoryManager.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>

#include "catalogue/CatalogueTables.h"
#include "field/SmartTilemap.h"
#include "modes/GameModeManager.h"
#include "persistence/SaveLoadManager.h"
#include "player/PlayerController.h"
#include "tiles/SmartTile.h"
#include "ui/UIScript.h"

namespace sotka {

namespace {

// The hub is looked up at each call: the last one created wins, and a
// headless scene may have none at all.
UIScript* Hud() { return UIScript::instance; }

// These sizes fix the length of the bought maps and arrays. A missing table gives 0 and therefore
// an empty map.
int CropCount() { return CropsTable::instance ? static_cast<int>(CropsTable::instance->Crops.size()) : 0; }
int ToolCount() { return ToolsTable::instance ? static_cast<int>(ToolsTable::instance->ToolsSO.size()) : 0; }
int BuildingCount() {
    return BuildingsTable::instance ? static_cast<int>(BuildingsTable::instance->Buildings.size()) : 0;
}

// Keys 0..n-1; key k takes element k of the array when there is one.
std::map<int, bool> BoughtMap(int n, const std::optional<std::vector<bool>>& flags) {
    std::map<int, bool> m;
    // A saved array shorter than the catalogue leaves the remaining keys false: with n = 4 and two
    // saved flags, keys 2 and 3 are not bought. Elements past n are ignored.
    for (int k = 0; k < n; ++k) m[k] = flags && static_cast<std::size_t>(k) < flags->size() && (*flags)[k];
    return m;
}

// The reverse of BoughtMap: element k is the flag of key k. A missing key gives false, and a key
// outside 0..n-1 does not reach the array.
std::vector<bool> BoughtArray(const std::map<int, bool>& m, int n) {
    std::vector<bool> out(static_cast<std::size_t>(n), false);
    for (int k = 0; k < n; ++k)
        if (auto it = m.find(k); it != m.end()) out[static_cast<std::size_t>(k)] = it->second;
    return out;
}

// "Name_count", as GetSeedsData and GetToolsData write it. The save loader
// has already brought the count into range.
template <class E>
std::optional<std::pair<E, std::int32_t>> ParseCountEntry(std::string_view text) {
    // The split is at the first underscore, so "Tomato_12" gives the name "Tomato" and the digits
    // "12". A name containing an underscore itself could not be read back.
    const auto bar = text.find('_');
    if (bar == std::string_view::npos) return std::nullopt;
    const auto name = ParseEnum<E>(text.substr(0, bar));
    if (!name) return std::nullopt;
    const std::string_view digits = text.substr(bar + 1);
    std::int32_t count = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
    // The number has to use up the whole rest of the text. "Tomato_12x" stops early, "Tomato_" has
    // no digits and a value beyond 32 bits reports an error, so all three are rejected.
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return std::pair{*name, count};
}

// Restores one count map from its text form. The map already holds every
// catalogue entry; an entry that is unreadable or names something outside
// the catalogue is skipped, so a damaged save loses that count and nothing
// else.
template <class E>
void ReadCounts(ILog& log, const std::vector<std::string>& entries, OrderedMap<E, std::int32_t>& into,
                std::string_view what) {
    for (const std::string& entry : entries) {
        const auto parsed = ParseCountEntry<E>(entry);
        if (!parsed || !into.Contains(parsed->first)) {
            log.Warning("Skipping unreadable saved " + std::string(what) + " entry \"" + entry + "\"");
            continue;
        }
        // Assigned rather than added: if a save lists the same name twice, the later entry wins.
        into[parsed->first] = parsed->second;
    }
}

// Writes entries with a count of 0 as well, in map order, so the saved list covers the whole map
// and ReadCounts can restore it entry by entry.
template <class E>
std::vector<std::string> WriteCounts(const OrderedMap<E, std::int32_t>& from) {
    std::vector<std::string> out;
    out.reserve(from.size());
    for (const auto& [key, count] : from) out.push_back(NameOrNumber(key) + "_" + std::to_string(count));
    return out;
}

}  // namespace

void InventoryManager::Awake() { RegisterOrDestroy(this); }

void InventoryManager::OnDestroy() { Unregister(this); }

void InventoryManager::Update(float) {
    // IsUnlimitedFlag makes this a single grant. Without it the coins and crops would be reset to
    // these amounts on each update and spending would have no effect.
    if (IsUnlimitedFlag || !GameModeManager::instance || !GameModeManager::instance->UnlimitedMoneyCrops) return;
    IsUnlimitedFlag = true;
    coins = 1000;
    AllCropsCollected = 100000;
    if (auto* hud = Hud()) hud->ChangeCoins(1000);
}

void InventoryManager::Init() {
    // Inside this class the bare names PlayerController and UIScript mean the members, so the
    // types of the same name need the namespace in front.
    PlayerController = sotka::PlayerController::instance;
    UIScript = sotka::UIScript::instance;
}

void InventoryManager::GenerateInventory() {
    const GameModeManager* mode = GameModeManager::instance;
    const bool unlimitedSeeds = mode && mode->UnlimitedSeeds;
    seedsInventory.clear();
    // Weed stays at 0 even with unlimited seeds. The entry is still created, because the map is
    // meant to hold the whole catalogue.
    if (CropsTable::instance)
        for (const CropSO& crop : CropsTable::instance->Crops)
            seedsInventory[crop.type] = unlimitedSeeds && crop.type != CropsType::Weed ? 100 : 0;
    toolsInventory.clear();
    if (ToolsTable::instance)
        for (const ToolSO& tool : ToolsTable::instance->ToolsSO) toolsInventory[tool.type] = 0;
    cropsCollectedQueue.clear();
    if (mode && mode->UnlimitedMoneyCrops) {
        coins = 1000;
        cropsCollected = 1000;
    } else {
        coins = startCoins;
        cropsCollected = 0;
    }
    GenerateIsBoughtData();

    UpdateInventoryUI();
    if (auto* hud = Hud()) {
        hud->ChangeCoins(coins);
        hud->ChangeSeedFastPanel(CropsType::Tomato, SeedCount(CropsType::Tomato));
        hud->UpdateToolsImages();
    }
}

void InventoryManager::SetInventoryWithData(const std::optional<std::vector<std::string>>& seeds,
                                            const std::optional<std::vector<std::string>>& crops,
                                            const std::optional<std::vector<std::string>>& tools,
                                            std::int32_t savedCoins, std::int32_t allCrops,
                                            const std::optional<std::vector<bool>>& isCropBought,
                                            const std::optional<std::vector<bool>>& isToolBought,
                                            const std::optional<std::vector<bool>>& isBuildBought) {
    ILog& log = engine().log();
    coins = savedCoins;
    AllCropsCollected = allCrops;

    seedsInventory.clear();
    // The zero entries must come before ReadCounts, which accepts only keys that the map already
    // contains. An absent seed list leaves them all at 0.
    if (CropsTable::instance)
        for (const CropSO& crop : CropsTable::instance->Crops) seedsInventory[crop.type] = 0;
    if (seeds) ReadCounts(log, *seeds, seedsInventory, "seeds");

    cropsCollectedQueue.clear();
    if (crops)
        for (const std::string& name : *crops) {
            const auto crop = ParseEnum<CropsType>(name);
            // None can be parsed as a name but is no crop, so it is dropped along with the
            // unreadable entries.
            if (!crop || *crop == CropsType::None) {
                log.Warning("Skipping unreadable saved harvest entry \"" + name + "\"");
                continue;
            }
            cropsCollectedQueue.push_back(*crop);
        }
    // Counted from the restored queue and not from the saved list, so skipped entries do not leave
    // the counter higher than the queue is long.
    cropsCollected = static_cast<std::int32_t>(cropsCollectedQueue.size());

    toolsInventory.clear();
    if (ToolsTable::instance)
        for (const ToolSO& tool : ToolsTable::instance->ToolsSO) toolsInventory[tool.type] = 0;
    if (tools) ReadCounts(log, *tools, toolsInventory, "tools");

    SetIsBoughtData(0, isCropBought);
    SetIsBoughtData(1, isToolBought);
    SetIsBoughtData(2, isBuildBought);

    if (auto* hud = Hud()) hud->UpdateToolsImages();
    UpdateInventoryUI();
    if (auto* hud = Hud()) {
        hud->ChangeCoins(savedCoins);
        hud->ChangeSeedFastPanel(CropsType::Tomato, SeedCount(CropsType::Tomato));
    }
}

std::vector<std::string> InventoryManager::GetSeedsData() const { return WriteCounts(seedsInventory); }

std::vector<std::string> InventoryManager::GetToolsData() const { return WriteCounts(toolsInventory); }

std::vector<std::string> InventoryManager::GetCollectedCropsData() const {
    std::vector<std::string> out;
    out.reserve(cropsCollectedQueue.size());
    for (CropsType crop : cropsCollectedQueue) out.push_back(NameOrNumber(crop));
    return out;
}

// The index selects the group: 0 crops, 1 tools, 2 buildings. SetIsBoughtData uses the same
// numbering and the two must stay matched; another index gives no array here and changes nothing
// there.
std::optional<std::vector<bool>> InventoryManager::GetIsBoughtData(int index) const {
    switch (index) {
        case 0:
            return BoughtArray(isCropsBoughtD, CropCount());
        case 1:
            return BoughtArray(isToolsBoughtD, ToolCount());
        case 2:
            return BoughtArray(isBuildingsBoughtD, BuildingCount());
        default:
            return std::nullopt;
    }
}

void InventoryManager::GenerateIsBoughtData() {
    isCropsBoughtD = BoughtMap(CropCount(), std::nullopt);
    isToolsBoughtD = BoughtMap(ToolCount(), std::nullopt);
    isBuildingsBoughtD = BoughtMap(BuildingCount(), std::nullopt);
}

void InventoryManager::SetIsBoughtData(int index, const std::optional<std::vector<bool>>& toSet) {
    switch (index) {
        case 0:
            isCropsBoughtD = BoughtMap(CropCount(), toSet);
            break;
        case 1:
            isToolsBoughtD = BoughtMap(ToolCount(), toSet);
            break;
        case 2:
            isBuildingsBoughtD = BoughtMap(BuildingCount(), toSet);
            break;
        default:
            break;
    }
}

// One harvested crop counts four times: as a queue entry, in cropsCollected, in the
// AllCropsCollected balance that the food market spends, and as one coin. An amount of 3 adds 3 to
// each of them.
void InventoryManager::CollectCrop(CropsType crop, std::int32_t amount) {
    for (std::int32_t i = 0; i < amount; ++i) cropsCollectedQueue.push_back(crop);
    cropsCollected += amount;
    AllCropsCollected += amount;
    UpdateInventoryUI();
    AddCoins(amount);
}

void InventoryManager::AddCoins(std::int32_t amount) {
    // Widened so that a huge purchase or reward cannot wrap around.
    const std::int64_t sum = std::int64_t{coins} + amount;
    // With 5 coins, an amount of -8 gives -3 in the wide sum and is stored as 0. A sum above
    // 2147483647 stays at that limit.
    coins = static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, 0, std::numeric_limits<std::int32_t>::max()));
    if (auto* hud = Hud()) hud->ChangeCoins(coins);
}

void InventoryManager::ChooseSeed(CropsType crop) {
    sotka::PlayerController* player = sotka::PlayerController::instance;
    // Choosing the crop that is already in the bag ends here, before the energy charge below.
    if (!player || player->seedBagCrop == crop) return;
    // While this tool works, a change of seed costs one energy, and without energy the old seed
    // stays chosen.
    if (IsToolWorking(ToolType::Carpetseeder)) {
        if (!player->HasEnergy()) return;
        player->LoseOneEnergy();
    }
    if (auto* hud = Hud()) hud->ChangeSeedFastPanel(crop, SeedCount(crop));
    player->seedBagCrop = crop;
}

// Too few coins leave everything untouched, and the caller is not told. A cost of 0 makes the
// purchase a gift, which the food market uses. The save comes last so that it holds both the new
// seeds and the payment.
void InventoryManager::BuySeed(CropsType crop, std::int32_t cost, std::int32_t amount) {
    if (coins < cost) return;
    seedsInventory[crop] += amount;
    AddCoins(-cost);
    UpdateInventoryUI();
    if (auto* hud = Hud()) hud->UpdateSeedFastPanel(crop, SeedCount(crop));
    if (SaveLoadManager::instance) SaveLoadManager::instance->SaveGame();
}

// Takes the seed without testing the count, so the caller has to make sure that at least one is
// left, as WindyDay does.
void InventoryManager::LoseSeed(CropsType crop) {
    seedsInventory[crop] -= 1;
    UpdateInventoryUI();
    if (auto* hud = Hud()) hud->UpdateSeedFastPanel(crop, SeedCount(crop));
}

// The amount is in days and adds to what is left: 2 days plus a supply of 3 gives 5. BrokeTools
// counts them down.
void InventoryManager::BuyTool(ToolType type, std::int32_t cost, std::int32_t amount) {
    toolsInventory[type];  // a tool new to the map starts at 0 days
    AddCoins(-cost);
    // The two scythes are alternatives: owning one ends the other.
    const auto rival = type == ToolType::Greenscythe ? std::optional{ToolType::Wetscythe}
                       : type == ToolType::Wetscythe ? std::optional{ToolType::Greenscythe}
                                                     : std::nullopt;
    // The Contains test keeps a scythe that the map does not know from being added just to be set
    // to 0.
    if (rival && toolsInventory.Contains(*rival)) toolsInventory[*rival] = 0;
    toolsInventory[type] += amount;
    if (auto* hud = Hud()) hud->UpdateToolsImages();
}

void InventoryManager::BrokeTools() {
    // The map always exists here; an empty one means the inventory was never
    // built, which is the same mistake.
    if (toolsInventory.size() == 0) {
        engine().log().Error("dictionary is null");
        return;
    }
    // Takes one day off each tool and stops at 0. A tool on its last day goes from 1 to 0, and
    // IsToolWorking then answers false.
    for (auto& [type, days] : toolsInventory) days = std::max(0, days - 1);
}

bool InventoryManager::IsToolWorking(ToolType type) { return toolsInventory[type] >= 1; }

void InventoryManager::BuyFoodMarket(CropsType type, std::int32_t cost) {
    // The bought maps are keyed from 0, so a type with a negative number must not create an entry.
    if (ToInt(type) >= 0) isCropsBoughtD[ToInt(type)] = true;
    const CropSO* crop = CropsTable::instance ? CropsTable::CropByType(type) : nullptr;
    // The price is taken before the free pack, whose purchase saves: the
    // saved game must never hold the unlock without the payment.
    AllCropsCollected -= cost;
    // The cost of 0 leaves the coins alone, since the unlock was paid in harvested crops. A crop
    // without a catalogue row brings 0 seeds.
    BuySeed(type, 0, crop ? crop->buyAmount : 0);
}

void InventoryManager::BuyFoodMarket(ToolType type, std::int32_t cost) {
    isToolsBoughtD[ToInt(type)] = true;
    const ToolSO* tool = ToolsTable::instance ? ToolsTable::ToolByType(type) : nullptr;
    // One supply comes with the unlock at no coin cost. Since it goes through BuyTool, a scythe
    // unlocked here also ends the other scythe's days.
    BuyTool(type, 0, tool ? tool->buyAmount : 0);
    AllCropsCollected -= cost;
    if (auto* hud = Hud()) hud->UpdateToolsImages();
}

// Records the unlock and takes the price, and gives no goods: the building already stands on the
// field when BuildingShopPanel makes this call.
void InventoryManager::BuyFoodMarket(BuildingType type, std::int32_t cost) {
    if (ToInt(type) >= 0) isBuildingsBoughtD[ToInt(type)] = true;
    AllCropsCollected -= cost;
}

// Hands the HUD the full list of seeds, zero counts included, in map order.
void InventoryManager::UpdateInventoryUI() {
    auto* hud = Hud();
    if (!hud) return;
    std::vector<std::pair<CropsType, int>> counts;
    counts.reserve(seedsInventory.size());
    for (const auto& [crop, count] : seedsInventory) counts.emplace_back(crop, count);
    hud->UpdateGrid(counts);
}

Routine InventoryManager::WindyDay(SmartTilemap* tilemap) {
    if (GameModeManager::instance && GameModeManager::instance->DisableStrongWind) co_return;

    // Every seed owned, as runs of one crop in map order. A run stands for
    // that many copies of the crop in one long list, so a position drawn in
    // [0, total) picks exactly the seed the long list would give, without
    // building a list as long as a damaged save's count.
    std::vector<std::pair<CropsType, std::int64_t>> seedsList;
    std::int64_t total = 0;
    for (const auto& [crop, count] : seedsInventory)
        if (count >= 1) {
            seedsList.emplace_back(crop, count);
            total += count;
        }

    std::vector<SmartTile*> emptyTiles;
    // Free tiles are gathered once, before the first wait. Without a tilemap the list stays empty
    // and the seeds are lost without being sown.
    if (tilemap)
        for (SmartTile* cell : tilemap->GetAllTiles())
            if (cell->CanBeSeeded()) emptyTiles.push_back(cell);

    IRandom& random = engine().random();
    int whileStopper = 1000;
    while (total > 0) {
        // Limits the storm to 1000 draws, and draws skipped further down count too. With 1500
        // seeds owned, the remaining ones stay in the bag.
        if (--whileStopper < 0) {
            engine().log().Warning("never use while!");
            break;
        }
        // The total is 64 bits wide because several large counts can add up past an int, while
        // RangeInt takes an int bound.
        const int drawBound = static_cast<int>(std::min<std::int64_t>(total, std::numeric_limits<int>::max()));
        std::int64_t position = random.RangeInt(0, drawBound);
        auto run = seedsList.begin();
        while (position >= run->second) position -= (run++)->second;
        const CropsType crop = run->first;
        // An emptied run is removed, so each remaining run holds at least one seed and total stays
        // equal to their sum.
        if (--run->second == 0) seedsList.erase(run);
        --total;
        // A seed sown through a radish mirror was paid from the bag while the
        // list still counted it: that seed is gone already.
        if (SeedCount(crop) < 1) continue;
        // The seed leaves the bag before a tile is looked for, so once the free tiles run out the
        // wind still carries seeds away.
        LoseSeed(crop);

        if (!emptyTiles.empty()) {
            const auto pick = emptyTiles.begin() + random.RangeInt(0, static_cast<int>(emptyTiles.size()));
            SmartTile* cell = *pick;
            // The tile is taken off the list before the wait so that it is not drawn again; `cell`
            // was copied first because erasing invalidates the iterator.
            emptyTiles.erase(pick);
            co_await cell->OnSeeded(crop, 0.2f);
        }
        co_await WaitSeconds{0.05};
    }
    co_await NextFrame{};
}

// Uses Find so that asking about an unknown crop gives 0 without adding an entry, which also lets
// the method be const.
std::int32_t InventoryManager::SeedCount(CropsType crop) const {
    const std::int32_t* count = seedsInventory.Find(crop);
    return count ? *count : 0;
}

}  // namespace sotka
