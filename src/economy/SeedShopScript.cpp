#include "economy/SeedShopScript.h"

#include <algorithm>
#include <string>

#include "catalogue/CatalogueTables.h"
#include "economy/ShopOffers.h"
#include "ui/AudioManager.h"
#include "ui/UIScript.h"

namespace sotka {

namespace {

// The warning for a saved shown offer that finds no free slot.
constexpr const char* kExtraOffer = "Лишняя активная кнопка";

template <class T>
T& AddNamed(Widget& parent, const char* name, Vec2 position, Vec2 size) {
    T& w = parent.Add<T>(name);
    w.position = position;
    w.size = size;
    return w;
}

}  // namespace

SeedShopScript::SeedShopScript(Widget* shopPanel) : panel(shopPanel) {
    // A card: the seed picture with its rarity frames over it, the price,
    // the description and the buy button. The frames start hidden, as most
    // crops are ordinary.
    offerTemplate.size = {200, 280};
    offerTemplate.shown = false;
    AddNamed<Image>(offerTemplate, "OfferImage", {50, 16}, {100, 100});
    AddNamed<Image>(offerTemplate, "RareEdge", {0, 0}, {200, 280}).shown = false;
    AddNamed<Image>(offerTemplate, "LegendaryEdge", {0, 0}, {200, 280}).shown = false;
    AddNamed<Text>(offerTemplate, "costText", {16, 124}, {168, 28});
    AddNamed<Text>(offerTemplate, "explainText", {16, 156}, {168, 64}).fontSize = 14;
    AddNamed<Text>(offerTemplate, "coinsLabel", {44, 124}, {110, 28}).text = "монет";
    AddNamed<Button>(offerTemplate, "BuyButton", {40, 228}, {120, 40}).label = "Купить";
}

void SeedShopScript::Awake() {
    // A duplicate removing itself builds nothing in a panel it does not own.
    if (!RegisterOrDestroy(this)) return;
    BuildWidgets();
}

void SeedShopScript::OnDestroy() { Unregister(this); }

void SeedShopScript::BuildWidgets() {
    if (!panel) {
        ownPanel_ = std::make_unique<Panel>("SeedShopPanel");
        ownPanel_->shown = false;
        panel = ownPanel_.get();
    }
    AddNamed<Text>(*panel, "Title", {20, 12}, {300, 30}).text = "Лавка семян";
    ChangeSeedsButton = &AddNamed<Button>(*panel, "ChangeSeedsButton", {150, 380}, {220, 40});
    ChangeSeedsButton->label = "Другие семена";
    ChangeSeedsButton->AddListener([life = std::weak_ptr(lifeline_)] {
        if (auto self = life.lock()) (*self)->ChangeSeedsByButton();
    });

    ambarSeed = &AddNamed<Panel>(*panel, "AmbarSeed", {480, 80}, {160, 240});
    ambarSprite = &AddNamed<Image>(*ambarSeed, "ambarSprite", {30, 16}, {100, 100});
    ambarBuyButton = &AddNamed<Button>(*ambarSeed, "ambarBuyButton", {20, 184}, {120, 40});
    ambarBuyButton->label = "Купить";
    ambarSeed->shown = false;
}

void SeedShopScript::RemoveOffers() {
    buttonsD.clear();
    shop::RemoveOfferCards(*panel, SeedButtons);
}

void SeedShopScript::GenerateButtons() {
    if (!panel) return;  // a duplicate that is going away
    RemoveOffers();
    built_ = true;
    if (CropsTable::instance) {
        const std::vector<CropSO>& crops = CropsTable::instance->Crops;
        SeedButtons.reserve(crops.size());
        for (const CropSO& crop : crops) {
            SeedOffer offer;
            offer.crop = crop.type;
            Widget& root = shop::AddOfferCard(*panel, offerTemplate, offer, NameOrNumber(crop.type), crop.cost,
                                              crop.explainText, crop.SeedSprite);
            offer.RareEdge = root.FindAs<Image>("RareEdge");
            offer.LegendaryEdge = root.FindAs<Image>("LegendaryEdge");
            if (offer.RareEdge) offer.RareEdge->shown = crop.Rarity == 1;
            if (offer.LegendaryEdge) offer.LegendaryEdge->shown = crop.Rarity == 2;
            if (offer.BuyButton) {
                // The record is looked up at the press: the catalogue may have
                // been reloaded since.
                offer.BuyButton->AddListener([life = std::weak_ptr(lifeline_), type = crop.type] {
                    if (!life.lock()) return;
                    if (InventoryManager* inv = InventoryManager::instance)
                        if (const CropSO* c = CropsTable::instance ? CropsTable::CropByType(type) : nullptr)
                            inv->BuySeed(type, c->cost, c->buyAmount);
                    // The click sounds whether or not the purse allowed it.
                    if (AudioManager::instance) AudioManager::instance->PlaySound(Sounds::Button);
                });
            }
            SeedButtons.push_back(offer);
        }
    }
    for (SeedOffer& offer : SeedButtons) buttonsD[offer.crop] = &offer;
    SetAmbarCrop(CropsType::Weed);
}

void SeedShopScript::Place(SeedOffer& offer, int i) {
    offer.root->shown = true;
    offer.root->position = slotPosition[static_cast<std::size_t>(i)];
    offer.slot = i;
}

void SeedShopScript::ChangeSeeds() {
    if (!built_) GenerateButtons();
    if (!CropsTable::instance) return;
    const InventoryManager* inv = InventoryManager::instance;
    std::vector<SeedOffer*> pool;
    for (auto& [crop, offer] : buttonsD) {
        if (!CropsTable::ContainCrop(crop)) continue;
        const CropSO* record = CropsTable::CropByType(crop);
        const bool forSale = record && record->CanBeBought;
        bool unlocked = false;
        if (inv) {
            auto flag = inv->isCropsBoughtD.find(ToInt(crop));
            unlocked = flag != inv->isCropsBoughtD.end() && flag->second;
        }
        // A crop both for sale and unlocked enters once: twice would let both
        // slots draw the same offer and leave the shop one offer short.
        if (!forSale && !unlocked) continue;
        offer->root->shown = false;
        offer->slot = -1;
        pool.push_back(offer);
    }
    if (pool.size() < slotPosition.size())
        engine().log().Warning("The seed shop has " + std::to_string(pool.size()) + " crops to offer; the draw needs " +
                               std::to_string(slotPosition.size()));
    for (int i = 0; i < static_cast<int>(slotPosition.size()) && !pool.empty(); ++i) {
        const int k = engine().random().RangeInt(0, static_cast<int>(pool.size()));
        SeedOffer* chosen = pool[static_cast<std::size_t>(k)];
        pool.erase(pool.begin() + k);
        Place(*chosen, i);
    }
}

void SeedShopScript::ChangeSeedsNewDay() {
    ChangeSeeds();
    if (ChangeSeedsButton) ChangeSeedsButton->shown = true;
}

void SeedShopScript::ChangeSeedsByButton() {
    InventoryManager* inv = InventoryManager::instance;
    if (!inv || inv->coins < ChangeCost) return;
    inv->AddCoins(-ChangeCost);
    ChangeSeeds();
    if (ChangeSeedsButton) ChangeSeedsButton->shown = false;
}

std::vector<bool> SeedShopScript::GetButtonsData() const {
    std::vector<bool> out;
    out.reserve(SeedButtons.size());
    for (const SeedOffer& offer : SeedButtons) out.push_back(offer.Shown());
    return out;
}

std::int32_t SeedShopScript::GetAmbarSeedData() const { return AmbarType == CropsType::Weed ? -1 : ToInt(AmbarType); }

void SeedShopScript::SetSeedShopWithData(const std::optional<std::vector<bool>>& buttons, bool isChangeButtonActive,
                                         std::int32_t ambarCropType) {
    GenerateButtons();
    if (buttons) {
        // A record from a larger catalogue has entries with no offer here.
        const std::size_t n = std::min(buttons->size(), SeedButtons.size());
        int nextSlot = 0;
        for (std::size_t j = 0; j < n; ++j) {
            SeedOffer& offer = SeedButtons[j];
            if (!(*buttons)[j]) {
                offer.root->shown = false;
                continue;
            }
            if (nextSlot < static_cast<int>(slotPosition.size())) {
                Place(offer, nextSlot++);
            } else {
                offer.root->shown = false;
                engine().log().Warning(kExtraOffer);
            }
        }
    }
    if (ambarCropType != -1) SetAmbarCrop(static_cast<CropsType>(ambarCropType));
    if (ChangeSeedsButton) ChangeSeedsButton->shown = isChangeButtonActive;
}

void SeedShopScript::SetAmbarCrop(CropsType type) {
    AmbarType = type;
    if (!ambarSeed) return;
    if (ambarBuyButton) ambarBuyButton->RemoveAllListeners();
    const CropSO* record = nullptr;
    if (type != CropsType::Weed && CropsTable::instance) record = CropsTable::CropByType(type);
    if (!record) {
        // A crop the catalogue does not know cannot be sold: no offer, and
        // the save says so.
        AmbarType = CropsType::Weed;
        ambarSeed->shown = false;
        return;
    }
    ambarSeed->shown = true;
    if (ambarSprite) ambarSprite->sprite = record->SeedSprite;
    if (ambarBuyButton) {
        ambarBuyButton->AddListener([life = std::weak_ptr(lifeline_), type] {
            if (!life.lock()) return;
            if (InventoryManager* inv = InventoryManager::instance)
                if (const CropSO* c = CropsTable::instance ? CropsTable::CropByType(type) : nullptr)
                    inv->BuySeed(type, c->cost, c->buyAmount);
        });
    }
}

bool SeedShopScript::Usable() const { return !UIScript::instance || UIScript::instance->hud.seedShopUsable; }

bool SeedShopScript::Open() { return shop::Open(panel, Usable()); }

void SeedShopScript::Close() { shop::Close(panel); }

std::vector<CropsType> SeedShopScript::VisibleCrops() const {
    return shop::VisibleInSlotOrder(SeedButtons, &SeedOffer::crop);
}

bool SeedShopScript::PressBuy(CropsType crop) { return shop::PressBuy(buttonsD.Find(crop)); }

bool SeedShopScript::PressAmbarBuy() { return ambarBuyButton && ambarBuyButton->Click(); }

bool SeedShopScript::PressChange() { return ChangeSeedsButton && ChangeSeedsButton->Click(); }

}  // namespace sotka
