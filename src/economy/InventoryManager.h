#pragma once
// Everything the player owns apart from the field: coins, seeds per crop,
// days left on each buff tool, this month's harvest and the food market's
// unlock flags. The only place where these quantities change.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/Enums.h"
#include "platform/Scene.h"

namespace sotka {

class PlayerController;
class SmartTilemap;
class UIScript;

// A map that keeps its keys in the order they were added: the seed and tool
// maps are enumerated in catalogue order, and that order reaches the save.
template <class K, class V>
class OrderedMap {
public:
    V& operator[](const K& key) {
        for (auto& e : entries_)
            if (e.first == key) return e.second;
        entries_.emplace_back(key, V{});
        return entries_.back().second;
    }
    const V* Find(const K& key) const {
        for (auto& e : entries_)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    bool Contains(const K& key) const { return Find(key) != nullptr; }
    std::size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::vector<std::pair<K, V>> entries_;
};

class InventoryManager final : public Component {
public:
    static inline InventoryManager* instance = nullptr;

    std::int32_t startCoins = 5;
    std::int32_t coins = 0;
    std::int32_t cropsCollected = 0;
    std::int32_t AllCropsCollected = 0;
    std::deque<CropsType> cropsCollectedQueue;
    OrderedMap<CropsType, std::int32_t> seedsInventory;
    OrderedMap<ToolType, std::int32_t> toolsInventory;
    std::map<int, bool> isCropsBoughtD;
    std::map<int, bool> isToolsBoughtD;
    std::map<int, bool> isBuildingsBoughtD;
    bool IsUnlimitedFlag = false;
    sotka::PlayerController* PlayerController = nullptr;
    sotka::UIScript* UIScript = nullptr;

    void Awake() override;
    void OnDestroy() override;
    // The unlimited test switch, once per scene.
    void Update(float) override;

    void Init();
    void GenerateInventory();
    // Null arrays are absent ones (std::nullopt).
    void SetInventoryWithData(const std::optional<std::vector<std::string>>& seeds,
                              const std::optional<std::vector<std::string>>& crops,
                              const std::optional<std::vector<std::string>>& tools, std::int32_t coins,
                              std::int32_t allCrops, const std::optional<std::vector<bool>>& isCropBought,
                              const std::optional<std::vector<bool>>& isToolBought,
                              const std::optional<std::vector<bool>>& isBuildBought);

    std::vector<std::string> GetSeedsData() const;
    std::vector<std::string> GetToolsData() const;
    std::vector<std::string> GetCollectedCropsData() const;
    // 0 crops, 1 tools, 2 buildings; any other index gives no array.
    std::optional<std::vector<bool>> GetIsBoughtData(int index) const;
    void GenerateIsBoughtData();
    void SetIsBoughtData(int index, const std::optional<std::vector<bool>>& toSet);

    void CollectCrop(CropsType crop, std::int32_t amount);
    void AddCoins(std::int32_t amount);
    bool EnoughMoney(std::int32_t cost) const { return coins >= cost; }
    bool EnoughCrops(std::int32_t cost) const { return AllCropsCollected >= cost; }
    void ChooseSeed(CropsType crop);
    void BuySeed(CropsType crop, std::int32_t cost, std::int32_t amount);
    void LoseSeed(CropsType crop);
    void BuyTool(ToolType type, std::int32_t cost, std::int32_t amount);
    void BrokeTools();
    // A tool missing from the map is added with 0 days.
    bool IsToolWorking(ToolType type);
    void BuyFoodMarket(CropsType type, std::int32_t cost);
    void BuyFoodMarket(ToolType type, std::int32_t cost);
    void BuyFoodMarket(BuildingType type, std::int32_t cost);
    void UpdateInventoryUI();

    // The wind: every seed leaves the inventory, and as many as there are
    // seedable cells land on random ones. Take the field by pointer: the
    // routine outlives the call.
    Routine WindyDay(SmartTilemap* tilemap);

    std::int32_t SeedCount(CropsType crop) const;
};

}  // namespace sotka
