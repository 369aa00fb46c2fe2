/*
 * Holds a field cell's state changes and the frame that its tool reactions share. The tests decide
 * from the active flag and the catalogue row, and some pass the question to a building's centre or
 * to the neighbours. A tool reaction closes the cell, runs the type's work, waits, mirrors the
 * action through neighbouring radishes, plays the sound and reopens the cell. Init must come
 * first, since the later steps use the tilemap and position it stores.
 */
#include "tiles/SmartTile.h"

#include "field/SmartTilemap.h"
#include "field/ToolsAnimTilemap.h"

namespace sotka {

namespace {
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kGrey{0.5f, 0.5f, 0.5f, 1};
}  // namespace

void SmartTile::Init(SmartTilemap* _tilemap, TileType _type, Vector3Int _pos) {
    // The tilemap and position are stored before Tint, which needs both. The red stays until
    // BecomeActive or BecomeInactive recolours the cell.
    tilemap_ = _tilemap;
    type = _type;
    position_ = _pos;
    isActive = true;
    Tint(kRed);
}

void SmartTile::Tint(Color c) {
    if (tilemap_ && tilemap_->MainTilemap) tilemap_->MainTilemap->SetColor(position_, c);
}

void SmartTile::BecomeActive() {
    isActive = true;
    Tint(kWhite);
}

void SmartTile::BecomeInactive() {
    isActive = false;
    Tint(kGrey);
}

void SmartTile::SwitchType(TileType newType, AnimationType animationType) {
    // Row() looks up by `type`, so it answers for the new type from here on, while a row reference
    // taken earlier still describes the old one.
    type = newType;
    tilemap_->PlaceTile(position_, newType);
    if (tilemap_->toolsAnimTilemap) tilemap_->toolsAnimTilemap->StartAnimationInCoord(position_, animationType);
}

// ---- capability tests ----

template <class Own>
bool SmartTile::ForwardedTest(Own own) {
    SmartTile* cell = this;
    // A well-formed building reaches its centre in at most two hops; the
    // bound only keeps a malformed field from spinning.
    for (int hops = 0; hops < 4 && cell; ++hops) {
        // Tested at each hop: a part refuses while it, its centre or a part between them is
        // running a reaction.
        if (!cell->isActive) return false;
        const TileData& row = cell->Row();
        if (row.TIndex < 1) return own(*cell, row);
        cell = tilemap_->GetBuildingByPart(cell->position_);
    }
    return false;
}

// Callers must have checked that the cell is active, because the scan ends by setting the flag to
// true whatever it was. The flag is set directly, not through BecomeInactive, so asking a question
// does not recolour the cell.
bool SmartTile::AnyNeighbour(bool (SmartTile::*ask)()) {
    // Inactive for the scan, so a neighbour asking back gets false.
    isActive = false;
    // In a chain strawberry, dandelion, strawberry, the cells already asking are closed, so the
    // last one cannot ask back and the recursion ends.
    bool any = false;
    for (SmartTile* n : tilemap_->GetHexNeighbors(position_))
        if (n && (n->*ask)()) any = true;
    isActive = true;
    return any;
}

// Hoeing is not forwarded to a building's centre, unlike seeding, watering and clicking; the
// cell's own row decides. A strawberry counts as hoeable when its hoeing would have a neighbour to
// water.
bool SmartTile::CanBeHoed() {
    if (!isActive) return false;
    if (Row().CanBeHoed) return true;
    return type == TileType::Strawberry_1 && AnyNeighbour(&SmartTile::CanBeWatered);
}

bool SmartTile::CanBeSeeded() {
    return ForwardedTest([](SmartTile&, const TileData& row) { return row.CanBeSeeded; });
}

bool SmartTile::CanBeWatered() {
    return ForwardedTest([](SmartTile& cell, const TileData& row) {
        if (row.CanBeWatered) return true;
        return cell.type == TileType::Dandellion_1 && cell.AnyNeighbour(&SmartTile::CanBeHoed);
    });
}

bool SmartTile::CanBeCollected() { return isActive && Row().CanBeCollected; }

bool SmartTile::CanbeNewDayed() {
    if (!isActive) return false;
    if (Row().CanBeNewDayed) return true;
    // The sprinkler's target cell takes part in the new day only when HasTile answers false for
    // the construction and empty sprinkler types.
    return type == TileType::Sprinkler_target &&
           !tilemap_->HasTile({TileType::Sprinkler_Construction, TileType::Sprinkler_empty});
}

bool SmartTile::CanBeErosioned() { return isActive && Row().CanBeErosioned; }

bool SmartTile::CanBeClicked() {
    return ForwardedTest([](SmartTile&, const TileData& row) { return row.CanBeClicked; });
}

bool SmartTile::IsBuilding() { return isActive && Row().IsBuilding; }

bool SmartTile::Test(Capability c) {
    switch (c) {
        case Capability::Hoe:
            return CanBeHoed();
        case Capability::Seed:
            return CanBeSeeded();
        case Capability::Water:
            return CanBeWatered();
        case Capability::Collect:
            return CanBeCollected();
        case Capability::NewDay:
            return CanbeNewDayed();
        case Capability::Erosion:
            return CanBeErosioned();
        case Capability::Click:
            return CanBeClicked();
        case Capability::Building:
            return IsBuilding();
    }
    return false;
}

bool SmartTile::Test(TileAction a) {
    switch (a) {
        case TileAction::Hoe:
            return CanBeHoed();
        case TileAction::Water:
            return CanBeWatered();
        case TileAction::Seed:
            return CanBeSeeded();
        case TileAction::Collect:
            return CanBeCollected();
    }
    return false;
}

// ---- the reaction protocol ----

Routine SmartTile::Reaction(ToolArgs a) {
    switch (a.action) {
        case TileAction::Hoe:
            return OnHoed(a.animtime);
        case TileAction::Water:
            return OnWatered(a.animtime);
        case TileAction::Seed:
            return OnSeeded(a.seed, a.animtime);
        case TileAction::Collect:
            return OnCollected(a.greenScythe, a.animtime);
    }
    return {};
}

// HoeWork is created here but does not start until ToolReaction awaits it, by which time the cell
// is already inactive. The empty cost makes mirrored hoeing free.
Routine SmartTile::OnHoed(float animtime) { return ToolReaction({TileAction::Hoe, animtime}, HoeWork(animtime), {}); }

Routine SmartTile::OnWatered(float animtime) {
    return ToolReaction({TileAction::Water, animtime}, WaterWork(animtime), {});
}

Routine SmartTile::OnSeeded(CropsType seedtype, float animtime) {
    return ToolReaction({TileAction::Seed, animtime, seedtype}, SeedWork(seedtype, animtime), SeedMirrorCost(seedtype));
}

Routine SmartTile::OnCollected(bool isPlayerHaveGreenScythe, float animtime) {
    return ToolReaction({TileAction::Collect, animtime, CropsType::None, isPlayerHaveGreenScythe},
                        CollectWork(isPlayerHaveGreenScythe, animtime), {});
}

Routine SmartTile::ToolReaction(ToolArgs args, Routine work, MirrorCost cost) {
    // The mirror looks at the neighbours the cell had when it started.
    const std::array<SmartTile*, 6> neighbours = tilemap_->GetHexNeighbors(position_);
    // Closing the cell before the work keeps the reactions it starts on other cells from coming
    // back to this one.
    BecomeInactive();
    co_await work;
    co_await WaitSeconds{args.animtime};
    co_await RadishMirror(neighbours, args, std::move(cost));
    PlayReactionSound(args.action);
    // Reopened last, so a mirrored reaction cannot act on this cell while its own is still
    // running.
    BecomeActive();
}

Routine SmartTile::RadishMirror(std::array<SmartTile*, 6> neighbours, ToolArgs args, MirrorCost cost) {
    // Seen from the radish, an action on its upper-right, right or lower-right
    // neighbour goes on to its upper-left, left or lower-left one.
    static constexpr int kPairs[3][2] = {{3, 5}, {4, 4}, {5, 3}};
    // Each pair is the slot where a radish is looked for and the slot, seen from that radish, of
    // the target. With {4, 4} the radish lies to the left and the target is one further left, two
    // cells from here. The neighbours were noted at the start, but their types are read now, after
    // the work.
    for (const auto& pair : kPairs) {
        SmartTile* radish = neighbours[static_cast<std::size_t>(pair[0])];
        if (!radish || radish->type != TileType::Radish_1) continue;
        SmartTile* target = tilemap_->GetTile(GetHexNeighbor(radish->position_, pair[1]));
        if (!target) continue;
        if (cost.mayMirror && !cost.mayMirror()) continue;
        // Refusal here costs nothing, as payment follows. An inactive target also refuses, which
        // stops a mirrored action from running back along its path.
        if (!target->Test(args.action)) continue;
        if (cost.pay) cost.pay();
        // The target runs a full reaction, so it can mirror on through further radishes; the next
        // pair waits until it ends.
        co_await target->Reaction(args);
    }
}

Routine SmartTile::ForwardToCentre(std::function<Routine(SmartTile&)> reaction, std::int32_t tIndex) {
    // Parts 1, 2, 3 forward to (x+1, y-1), (x, y-1), (x-1, y): the centre on
    // an even row, the right part (which forwards again) on an odd one.
    static constexpr int kOffset[4][2] = {{0, 0}, {1, -1}, {0, -1}, {-1, 0}};
    // tIndex must be 1 to 3, which the callers check; 0 would point back at this cell. From (5,
    // 3), part 1 goes to (6, 2), part 2 to (5, 2) and part 3 to (4, 3).
    const auto& o = kOffset[tIndex];
    // With no cell at that place the routine ends quietly and the part's own reaction carries on.
    if (SmartTile* next = tilemap_->GetTile({position_.x + o[0], position_.y + o[1], position_.z}))
        co_await reaction(*next);
}

}  // namespace sotka
