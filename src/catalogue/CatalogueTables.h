#pragma once
// The four record tables. Each is a single-instance scene component holding
// its records in the designers' order; lookups walk that order and the first
// match wins. A miss writes one informational line and answers null.

#include <string_view>
#include <vector>

#include "catalogue/Records.h"
#include "platform/Scene.h"

namespace sotka {

// Shared shape of the four tables: registration and the first-match walk.
template <class Self, class Record, class Key>
class RecordTable : public Component {
public:
    void Awake() override { RegisterOrDestroy<Self>(static_cast<Self*>(this)); }
    void OnDestroy() override { Unregister<Self>(static_cast<Self*>(this)); }

protected:
    static const Record* Find(const std::vector<Record>& records, Key key, std::string_view missPrefix) {
        for (const Record& r : records)
            if (r.type == key) return &r;
        Self::instance->engine().log().Info(std::string(missPrefix) + NameOrNumber(key));
        return nullptr;
    }
};

class CropsTable final : public RecordTable<CropsTable, CropSO, CropsType> {
public:
    static inline CropsTable* instance = nullptr;
    std::vector<CropSO> Crops;

    static const CropSO* CropByType(CropsType type) { return Find(instance->Crops, type, "Нет класса Crop под тип "); }
    static bool ContainCrop(CropsType type);
};

class ToolsTable final : public RecordTable<ToolsTable, ToolSO, ToolType> {
public:
    static inline ToolsTable* instance = nullptr;
    std::vector<ToolSO> ToolsSO;

    static const ToolSO* ToolByType(ToolType type) { return Find(instance->ToolsSO, type, "Нет класса Tool под тип "); }
};

class BuildingsTable final : public RecordTable<BuildingsTable, BuildingSO, BuildingType> {
public:
    static inline BuildingsTable* instance = nullptr;
    std::vector<BuildingSO> Buildings;

    static const BuildingSO* BuildingByType(BuildingType type) {
        return Find(instance->Buildings, type, "Нет класса Building под тип ");
    }
};

class WeatherTable final : public RecordTable<WeatherTable, WeatherSO, HappeningType> {
public:
    static inline WeatherTable* instance = nullptr;
    std::vector<WeatherSO> WeathersSO;

    static const WeatherSO* WeatherByType(HappeningType type) {
        return Find(instance->WeathersSO, type, "Нет класса Weather под тип ");
    }
};

}  // namespace sotka
