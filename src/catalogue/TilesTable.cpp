/*
 * Flattens the authored groups into one shared tile array and answers lookups by type through an
 * index of positions. CreateDictionary stamps, flattens and reindexes; Row and TileByType go
 * through FindTile, which first rebuilds an index whose array has moved or changed size. Array and
 * index are static and outlive the component, but pointers into the array last only until the next
 * flattening.
 */
#include "catalogue/TilesTable.h"

namespace sotka {

ILog* TilesTable::missLog_ = nullptr;

void TilesTable::Awake() {
    // Unlike the record tables, a second tile table stays in the scene; it
    // just is not the registered one.
    if (!instance) instance = this;
    missLog_ = &engine().log();
}

void TilesTable::OnDestroy() {
    if (instance == this) {
        instance = nullptr;
        missLog_ = nullptr;
    }
}

void TilesTable::Update(float) {
    if (RecreateDictionary) {
        CreateDictionary();
        RecreateDictionary = false;
    }
}

void TilesTable::CreateDictionary() {
    std::vector<TileData> list;
    for (Group& g : groups)
        for (TileData& t : g.tiledatas) {
            // The list a group sits in decides these fields, whatever the tile's own keys said.
            t.IsBuilding = false;
            t.BuildingType = BuildingType::None;
            t.CropType = g.CropType;
            list.push_back(t);
        }
    for (Group& g : BuildingGroups)
        for (TileData& t : g.tiledatas) {
            t.IsBuilding = true;
            t.CropType = CropsType::None;
            t.BuildingType = g.BuildingType;
            list.push_back(t);
        }
    tileDatas = std::move(list);
    Reindex();
    DictionaryEntrancies = static_cast<std::int32_t>(tileDatas.size());
    missLog_ = &engine().log();
}

void TilesTable::Reindex() {
    index_.assign(EnumEntries(TileType{}).size(), -1);
    // With type 8 at positions 3 and 9, index_[8] is set to 9, then 3.
    for (std::size_t i = tileDatas.size(); i-- > 0;) {
        const auto v = static_cast<std::size_t>(ToInt(tileDatas[i].type));
        if (v < index_.size()) index_[v] = static_cast<int>(i);  // walking back, the first one wins
    }
    indexedData_ = tileDatas.data();
    indexedSize_ = tileDatas.size();
}

const TileData* TilesTable::FindTile(TileType type) {
    if (indexedData_ != tileDatas.data() || indexedSize_ != tileDatas.size()) Reindex();
    const auto v = static_cast<std::size_t>(ToInt(type));
    // Numbers beyond the named types have no index slot, so they are searched for one by one
    // below.
    if (v < index_.size()) return index_[v] < 0 ? nullptr : &tileDatas[static_cast<std::size_t>(index_[v])];
    for (const TileData& t : tileDatas)
        if (t.type == type) return &t;
    return nullptr;
}

const TileData& TilesTable::Row(TileType type) {
    if (const TileData* t = FindTile(type)) return *t;
    if (missLog_) missLog_->Info("Нет класса TileData под тип " + NameOrNumber(type));
    static const TileData zero{};
    return zero;
}

TileData TilesTable::TileByType(TileType type) { return Row(type); }

}  // namespace sotka
