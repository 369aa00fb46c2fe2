/*
 * Keeps the cells in a vector for ordered walks and their vector indices in a map for lookup by
 * coordinate.
 */
#include "field/TileStore.h"

namespace sotka {

void TileStore::Add(Vector3Int coord, SmartTile* tile) {
    // The size before the push is the new entry's index: the third new coordinate gets 2.
    auto [it, inserted] = index_.try_emplace(coord, entries_.size());
    if (inserted)
        entries_.push_back({coord, tile});
    else
        entries_[it->second].tile = tile;
}

SmartTile* TileStore::Find(Vector3Int coord) const {
    auto it = index_.find(coord);
    return it == index_.end() ? nullptr : entries_[it->second].tile;
}

}  // namespace sotka
