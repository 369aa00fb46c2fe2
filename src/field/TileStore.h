#pragma once
// The field's cell store: cells by coordinate, kept in the order they were
// added (spiral order), which every walk over the field follows.

#include <unordered_map>
#include <vector>

#include "platform/HexTileLayer.h"

namespace sotka {

class SmartTile;

struct Vector3IntHash {
    std::size_t operator()(const Vector3Int& v) const noexcept {
        return (static_cast<std::size_t>(static_cast<std::uint32_t>(v.x)) * 73856093u) ^
               (static_cast<std::size_t>(static_cast<std::uint32_t>(v.y)) * 19349663u) ^
               (static_cast<std::size_t>(static_cast<std::uint32_t>(v.z)) * 83492791u);
    }
};

class TileStore {
public:
    struct Entry {
        Vector3Int coord;
        SmartTile* tile;
    };

    // Adding a coordinate that is already there replaces its cell in place.
    void Add(Vector3Int coord, SmartTile* tile);
    SmartTile* Find(Vector3Int coord) const;
    bool Contains(Vector3Int coord) const { return index_.count(coord) != 0; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() {
        entries_.clear();
        index_.clear();
    }
    const std::vector<Entry>& entries() const { return entries_; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
    std::unordered_map<Vector3Int, std::size_t, Vector3IntHash> index_;
};

}  // namespace sotka
