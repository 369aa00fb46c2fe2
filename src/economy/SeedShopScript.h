#pragma once
// The seed shop. Here: the ambar offer's crop, which the seed doubler sets.

#include "catalogue/Enums.h"
#include "platform/Scene.h"

namespace sotka {

class SeedShopScript final : public Component {
public:
    // The crop of the ambar offer; Weed stands for no offer.
    CropsType AmbarType = CropsType::Weed;

    void SetAmbarCrop(CropsType type) { AmbarType = type; }
};

}  // namespace sotka
