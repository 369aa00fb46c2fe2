/*
 * Plays the game without a window for a number of days, by sending text lines to a ScenarioRunner,
 * and checks after each day that the state is sound and survives a restart. A seeded random player
 * tries everything, while a greedy player follows crop values that StudyCrops measures beforehand
 * in a scene of its own. Game state is read straight from the managers' static instances, but
 * changed through runner lines. While a run has a journal, each saved text is noted there before
 * it is written, and CheckSave later uses these notes to decide whether a save found on disk is
 * one the game really produced.
 */
#include "app/Sim.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/headless/ScenarioRunner.h"
#include "calendar/TimeManager.h"
#include "catalogue/CatalogueTables.h"
#include "economy/BuildingShopPanel.h"
#include "economy/InventoryManager.h"
#include "economy/SeedShopScript.h"
#include "economy/ToolShopPanel.h"
#include "field/SmartTilemap.h"
#include "persistence/SaveLoadManager.h"
#include "platform/DataFiles.h"
#include "player/PlayerController.h"
#include "tiles/SmartTile.h"

namespace sotka {
namespace {

// The first 169 cells of the spiral are rings 0 to 7, the farmable sand of a
// new field; the rocks beyond take no tool.
constexpr std::size_t kFarmCells = 169;
// Rings 0 to n hold 1 + 3·n·(n+1) cells: n = 7 gives the 169 above and n = 12 gives 469.
// CheckInvariants expects exactly this many after each day.
constexpr std::size_t kFieldCells = 469;

// What a restart must give back: the record (but for `dayOfWeek`, which the
// record carries for reference only and a restore takes from the date), and
// what the game derives from it.
struct Snapshot {
    // The JSON text with its weekday set to 0 by WithoutWeekday.
    std::string record;
    int cropsCollected = 0;
    int day = 0;
    int maxDays = 0;
    std::vector<std::string> seedOffers;
    bool operator==(const Snapshot&) const = default;
};

// Text that does not parse as an object comes back unchanged, so it is still compared, just
// literally. The ordered type keeps the keys in their saved order, so a changed order shows up as
// a difference as well.
std::string WithoutWeekday(const std::string& record) {
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(record, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return record;
    j["dayOfWeek"] = 0;
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// A manager that is absent leaves its fields at their defaults instead of failing.
Snapshot Take() {
    Snapshot s;
    if (SaveLoadManager::instance) s.record = WithoutWeekday(SaveLoadManager::instance->GenerateJsonString());
    if (InventoryManager::instance) s.cropsCollected = InventoryManager::instance->cropsCollected;
    if (TimeManager::instance) {
        s.day = TimeManager::instance->day;
        s.maxDays = TimeManager::instance->MaxDays;
    }
    if (SeedShopScript::instance)
        for (CropsType c : SeedShopScript::instance->VisibleCrops()) s.seedOffers.push_back(NameOrNumber(c));
    // The record keeps which offers are shown, not on which slot.
    std::sort(s.seedOffers.begin(), s.seedOffers.end());
    return s;
}

// The first line where two texts differ, for a readable report.
std::string FirstDifference(const std::string& a, const std::string& b) {
    // With the first difference at position 100, both excerpts cover 60 to 139. The start is at
    // most i, which is within both texts, so substr cannot throw even when one text is a prefix of
    // the other.
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    const std::size_t from = i > 40 ? i - 40 : 0;
    return "…" + a.substr(from, 80) + "… against …" + b.substr(from, 80) + "…";
}

// One crop's life on a cell of its own: sown on hoed sand, watered whenever
// it can take water, grown day by day until it can be harvested.
struct CropLife {
    CropsType crop = CropsType::None;
    double seedCost = 0;  // coins per seed: pack price over pack size
    int days = 0;         // new days from sowing to ripe
    int waterings = 0;
    int energy = 0;  // hoe + sow + waterings
    int yield = 0;   // harvested crops (and coins) of one cell
    bool ripens = false;
    // With a seed cost of 2, a yield of 8 and 5 energy this is (8 - 2) / 5 = 1.2. Only meaningful
    // for a crop that ripens; otherwise the yield is still 0.
    double CoinsPerEnergy() const { return energy > 0 ? (yield - seedCost) / energy : 0; }
};

std::vector<CropLife> StudyCrops(const std::filesystem::path& gameData);

// Notes every text the game saves in the journal file, for as long as it
// lives. Noted before the write starts: a kill during the write must find
// the new text in the journal too.
class Journal {
public:
    // Appends, so notes from earlier runs on the same file stay valid. A failed open is not
    // reported here: the first save then aborts the process.
    explicit Journal(const std::filesystem::path& file)
        : fd_(::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)) {
        // The hook gets its own copy of the descriptor and no pointer to this object. As the hook
        // is static, only one Journal can be in effect at a time.
        const int fd = fd_;
        SaveLoadManager::beforeWrite = [fd](const std::string& text) {
            // Aborting here comes before the save is written, so no text reaches the disk without
            // its note.
            const std::string line = JournalLine(text);
            // One write of a short line: appended whole or not at all.
            if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::abort();
        };
    }
    ~Journal() {
        // Unhooked before the close, so that no later save writes to a closed descriptor.
        SaveLoadManager::beforeWrite = nullptr;
        if (fd_ >= 0) ::close(fd_);
    }
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

private:
    int fd_;
};

// One run from start to summary. Failures are counted and printed rather than thrown, so one run
// can show several of them.
class Sim {
public:
    Sim(const std::filesystem::path& gameData, const SimOptions& options, std::ostream& out, std::ostream& err)
        : gameData_(gameData),
          options_(options),
          out_(out),
          err_(err),
          runner_(gameData, quiet_,
                  options.dataDir.empty() ? std::nullopt : std::optional<std::filesystem::path>(options.dataDir)),
          random_(options.seed) {
        // Hooked up before Run sends its first line, so the saves made from the scene's start
        // onward are noted.
        if (!options.journal.empty()) journal_.emplace(options.journal);
    }

    // Returns 0 when nothing broke and 1 otherwise, which suits a process exit code.
    int Run() {
        // The study plays a scene of its own, which must be gone before the
        // bot's scene starts: the managers are one per process.
        if (options_.player == SimOptions::Player::Greedy) lives_ = StudyCrops(gameData_);
        // The remainder keeps the seed within a signed 32-bit number: 4'000'000'001 is passed on
        // as 1. The players' own generator takes the seed as given.
        Do("seed " + std::to_string(options_.seed % 2'000'000'000));
        Do("start FakeTime");
        // day_ keeps the number of the day just played while it is closed, checked and reported,
        // so messages name that day and not the next.
        for (day_ = 1; day_ <= options_.days; ++day_) {
            if (options_.player == SimOptions::Player::Greedy)
                PlayGreedyDay();
            else
                PlayRandomDay();
            Do("day");
            ++daysPlayed_;
            CheckInvariants();
            if (options_.player == SimOptions::Player::Greedy) Report();
        }
        Summary();
        return breaks_ == 0 ? 0 : 1;
    }

private:
    // ---- driving the game ----

    bool Do(const std::string& line) {
        // A rejected line counts as a break and the run carries on; most callers ignore the
        // result.
        std::string error;
        if (runner_.RunLine(line, error)) return true;
        Break("the line \"" + line + "\" failed: " + error);
        return false;
    }

    void Break(const std::string& what) {
        ++breaks_;
        err_ << "day " << day_ << ": " << what << "\n";
    }

    // Gives 0 to n - 1, so n must be at least 1; callers with a list check that it is not empty
    // first.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    SmartTile* RandomFarmCell() {
        SmartTilemap* field = SmartTilemap::instance;
        if (!field || field->tiles.size() == 0) return nullptr;
        // Limited to the farm cells at the front of the tile order, or to the whole field if that
        // is smaller.
        const auto n = std::min(kFarmCells, field->tiles.size());
        std::size_t i = static_cast<std::size_t>(Pick(static_cast<int>(n)));
        // Steps through the tiles until the drawn index has counted down to 0.
        for (const auto& e : field->tiles)
            if (i-- == 0) return e.tile;
        return nullptr;
    }

    static std::string At(const SmartTile& cell) {
        return std::to_string(cell.GetPosition().x) + " " + std::to_string(cell.GetPosition().y);
    }

    // The tool must be in hand before the click, since the click line names only the cell. The two
    // lines count as one action.
    void Click(const char* hand, const SmartTile& cell) {
        Do(std::string("hand ") + hand);
        Do("click " + At(cell));
        ++actions_;
    }

    // ---- the random player of the soak ----

    void PlayRandomDay() {
        // From 4 to 14 actions a day.
        const int actions = 4 + Pick(11);
        for (int a = 0; a < actions; ++a) {
            SmartTile* cell = RandomFarmCell();
            if (!cell) return;
            // The shares out of 20 are hoe 4, water 4, sow 4, right click 3, buy 2, reroll 2 and
            // restart 1, so one action in twenty on average restarts the game in the middle of a
            // day.
            switch (Pick(20)) {
                case 0:
                case 1:
                case 2:
                case 3:
                    Click("Hoe", *cell);
                    break;
                case 4:
                case 5:
                case 6:
                case 7:
                    Click("Watercan", *cell);
                    break;
                case 8:
                case 9:
                case 10:
                case 11: {
                    std::vector<CropsType> owned;
                    for (const auto& [crop, count] : InventoryManager::instance->seedsInventory)
                        if (count >= 1) owned.push_back(crop);
                    // Without seeds the turn passes and is not counted as an action.
                    if (owned.empty()) break;
                    Do("crop " + NameOrNumber(owned[static_cast<std::size_t>(Pick(static_cast<int>(owned.size())))]));
                    Click("SeedBag", *cell);
                    break;
                }
                case 12:
                case 13:
                case 14:
                    Do("rclick " + At(*cell));
                    ++actions_;
                    break;
                case 15:
                case 16: {
                    const auto offers = SeedShopScript::instance->VisibleCrops();
                    if (!offers.empty())
                        Do("buyseed " +
                           NameOrNumber(offers[static_cast<std::size_t>(Pick(static_cast<int>(offers.size())))]));
                    const auto tools = ToolShopPanel::instance->VisibleTools();
                    // A tool is tried only one time in three, and only when one is on offer.
                    if (!tools.empty() && Pick(3) == 0)
                        Do("buytool " +
                           NameOrNumber(tools[static_cast<std::size_t>(Pick(static_cast<int>(tools.size())))]));
                    ++actions_;
                    break;
                }
                case 17:
                case 18:
                    Do(Pick(2) ? "reroll seeds" : "reroll tools");
                    ++actions_;
                    break;
                default:
                    Do("reload");
                    // Counted apart from the actions; Summary prints both.
                    ++restarts_;
                    break;
            }
        }
    }

    // ---- the greedy bot ----

    void PlayGreedyDay();
    void Report();

    // ---- the invariants ----

    void CheckInvariants() {
        // Run after the day has been closed. Range checks come first, then the file on disk, then
        // a restart that has to reproduce the state.
        InventoryManager* inv = InventoryManager::instance;
        PlayerController* player = PlayerController::instance;
        SmartTilemap* field = SmartTilemap::instance;
        // The checks below use these pointers, so a missing manager ends them after one message.
        if (!inv || !player || !field || !SaveLoadManager::instance) {
            Break("the play scene lost a manager");
            return;
        }
        if (inv->coins < 0) Break("coins below zero: " + std::to_string(inv->coins));
        for (const auto& [crop, count] : inv->seedsInventory)
            if (count < 0) Break("seeds of " + NameOrNumber(crop) + " below zero: " + std::to_string(count));
        if (player->curEnergy < 0 || player->curEnergy > player->maxEnergy)
            Break("energy " + std::to_string(player->curEnergy) + " outside 0.." + std::to_string(player->maxEnergy));
        if (field->tiles.size() != kFieldCells)
            Break("the field has " + std::to_string(field->tiles.size()) + " cells");
        for (const auto& e : field->tiles)
            if (!e.tile->isActive) {
                // One such cell is enough; listing them all could print hundreds of lines for a
                // single cause.
                Break("a cell stays inactive after the day: " + At(*e.tile));
                break;
            }

        // What is on disk is what a kill now would leave.
        const std::string live = SaveLoadManager::instance->GenerateJsonString();
        // Compared byte for byte with the weekday included, which is stricter than the comparison
        // of snapshots after the restart.
        const auto onDisk = ReadTextFile(SaveLoadManager::filepath);
        if (!onDisk)
            Break("no save file");
        else if (*onDisk != live)
            Break("the save on disk is behind the game: " + FirstDifference(*onDisk, live));

        // A restart gives back the same state, and saving again the same text.
        const Snapshot before = Take();
        // From here on only the two snapshots are used. Take looks the managers up again, so
        // nothing depends on inv, player or field outliving the reload.
        Do("reload");
        ++restarts_;
        const Snapshot after = Take();
        // The derived values are compared one by one, so that each message names what changed.
        if (after.record != before.record)
            Break("a restart changed the saved game: " + FirstDifference(before.record, after.record));
        if (after.cropsCollected != before.cropsCollected)
            Break("a restart changed cropsCollected from " + std::to_string(before.cropsCollected) + " to " +
                  std::to_string(after.cropsCollected));
        if (after.day != before.day || after.maxDays != before.maxDays)
            Break("a restart moved the calendar from day " + std::to_string(before.day) + " of " +
                  std::to_string(before.maxDays) + " to " + std::to_string(after.day) + " of " +
                  std::to_string(after.maxDays));
        if (after.seedOffers != before.seedOffers) Break("a restart changed the seed offers");
    }

    void Summary() {
        const InventoryManager* inv = InventoryManager::instance;
        out_ << "days " << daysPlayed_ << ", actions " << actions_ << ", restarts " << restarts_
             << ", invariant breaks " << breaks_;
        if (inv) out_ << ", coins " << inv->coins << ", harvested " << inv->AllCropsCollected;
        out_ << "\n";
        if (options_.player == SimOptions::Player::Greedy) GreedySummary();
    }
    void GreedySummary();

    std::filesystem::path gameData_;
    SimOptions options_;
    std::ostream& out_;
    std::ostream& err_;
    std::ostringstream quiet_;  // the runner's own output is not wanted here
    // Must stay declared after quiet_, which it is given on construction: members are built in the
    // order of their declaration.
    ScenarioRunner runner_;
    std::mt19937_64 random_;
    long day_ = 0;
    long daysPlayed_ = 0;
    long actions_ = 0;
    long restarts_ = 0;
    long breaks_ = 0;
    std::optional<Journal> journal_;

    // The greedy bot's record.
    long firstAffordableDay_ = 0;
    // Days count from 1, so 0 means it has not happened yet. The bot also uses this to stop after
    // one building.
    long firstBoughtDay_ = 0;
    int firstBuildingPrice_ = 0;
    // Filled only for the greedy player; PlayGreedyDay ranks seeds by it.
    std::vector<CropLife> lives_;
    std::map<CropsType, long> harvested_;
};

// ---- the balance study and the greedy bot ----

std::vector<CropLife> StudyCrops(const std::filesystem::path& gameData) {
    // Each crop that can be bought gets a fresh field, is sown on cell 0 0 and is looked after
    // until it can be collected. What counts is the energy its care takes, not the player's energy
    // bar.
    std::vector<CropLife> out;
    std::ostringstream said;
    ScenarioRunner study(gameData, said);
    std::string error;
    auto run = [&](const std::string& line) { return study.RunLine(line, error); };
    // The output is emptied first, so that only this line's answer is looked at. A line that fails
    // counts as "no".
    auto ask = [&](const std::string& line) {
        said.str("");
        return run(line) && said.str().rfind("true", 0) == 0;
    };
    run("start FakeTime");
    if (!CropsTable::instance) return out;
    // A copy, so the loop does not lean on the table staying in place while lines run.
    const std::vector<CropSO> crops = CropsTable::instance->Crops;
    for (const CropSO& crop : crops) {
        // The test for a pack size above 0 also protects the division below.
        if (crop.type == CropsType::Weed || !crop.CanBeBought || crop.buyAmount <= 0) continue;
        CropLife life;
        life.crop = crop.type;
        // A pack of 5 for 10 coins makes 2 coins per seed.
        life.seedCost = static_cast<double>(crop.cost) / crop.buyAmount;
        const std::string name = NameOrNumber(crop.type);
        for (const char* line : {"field new", "energy 10", "hand Hoe", "click 0 0"}) run(line);
        run("seeds " + name + " 1");
        run("crop " + name);
        run("hand SeedBag");
        run("click 0 0");
        // One for the hoe and one for the sowing; each watering adds one more.
        life.energy = 2;
        for (int day = 0; day < 40; ++day) {
            // Asked before watering and before the next day, so a crop found ripe on the third
            // check has days = 2 and costs no further water.
            if (ask("can 0 0 collect")) {
                life.ripens = true;
                break;
            }
            if (ask("can 0 0 water")) {
                // Refilled before each watering, so a slow crop does not fail because the player
                // ran out of energy.
                run("energy 10");
                run("hand Watercan");
                run("click 0 0");
                ++life.waterings;
                ++life.energy;
            }
            run("newday");
            ++life.days;
        }
        if (life.ripens && InventoryManager::instance) {
            // The counter runs on over the crops studied before, so the yield is the difference:
            // from 12 to 15 is 3.
            const int before = InventoryManager::instance->AllCropsCollected;
            run("rclick 0 0");
            life.yield = InventoryManager::instance->AllCropsCollected - before;
        }
        // Crops that did not ripen are kept too. The summary lists them and the bot gives them no
        // value.
        out.push_back(life);
    }
    return out;
}

// The order sets the priorities: harvest, then a building, then water for what is already planted,
// and only then new seeds with the coins and energy left. All managers must exist when it is
// called.
void Sim::PlayGreedyDay() {
    InventoryManager& inv = *InventoryManager::instance;
    PlayerController& player = *PlayerController::instance;
    // Collected anew at each call, as the first 169 tiles in field order.
    auto farm = [] {
        std::vector<SmartTile*> cells;
        for (const auto& e : SmartTilemap::instance->tiles) {
            if (cells.size() == kFarmCells) break;
            cells.push_back(e.tile);
        }
        return cells;
    };
    // Unknown crops and those that did not ripen get a value far below zero, so they sort last and
    // fail the tests for a positive value.
    auto valueOf = [this](CropsType c) {
        for (const CropLife& l : lives_)
            if (l.crop == c && l.ripens) return l.CoinsPerEnergy();
        return -1e9;
    };

    // Harvest is free: every ripe cell first.
    for (SmartTile* cell : farm())
        if (cell->CanBeCollected()) {
            // Whatever the click adds to the queue is this cell's harvest: if it grows from 4 to
            // 6, entries 4 and 5 are counted. The min below keeps the start within the queue
            // should it have become shorter.
            const std::size_t queued = inv.cropsCollectedQueue.size();
            Do("rclick " + At(*cell));
            ++actions_;
            const auto& q = inv.cropsCollectedQueue;
            for (std::size_t i = std::min(queued, q.size()); i < q.size(); ++i) ++harvested_[q[i]];
        }
    // A biogen as soon as the harvest pays for one, placed clear of the
    // farm's own cells: its click turns a weed into energy.
    if (BuildingShopPanel* market = BuildingShopPanel::instance; market && firstBoughtDay_ == 0) {
        // Taken from the start of the progression, so the summary speaks of the first building's
        // price.
        if (!market->buildingPriceProgression.empty()) firstBuildingPrice_ = market->buildingPriceProgression[0];
        if (firstBuildingPrice_ > 0 && inv.AllCropsCollected >= firstBuildingPrice_) {
            // Kept to recognise success: a price above this one afterwards means the building was
            // counted as bought.
            const std::int32_t bought = market->GetBuildingPrice();
            Do("market building Biogen");
            ++actions_;
            // The outer sand rings, from the edge inward.
            std::vector<SmartTile*> sand;
            for (const auto& e : SmartTilemap::instance->tiles)
                if (e.tile->type == TileType::Sand) sand.push_back(e.tile);
            // Tries one sand cell after the other until the player no longer carries the building.
            // Going backwards starts at the far end of the field order, away from the farm cells
            // at its front.
            for (auto it = sand.rbegin(); it != sand.rend() && player.IsCarrying(); ++it) Do("build " + At(**it));
            // No cell took the building, so it is given up before the rest of the day is played
            // with the hands free.
            if (player.IsCarrying()) Do("cancel");
            // When this stays false, the bot tries again on a later day.
            if (market->GetBuildingPrice() > bought) firstBoughtDay_ = day_;
        }
    }
    // Then the crops already in the ground: an unwatered seed does not grow.
    for (SmartTile* cell : farm()) {
        if (player.curEnergy <= 0) break;
        // Bare soil is passed over even if it could be watered, which saves the energy for cells
        // with something growing.
        if (cell->type != TileType::Soil && cell->CanBeWatered()) Click("Watercan", *cell);
    }
    // Buy the best value offers it can pay for.
    std::vector<CropsType> offers = SeedShopScript::instance->VisibleCrops();
    // Best value first, so that the coins go to the strongest offers before they run out.
    std::sort(offers.begin(), offers.end(), [&](CropsType a, CropsType b) { return valueOf(a) > valueOf(b); });
    for (CropsType c : offers) {
        const CropSO* crop = CropsTable::CropByType(c);
        // Coins are read afresh for each offer, after the purchases before it. A crop that only
        // breaks even is not bought.
        if (!crop || valueOf(c) <= 0 || inv.coins < crop->cost) continue;
        Do("buyseed " + NameOrNumber(c));
        ++actions_;
    }
    // Sow the best seeds held, hoeing sand when no soil is free; keep one
    // energy per seed sown for its first watering tomorrow.
    std::vector<CropsType> held;
    for (const auto& [crop, count] : inv.seedsInventory)
        if (count >= 1 && valueOf(crop) > 0) held.push_back(crop);
    // Ranked again because seeds from earlier days may be worth more than today's purchases.
    std::sort(held.begin(), held.end(), [&](CropsType a, CropsType b) { return valueOf(a) > valueOf(b); });
    for (CropsType c : held) {
        // Two energy covers the dearest case, one for hoeing and one for sowing.
        while (inv.SeedCount(c) >= 1 && player.curEnergy >= 2) {
            SmartTile* soil = nullptr;
            SmartTile* sand = nullptr;
            // Searched again for each seed, because the last sowing changed a cell. Ready soil is
            // preferred, as it saves the hoeing.
            for (SmartTile* cell : farm()) {
                if (!soil && cell->type == TileType::Soil) soil = cell;
                if (!sand && cell->type == TileType::Sand) sand = cell;
            }
            if (!soil && sand) {
                Click("Hoe", *sand);
                // The tile itself shows whether the hoe worked; if not, the day's sowing ends
                // below.
                soil = sand->type == TileType::Soil ? sand : nullptr;
            }
            if (!soil || player.curEnergy < 1) return;
            Do("crop " + NameOrNumber(c));
            Click("SeedBag", *soil);
            // Without this exit the loop could repeat forever, since a refused seed need not lower
            // the seed count or the energy.
            if (soil->type == TileType::Soil) return;  // it did not take the seed
        }
    }
}

void Sim::Report() {
    const InventoryManager& inv = *InventoryManager::instance;
    if (const BuildingShopPanel* market = BuildingShopPanel::instance;
        market && firstBuildingPrice_ == 0 && !market->buildingPriceProgression.empty())
        firstBuildingPrice_ = market->buildingPriceProgression[0];
    // Set once and then kept. It is judged after the day has been closed, on the total harvest
    // rather than on coins.
    if (firstBuildingPrice_ > 0 && firstAffordableDay_ == 0 && inv.AllCropsCollected >= firstBuildingPrice_)
        firstAffordableDay_ = day_;
    if (options_.verbose)
        out_ << "day " << day_ << ": coins " << inv.coins << ", harvested " << inv.AllCropsCollected << "\n";
}

void Sim::GreedySummary() {
    out_ << "crop        seed cost  days  waterings  energy  yield  coins/energy\n";
    for (const CropLife& l : lives_) {
        // snprintf cuts a row that would not fit instead of writing past the buffer.
        char row[128];
        if (l.ripens)
            std::snprintf(row, sizeof row, "%-11s %9.2f %5d %10d %7d %6d %13.2f\n", NameOrNumber(l.crop).c_str(),
                          l.seedCost, l.days, l.waterings, l.energy, l.yield, l.CoinsPerEnergy());
        else
            std::snprintf(row, sizeof row, "%-11s %9.2f  does not ripen alone in 40 days\n",
                          NameOrNumber(l.crop).c_str(), l.seedCost);
        out_ << row;
    }
    out_ << "harvested by crop:";
    for (const auto& [crop, n] : harvested_) out_ << " " << NameOrNumber(crop) << " " << n;
    out_ << "\n";
    // Three outcomes: no price known, affordable on some day (with the day of building if there
    // was one), or not within the days played.
    if (firstBuildingPrice_ <= 0)
        out_ << "first building: no building price in the design data yet\n";
    else if (firstAffordableDay_ > 0)
        out_ << "first building (" << firstBuildingPrice_ << " crops) affordable on day " << firstAffordableDay_
             << (firstBoughtDay_ > 0 ? ", bought and built on day " + std::to_string(firstBoughtDay_) : "") << "\n";
    else
        out_ << "first building (" << firstBuildingPrice_ << " crops) not affordable within " << daysPlayed_
             << " days\n";
}

}  // namespace

// The hash as 16 hex digits, a space, the length in bytes and a line break. Journal writes this
// line and CheckSave looks for it, so both must go through this function.
std::string JournalLine(const std::string& text) {
    // FNV-1a, 64 bits: plenty to tell a few thousand saved texts apart.
    std::uint64_t h = 1469598103934665603ull;
    for (const char c : text) {
        // Through unsigned char, so that bytes above 127 give the same hash whether plain char is
        // signed or not.
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    // Room enough: 16 digits, a space, up to 20 digits for a 64-bit length, the line break and the
    // closing zero make 39.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%016llx %zu\n", static_cast<unsigned long long>(h), text.size());
    return buf;
}

// Returns 0 when the save passes every test, otherwise 1 after one message. The cheap tests on the
// text come first, and the scene is started only for a save that passed them.
int CheckSave(const std::filesystem::path& gameData, const std::filesystem::path& dataDir,
              const std::filesystem::path& journal, std::ostream& err) {
    const std::filesystem::path save = dataDir / "saves" / "save-2.txt";
    const auto text = ReadTextFile(save);
    if (!text) {
        err << "no save at " << save.string() << "\n";
        return 1;
    }
    CapturingLog log;
    if (!GameSaveProfile::LoadFromString(*text, log)) {
        err << "the save does not read as a saved game\n";
        return 1;
    }
    // A journal that cannot be read counts as empty, so the save is then rejected.
    const auto noted = ReadTextFile(journal).value_or("");
    const std::string line = JournalLine(*text);
    // The line break at the end is part of the search, so a length of 120 does not match a noted
    // 1204.
    if (noted.find(line) == std::string::npos) {
        err << "the save is none of the texts the game saved\n";
        return 1;
    }
    // It restores: the play scene starts from it without setting it aside.
    std::ostringstream quiet;
    {
        // Declared before the runner and so destroyed after it: saves made while the runner shuts
        // down are noted as well.
        const Journal noting(journal);  // the start may save again
        ScenarioRunner runner(gameData, quiet, dataDir);
        std::string error;
        if (!runner.RunLine("start FakeTime", error)) {
            err << "the play scene did not start: " << error << "\n";
            return 1;
        }
    }
    // Looked at only after the block has ended the runner. The start can succeed even though the
    // save was moved away, and the renamed file is what gives that away.
    for (const auto& e : std::filesystem::directory_iterator(dataDir / "saves"))
        if (e.path().filename().string().find(".unreadable-") != std::string::npos) {
            err << "the save was set aside as unreadable: " << e.path().filename().string() << "\n";
            return 1;
        }
    return 0;
}

int RunSim(const std::filesystem::path& gameData, const SimOptions& options, std::ostream& out, std::ostream& err) {
    // Lives just for this call, so the journal is closed and the save hook cleared before the
    // caller goes on.
    Sim sim(gameData, options, out, err);
    return sim.Run();
}

}  // namespace sotka
