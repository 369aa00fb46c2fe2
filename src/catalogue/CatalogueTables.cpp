/*
 * Tests the registered crop table for a type without logging a miss, unlike CropByType.
 */
#include "catalogue/CatalogueTables.h"

#include <algorithm>

namespace sotka {

bool CropsTable::ContainCrop(CropsType type) {
    return std::any_of(instance->Crops.begin(), instance->Crops.end(),
                       [type](const CropSO& c) { return c.type == type; });
}

}  // namespace sotka
