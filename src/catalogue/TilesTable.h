#pragma once
// The tile catalogue: one TileData per tile type, entered by the designers in
// crop groups and building groups and flattened into one shared array.

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/Enums.h"
#include "platform/HexTileLayer.h"
#include "platform/Scene.h"

namespace sotka {

// A plain value, copied whenever it is returned. The all-zero record (every
// flag false, every number and enumeration 0, no graphic) is what a miss
// answers: so `CropCollected` and `CropType` read Tomato there.
struct TileData {
    TileType type = TileType::None;
    TileGraphic tileGraphic;
    bool CanBeHoed = false;
    bool CanBeSeeded = false;
    bool CanBeWatered = false;
    TileType WaterSwitch = TileType::None;
    bool CanBeCollected = false;
    CropsType CropCollected = CropsType::Tomato;
    std::int32_t collectAmount = 0;
    CropsType CropType = CropsType::Tomato;
    bool CanBeNewDayed = false;
    TileType NewDaySwitch = TileType::None;
    bool CanBeErosioned = false;
    bool CanBeClicked = false;
    std::int32_t TIndex = 0;
    bool IsBuilding = false;
    sotka::BuildingType BuildingType = sotka::BuildingType::Biogen;

    bool operator==(const TileData&) const = default;
};

// The unused authoring twin of TileData, with the same fields in order.
using TileSO = TileData;

struct Group {
    std::string name;
    bool isBuilding = false;  // the designers' mark; flattening goes by the list instead
    CropsType CropType = CropsType::None;
    sotka::BuildingType BuildingType = sotka::BuildingType::None;
    std::vector<TileData> tiledatas;
};

class TilesTable final : public Component {
public:
    static inline TilesTable* instance = nullptr;
    // The flattened catalogue, shared by every lookup for the whole run.
    static inline std::vector<TileData> tileDatas;

    std::vector<Group> groups;
    std::vector<Group> BuildingGroups;
    std::int32_t DictionaryEntrancies = 0;
    bool RecreateDictionary = false;

    void Awake() override;
    void OnDestroy() override;
    void Update(float) override;

    // Stamps each group's crop or building into its records (in the groups
    // themselves) and replaces tileDatas: crop and ground records first, then
    // building records, each in group and record order.
    void CreateDictionary();

    // A copy of the first record of that type, or the all-zero record with an
    // informational log line.
    static TileData TileByType(TileType type);
    // The same record by reference, for the hot capability tests; a miss
    // logs and answers a shared all-zero record.
    static const TileData& Row(TileType type);
    // The record or null, without the log line.
    static const TileData* FindTile(TileType type);

private:
    static void Reindex();
    static ILog* missLog_;
    // First record of each named type, rebuilt whenever tileDatas changes size
    // or is flattened again; -1 where a type has none.
    static inline std::vector<int> index_;
    static inline const TileData* indexedData_ = nullptr;
    static inline std::size_t indexedSize_ = 0;
};

}  // namespace sotka
