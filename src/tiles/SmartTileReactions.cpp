// The type-specific work of each reaction. The tool reactions plug their
// work into the shared frame (SmartTile.cpp); the day and event reactions
// have frames of their own, without mirror or sound.

#include <algorithm>

#include "calendar/TimeManager.h"
#include "economy/InventoryManager.h"
#include "economy/SeedShopScript.h"
#include "field/SmartTilemap.h"
#include "player/PlayerController.h"
#include "tiles/SmartTile.h"
#include "ui/AudioManager.h"

namespace sotka {

namespace {

// Draws and removes one element of `list`.
SmartTile* TakeRandom(std::vector<SmartTile*>& list, IRandom& random) {
    // The list must not be empty; the callers check first. The upper bound is taken as exclusive,
    // so the index stays below the size. Erasing the choice is what keeps repeated draws from
    // naming the same cell twice.
    const auto i = static_cast<std::size_t>(random.RangeInt(0, static_cast<int>(list.size())));
    SmartTile* chosen = list[i];
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    return chosen;
}

// Reads the row alone, so it also answers for an inactive cell, where SmartTile::IsBuilding gives
// false.
bool IsBuildingRow(const SmartTile& cell) { return cell.Row().IsBuilding; }

InventoryManager* Inventory() { return InventoryManager::instance; }

}  // namespace

// Unlike AnyNeighbour this does not close the cell for the scan. It is called from tool work,
// where the frame has already made the cell inactive. The result is a snapshot, and later changes
// to the neighbours do not update it.
std::vector<SmartTile*> SmartTile::NeighboursThat(bool (SmartTile::*test)()) {
    std::vector<SmartTile*> out;
    for (SmartTile* n : tilemap_->GetHexNeighbors(position_))
        if (n && (n->*test)()) out.push_back(n);
    return out;
}

void SmartTile::PlayReactionSound(TileAction action) {
    // Indexed by the value of TileAction, so the order must match that enum: Seed is 2 and picks
    // Sounds::Seeded.
    static constexpr Sounds kSound[] = {Sounds::Hoed, Sounds::Watered, Sounds::Seeded, Sounds::Collect};
    if (AudioManager::instance) AudioManager::instance->PlaySound(kSound[static_cast<int>(action)]);
}

// ---- hoe, water, seed ----

Routine SmartTile::HoeWork(float animtime) {
    // A type without a case here is left unchanged, yet the shared frame still waits, mirrors and
    // plays the sound.
    switch (type) {
        case TileType::Sand:
        case TileType::FernDead:
        case TileType::BeautyflowerDead:
        case TileType::PeanutDead:
            SwitchType(TileType::Soil, AnimationType::Hoe);
            break;
        case TileType::Strawberry_1: {
            // Up to two different thirsty neighbours, in random order; the
            // second is not asked again before it is watered.
            std::vector<SmartTile*> thirsty = NeighboursThat(&SmartTile::CanBeWatered);
            // Each watering runs to its end, wait included, before the next cell is drawn. The
            // strawberry itself keeps its type.
            for (int i = 0; i < 2 && !thirsty.empty(); ++i)
                co_await TakeRandom(thirsty, engine().random())->OnWatered(animtime);
            break;
        }
        default:
            break;
    }
}

Routine SmartTile::WaterWork(float animtime) {
    // The row's own flag, not the test: this cell is inactive right now.
    const TileData& row = Row();
    if (row.CanBeWatered) {
        SwitchType(row.WaterSwitch, AnimationType::Watercan);
    } else if (row.TIndex >= 1 && row.TIndex <= 3) {
        // The next cell runs its own complete reaction while this part stays closed. If that cell
        // is a part too, it forwards again until the centre does the real work.
        co_await ForwardToCentre([animtime](SmartTile& next) { return next.OnWatered(animtime); }, row.TIndex);
    } else if (type == TileType::Dandellion_1) {
        // The counterpart of hoeing a strawberry: watering a dandelion hoes up to two neighbours.
        // When these two plants stand side by side, one can set off the other, and the closed
        // cells along the way end the chain.
        std::vector<SmartTile*> hoeable = NeighboursThat(&SmartTile::CanBeHoed);
        for (int i = 0; i < 2 && !hoeable.empty(); ++i)
            co_await TakeRandom(hoeable, engine().random())->OnHoed(animtime);
    }
}

void SmartTile::SowPumpkin() {
    // Each neighbouring pumpkin seed grows a size, and the new seed starts
    // one size up per neighbour, up to the third.
    struct Step {
        TileType from, to;
    };
    // The third sizes map to themselves so that they are still counted as pumpkins without being
    // switched. Dry, watered and grown seeds each stay within their own series.
    static constexpr Step kGrow[] = {
        {TileType::Pumpkinseed_1, TileType::Pumpkinseed_2},
        {TileType::Pumpkinseed_2, TileType::Pumpkinseed_3},
        {TileType::Pumpkinseed_3, TileType::Pumpkinseed_3},
        {TileType::WateredPumpkinseed_1, TileType::WateredPumpkinseed_2},
        {TileType::WateredPumpkinseed_2, TileType::WateredPumpkinseed_3},
        {TileType::WateredPumpkinseed_3, TileType::WateredPumpkinseed_3},
        {TileType::GrownPumpkinseed_1, TileType::GrownPumpkinseed_2},
        {TileType::GrownPumpkinseed_2, TileType::GrownPumpkinseed_3},
        {TileType::GrownPumpkinseed_3, TileType::GrownPumpkinseed_3},
    };
    // With a Pumpkinseed_1 and a WateredPumpkinseed_3 beside it, the first grows to Pumpkinseed_2,
    // the second stays, the count is 2 and the new seed starts as Pumpkinseed_3.
    int pumpkins = 0;
    for (SmartTile* n : tilemap_->GetHexNeighbors(position_)) {
        if (!n) continue;
        for (const Step& s : kGrow)
            if (n->type == s.from) {
                ++pumpkins;
                if (s.to != s.from) n->SwitchType(s.to, AnimationType::None);
                // Needed because n->type is read afresh for each table row: a neighbour just grown
                // from size one to two would match the next row, grow again and be counted twice.
                break;
            }
    }
    SwitchType(pumpkins == 0   ? TileType::Pumpkinseed_1
               : pumpkins == 1 ? TileType::Pumpkinseed_2
                               : TileType::Pumpkinseed_3,
               AnimationType::None);
}

Routine SmartTile::SeedWork(CropsType seedtype, float animtime) {
    const TileData& row = Row();
    // Parts are handled first, so seeding an outer part of a building reaches its centre with the
    // same crop and timing.
    if (row.TIndex >= 1 && row.TIndex <= 3) {
        co_await ForwardToCentre([seedtype, animtime](SmartTile& next) { return next.OnSeeded(seedtype, animtime); },
                                 row.TIndex);
    } else if (type == TileType::Soil) {
        struct Sown {
            CropsType crop;
            TileType seed;
        };
        static constexpr Sown kSeeds[] = {
            {CropsType::Tomato, TileType::TomatoSeed},
            {CropsType::Eggplant, TileType::EggplantSeed},
            {CropsType::Corn, TileType::CornSeed},
            {CropsType::Dandellion, TileType::DandellionSeed},
            {CropsType::Strawberry, TileType::StrawberrySeed},
            {CropsType::Fern, TileType::FernSeed},
            {CropsType::Cactus, TileType::CactusSeed},
            {CropsType::Flycatcher, TileType::FlycatherSeed_1},
            {CropsType::Onion, TileType::OnionSeed},
            {CropsType::Radish, TileType::RadishSeed},
            {CropsType::Peanut, TileType::PeanutSeed},
        };
        if (seedtype == CropsType::Beautyflower) {
            // -1 is the bloom's own sowing: a one-day sibling, not a seed.
            SwitchType(animtime == -1.0f ? TileType::BeautyflowerSibling : TileType::Beautyflowerseed_1,
                       AnimationType::None);
        } else if (seedtype == CropsType::Pumpkin) {
            // Pumpkins are kept out of the table because their starting size depends on the
            // neighbours.
            SowPumpkin();
        } else {
            // A crop that is not in the table leaves the soil as it was.
            for (const Sown& s : kSeeds)
                if (s.crop == seedtype) SwitchType(s.seed, AnimationType::None);
        }
    } else if (type == TileType::SeedDoubler_empty || type == TileType::SeedDoubler_full) {
        // A full doubler accepts seed as well: the shop is given the new crop and the tile is set
        // to full again.
        if (tilemap_->seedShop) tilemap_->seedShop->SetAmbarCrop(seedtype);
        SwitchType(TileType::SeedDoubler_full, AnimationType::None);
    }
    co_return;
}

SmartTile::MirrorCost SmartTile::SeedMirrorCost(CropsType seedtype) {
    // Seeding through a radish is paid from the player's bag, one seed a pair.
    return {[seedtype] { return Inventory() && Inventory()->SeedCount(seedtype) >= 1; },
            [seedtype] {
                if (Inventory()) Inventory()->LoseSeed(seedtype);
            }};
}

// ---- collect and click ----

Routine SmartTile::CollectWork(bool isPlayerHaveGreenScythe, float animtime) {
    // The yield factor: 2 beside a fern, however many ferns there are, and doubled again on a Love
    // day. A row with collectAmount 3 beside a fern on such a day gives 3 * 4 = 12. Onions skip
    // the fern bonus, so their factor is 1 or 2.
    int m = 1;
    if (type != TileType::Onion_1 &&
        !tilemap_->GetNeighborsWithType(position_, TileType::Fern_1, TileType::WateredFern_1).empty())
        m = 2;
    if (TimeManager::instance && TimeManager::instance->Today() == HappeningType::Love) m *= 2;
    InventoryManager* inv = Inventory();
    const TileData& row = Row();
    // The row's amount decides before the type does; the special cases below are reached only by
    // types whose row gives less than 1.
    if (row.collectAmount >= 1) {
        if (inv) inv->CollectCrop(row.CropCollected, row.collectAmount * m);
        SwitchType(TileType::Soil, AnimationType::Hoe);
    } else if (type == TileType::Peanut_1) {
        if (inv) inv->CollectCrop(CropsType::Peanut, m);
        const auto next = tilemap_->GetNeighborsWithType(position_, TileType::Peanut_1);
        // This cell is still a Peanut_1 while its neighbour is collected, but being inactive it
        // fails CanBeCollected, so two peanuts cannot go on collecting each other. The neighbour
        // works out its own factor and credits its own harvest.
        if (!next.empty() && next.front()->CanBeCollected()) co_await next.front()->OnCollected(false, animtime);
        SwitchType(TileType::Soil, AnimationType::Hoe);
    } else if (type == TileType::Onion_1) {
        // Counts the onion itself plus each neighbour it harvests. Three ripe neighbours on a Love
        // day give c = 4 and m = 2, so 8 onions, on top of what those neighbours bring in
        // themselves.
        int c = 1;
        for (SmartTile* n : tilemap_->GetHexNeighbors(position_))
            if (n && n->CanBeCollected()) {
                co_await n->OnCollected(false, animtime);
                ++c;
            }
        if (inv) inv->CollectCrop(CropsType::Onion, m * c);
        SwitchType(TileType::Soil, AnimationType::Hoe);
    } else if (type == TileType::Weed) {
        if (inv) {
            // Coins come with either scythe; the weed as a crop needs the green one. Harvests set
            // off by a peanut or an onion pass false for that flag, while a radish mirror passes
            // it on unchanged.
            inv->AddCoins(m);
            if (isPlayerHaveGreenScythe) inv->CollectCrop(CropsType::Weed, m);
        }
        SwitchType(TileType::Soil, AnimationType::Hoe);
    }
}

Routine SmartTile::OnClicked(float animtime) {
    // Clicking has a frame of its own, so it must close and reopen the cell itself.
    BecomeInactive();
    const TileData& row = Row();
    if (row.TIndex >= 1 && row.TIndex <= 3) {
        co_await ForwardToCentre([animtime](SmartTile& next) { return next.OnClicked(animtime); }, row.TIndex);
    } else if (type == TileType::Biogen_empty) {
        // The biogen looks for a weed among six cells to its right.
        const Vector3Int c = position_;
        std::vector<Vector3Int> candidates = {{c.x + 2, c.y, c.z},     {c.x + 3, c.y, c.z},
                                              {c.x + 4, c.y, c.z},     {c.x + 1, c.y + 1, c.z},
                                              {c.x + 2, c.y + 1, c.z}, {c.x + 3, c.y + 1, c.z}};
        // Draws without putting back until a weed turns up or the six places are used up. Finding
        // none leaves the biogen empty and gives no energy.
        while (!candidates.empty()) {
            const auto i = static_cast<std::size_t>(engine().random().RangeInt(0, static_cast<int>(candidates.size())));
            SmartTile* weed = tilemap_->GetTile(candidates[i]);
            if (weed && weed->type == TileType::Weed) {
                SwitchType(TileType::Biogen_full, AnimationType::None);
                // The weed is cleared before the wait, so another biogen clicked in the meantime
                // cannot find the same one.
                weed->SwitchType(TileType::Soil, AnimationType::None);
                co_await WaitSeconds{1.5};
                if (PlayerController::instance) PlayerController::instance->RestoreEnergy(1);
                SwitchType(TileType::Biogen_empty, AnimationType::None);
                // One click uses one weed. Without this the search would go on with the same
                // candidates.
                break;
            }
            candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    co_await WaitSeconds{0};
    BecomeActive();
}

// ---- a new day, erosion, insects ----

std::vector<SmartTile*> SmartTile::FreeCellsForSowing(bool includeBuildings) {
    std::vector<SmartTile*> out;
    // CanBeSeeded is answered through the centre for building parts, so parts of a building that
    // takes seed pass it; the row test then drops those marked as buildings unless they are
    // wanted.
    for (SmartTile* cell : tilemap_->GetAllTiles())
        if (cell->CanBeSeeded() && (includeBuildings || !IsBuildingRow(*cell))) out.push_back(cell);
    return out;
}

Routine SmartTile::SowFlycatchers(int times, bool includeBuildings, float animtime) {
    std::vector<SmartTile*> free = FreeCellsForSowing(includeBuildings);
    // Ends early when the free cells run out: three sowings with two free cells sow two. OnSeeded
    // is the full tool reaction, so these sowings also play the sound and can mirror through a
    // radish.
    for (int i = 0; i < times && !free.empty(); ++i)
        co_await TakeRandom(free, engine().random())->OnSeeded(CropsType::Flycatcher, animtime * 0.5f);
}

Routine SmartTile::SpreadPeanut(float animtime) {
    std::vector<SmartTile*> free;
    for (SmartTile* n : tilemap_->GetHexNeighbors(position_))
        if (n && n->CanBeSeeded() && !IsBuildingRow(*n)) free.push_back(n);
    // With no free neighbour the spread ends here; the caller still does its own wait and reopens
    // the cell.
    if (free.empty()) co_return;
    SmartTile* seed = TakeRandom(free, engine().random());
    // Placed directly instead of through OnSeeded, so the seed is already watered and there is no
    // sound or mirror.
    seed->SwitchType(TileType::WateredPeanutSeed, AnimationType::None);
    co_await WaitSeconds{animtime};
    for (SmartTile* q : tilemap_->GetHexNeighbors(seed->position_)) {
        if (!q) continue;
        const TileData& row = q->Row();
        // Buildings, other peanuts and rows without a crop do no harm to the new seed.
        if (row.IsBuilding || row.CropType == CropsType::Peanut || row.CropType == CropsType::None) continue;
        // Next to another crop the new seed dies and takes a trail of the
        // plant with it: one path through connected peanuts, bounded.
        seed->SwitchType(TileType::PeanutDead, AnimationType::None);
        // The search follows Peanut_1 cells only. Each dying plant changes type before the next
        // search, so it is not found again and the trail moves on from it.
        std::vector<SmartTile*> trail = tilemap_->GetNeighborsWithType(seed->position_, TileType::Peanut_1);
        for (int steps = 0; !trail.empty() && steps < 1000; ++steps) {
            SmartTile* dying = trail.front();
            dying->SwitchType(TileType::PeanutDead, AnimationType::None);
            co_await WaitSeconds{animtime};
            trail = tilemap_->GetNeighborsWithType(dying->position_, TileType::Peanut_1);
        }
    }
}

Routine SmartTile::OnNeyDayed(float animtime) {
    BecomeInactive();
    // Refers to the row of the type the cell had when the day began, and stays with it after
    // SwitchType.
    const TileData& row = Row();
    // The catalogue's switch wins: the cases below apply only to types whose row names none.
    if (row.NewDaySwitch != TileType::None) {
        SwitchType(row.NewDaySwitch, AnimationType::None);
    } else {
        switch (type) {
            case TileType::WateredSoil:
                // The draw gives 0 or 1, and on 0 the soil simply stays watered.
                if (engine().random().RangeInt(0, 2) == 1) SwitchType(TileType::Weed, AnimationType::None);
                break;
            case TileType::WateredCornSeed: {
                // Ripens first, then sows corn on one random free neighbour, if there is one. The
                // list is made after the switch and leaves out buildings.
                SwitchType(TileType::Corn_1, AnimationType::None);
                std::vector<SmartTile*> free;
                for (SmartTile* n : tilemap_->GetHexNeighbors(position_))
                    if (n && n->CanBeSeeded() && !IsBuildingRow(*n)) free.push_back(n);
                if (!free.empty()) co_await TakeRandom(free, engine().random())->OnSeeded(CropsType::Corn, animtime);
                break;
            }
            case TileType::WateredBeautyflowerseed_7:
                SwitchType(TileType::Beautyflower_1, AnimationType::None);
                // Each cell is tested at its own turn, because the sowings run one after another
                // and may change cells further along.
                for (SmartTile* cell : tilemap_->GetAllTiles())
                    if (cell->CanBeSeeded() && !IsBuildingRow(*cell))
                        co_await cell->OnSeeded(CropsType::Beautyflower, -1.0f);
                break;
            case TileType::FlycatherSeed_1:
                // The seedling moves up a stage before it sows, one new seed at the first stage
                // and two at the second.
                SwitchType(TileType::FlycatherSeed_2, AnimationType::None);
                co_await SowFlycatchers(1, false, animtime);
                break;
            case TileType::FlycatherSeed_2:
                SwitchType(TileType::FlycatherSeed_3, AnimationType::None);
                co_await SowFlycatchers(2, false, animtime);
                break;
            case TileType::FlycatherSeed_3:
                // The third stage sows three and may also pick buildings that accept seed. It does
                // not grow further here; OnInsected turns it into a flycatcher.
                co_await SowFlycatchers(3, true, animtime);
                break;
            case TileType::Sprinkler_target: {
                // Slot 4 is the left neighbour. Its test is made first, so a cell that needs no
                // water is left alone.
                SmartTile* left = tilemap_->GetTile(GetHexNeighbor(position_, 4));
                if (left && left->CanBeWatered()) co_await left->OnWatered(animtime);
                break;
            }
            case TileType::Tractor_1: {
                std::vector<SmartTile*> sand = tilemap_->GetAllTiles(TileType::Sand);
                // Without sand the tractor does not change type, but the shared wait and reopening
                // after the switch still run.
                if (sand.empty()) break;
                // The second type is shown while the hoeing runs, for ten times the usual time,
                // and the first is put back once it has ended.
                SwitchType(TileType::Tractor_2, AnimationType::None);
                co_await TakeRandom(sand, engine().random())->OnHoed(animtime * 10);
                SwitchType(TileType::Tractor_1, AnimationType::None);
                break;
            }
            case TileType::Radish_1:
                // A grown radish costs two coins for each new day it stands.
                if (Inventory()) Inventory()->AddCoins(-2);
                break;
            case TileType::WateredPeanutSeed:
                // Must come before the spread: the dying trail looks for Peanut_1, so the parent
                // plant can be caught by it as well.
                SwitchType(TileType::Peanut_1, AnimationType::None);
                co_await SpreadPeanut(animtime);
                break;
            default:
                break;
        }
    }
    // Shared by every path above, including types that did nothing, so each cell's day takes at
    // least this wait.
    co_await WaitSeconds{animtime};
    BecomeActive();
}

Routine SmartTile::OnErosioned(float animtime) {
    BecomeInactive();
    static constexpr std::pair<TileType, TileType> kEroded[] = {
        {TileType::Soil, TileType::Sand},
        {TileType::WateredSoil, TileType::Weed},
        {TileType::CactusSeed, TileType::Cactus_1},
        {TileType::Freshener_full, TileType::Freshener_empty},
    };
    // Types that are not listed stay as they are but still go through the wait. The break keeps
    // erosion to one step, since `type` is read again for each entry.
    for (const auto& [from, to] : kEroded)
        if (type == from) {
            SwitchType(to, AnimationType::None);
            break;
        }
    co_await WaitSeconds{animtime};
    BecomeActive();
}

Routine SmartTile::OnInsected(float animtime) {
    if (type == TileType::FlycatherSeed_3) {
        // The grown seedling becomes a flycatcher and stays closed: the
        // insects event opens it again once the catch is counted.
        BecomeInactive();
        SwitchType(TileType::Flycather_1, AnimationType::None);
        co_await WaitSeconds{animtime};
        // Returns before the reopening at the end, so the flycatcher refuses its tests until the
        // event reopens it.
        co_return;
    }
    // The test must come before BecomeInactive, since an inactive cell cannot be collected. The
    // insects leave bare soil and nothing is credited to the inventory.
    if (CanBeCollected()) {
        BecomeInactive();
        SwitchType(TileType::Soil, AnimationType::None);
    }
    co_await WaitSeconds{animtime};
    BecomeActive();
}

}  // namespace sotka
