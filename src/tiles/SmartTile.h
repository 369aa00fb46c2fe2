#pragma once
// One cell of the field: its type, its active flag, the capability tests and
// the reaction routines.
//
// The field owns the cell; the catalogue owns the rows it reads. While a cell
// runs a reaction it is inactive and refuses every test, which is the only
// guard against two reactions touching the same cell and what ends the
// strawberry/dandelion recursion.

#include <array>
#include <functional>
#include <vector>

#include "catalogue/Enums.h"
#include "catalogue/TilesTable.h"
#include "platform/HexTileLayer.h"
#include "platform/Scene.h"

namespace sotka {

class SmartTilemap;

// The four tool reactions that follow the full protocol (mirror and sound).
enum class TileAction { Hoe, Water, Seed, Collect };

// The capability tests by the names the field and the scenario use.
enum class Capability { Hoe, Seed, Water, Collect, NewDay, Erosion, Click, Building };

class SmartTile final : public Component {
public:
    // A cell acts only through its reactions, never on its own each frame.
    SmartTile() { receivesFrames_ = false; }

    TileType type = TileType::None;
    bool isActive = true;

    void Init(SmartTilemap* _tilemap, TileType _type, Vector3Int _pos);

    bool CanBeHoed();
    bool CanBeSeeded();
    bool CanBeWatered();
    bool CanBeCollected();
    bool CanbeNewDayed();
    bool CanBeErosioned();
    bool CanBeClicked();
    bool IsBuilding();
    bool Test(Capability capability);
    bool Test(TileAction action);

    void BecomeActive();
    void BecomeInactive();
    // Redraws the cell and starts the tool animation, also when the type
    // does not change.
    void SwitchType(TileType newType, AnimationType animationType = AnimationType::None);

    Vector3Int GetPosition() const { return position_; }
    SmartTilemap* GetTilemap() const { return tilemap_; }
    const TileData& Row() const { return TilesTable::Row(type); }

    // Reactions. Creating one runs nothing; the caller runs or awaits it.
    Routine OnHoed(float animtime);
    Routine OnWatered(float animtime);
    Routine OnSeeded(CropsType seedtype, float animtime);
    Routine OnCollected(bool isPlayerHaveGreenScythe, float animtime);
    Routine OnClicked(float animtime);
    Routine OnNeyDayed(float animtime);
    Routine OnErosioned(float animtime);
    Routine OnInsected(float animtime);

    // What a tool reaction carries to the cells it mirrors to.
    struct ToolArgs {
        TileAction action = TileAction::Hoe;
        float animtime = 0;
        CropsType seed = CropsType::None;
        bool greenScythe = false;
    };
    // Seeding through a radish costs the player a seed: `mayMirror` is asked
    // before each mirrored pair and `pay` runs as soon as the pair is
    // accepted, before its reaction. Paying first matters in a row of
    // radishes: the inner mirrors of the row test the count while the outer
    // ones are still running, and must see the seeds already taken.
    struct MirrorCost {
        std::function<bool()> mayMirror;
        std::function<void()> pay;
    };

    // Another cell's reaction of the same kind with the same arguments.
    Routine Reaction(ToolArgs args);

private:
    // The frame shared by the four tool reactions: inactive, the type's work
    // (running other cells' reactions to their end), the wait, the radish
    // mirror, the sound, active again.
    Routine ToolReaction(ToolArgs args, Routine work, MirrorCost cost);
    Routine RadishMirror(std::array<SmartTile*, 6> neighbours, ToolArgs args, MirrorCost cost);
    // A building part hands water, seed and click over toward its centre.
    Routine ForwardToCentre(std::function<Routine(SmartTile&)> reaction, std::int32_t tIndex);

    std::vector<SmartTile*> NeighboursThat(bool (SmartTile::*test)());
    std::vector<SmartTile*> FreeCellsForSowing(bool includeBuildings);
    void SowPumpkin();
    Routine SowFlycatchers(int times, bool includeBuildings, float animtime);
    Routine SpreadPeanut(float animtime);
    Routine HoeWork(float animtime);
    Routine WaterWork(float animtime);
    Routine SeedWork(CropsType seedtype, float animtime);
    Routine CollectWork(bool isPlayerHaveGreenScythe, float animtime);
    MirrorCost SeedMirrorCost(CropsType seedtype);
    void PlayReactionSound(TileAction action);

    // A test that a building part answers through its centre.
    template <class Own>
    bool ForwardedTest(Own own);
    // Asks each neighbour `ask` with this cell inactive for the scan.
    bool AnyNeighbour(bool (SmartTile::*ask)());
    void Tint(Color c);

    Vector3Int position_{};
    SmartTilemap* tilemap_ = nullptr;
};

}  // namespace sotka
