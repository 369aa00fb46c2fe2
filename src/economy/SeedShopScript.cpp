/*
 * Builds a panel that sells seed packs: one card per catalogue crop, of which a draw shows up to
 * two, plus a separate ambar card and a paid redraw button. Awake adds the lasting widgets,
 * GenerateButtons makes the crop cards hidden, and ChangeSeeds or SetSeedShopWithData then decides
 * which of them show. SeedButtons holds the offers and buttonsD points into it, so the two are
 * rebuilt together. Purchases go to InventoryManager, and RefreshAffordable matches buttons and
 * hints to the coins at the end of each build, draw or load.
 */
#include "economy/SeedShopScript.h"

#include <algorithm>
#include <string>

#include "catalogue/CatalogueTables.h"
#include "economy/ShopOffers.h"
#include "tiles/CellInfo.h"
#include "ui/AudioManager.h"
#include "ui/UIScript.h"

namespace sotka {

namespace {

// The warning for a saved shown offer that finds no free slot.
constexpr const char* kExtraOffer = "Лишняя активная кнопка";

// Returns the new widget itself, so a caller can set a field of its type in the same statement, as
// with fontSize on a Text.
template <class T>
T& AddNamed(Widget& parent, const char* name, Vec2 position, Vec2 size, Anchor anchor = Anchor::TopLeft) {
    T& w = parent.Add<T>(name);
    w.anchor = anchor;
    w.position = position;
    w.size = size;
    return w;
}

// Only tells the player and stops nothing: a caller that must not go on has to return by itself,
// as ChangeSeedsByButton does.
void Refuse(const char* why) {
    if (UIScript::instance) UIScript::instance->Toast(why);
}

// Without an inventory the purse counts as empty, so everything with a price above zero becomes
// unusable.
int Coins() { return InventoryManager::instance ? InventoryManager::instance->coins : 0; }

// The price is for the whole pack, not for one seed: buyAmount 3 and cost 5 read "пачка 3 семян за
// 5 монет".
std::string PackHint(const CropSO& crop) {
    return crop.header + ": пачка " + std::to_string(crop.buyAmount) + " семян за " + std::to_string(crop.cost) +
           " монет";
}

}  // namespace

// Fills only the card template; the panel gets its widgets in Awake. AddOfferCard and
// GenerateButtons find the parts of each copy by the names given here, so a renamed part is no
// longer found and stays unfilled.
SeedShopScript::SeedShopScript(Widget* shopPanel) : panel(shopPanel) {
    // A card: the seed picture with its rarity frames over it, the price,
    // the description and the buy button. The frames start hidden, as most
    // crops are ordinary.
    offerTemplate.style = Panel::Style::Inset;
    offerTemplate.size = {200, 290};
    offerTemplate.shown = false;
    AddNamed<Image>(offerTemplate, "OfferImage", {0, 12}, {96, 96}, Anchor::Top);
    AddNamed<Image>(offerTemplate, "RareEdge", {0, 0}, {200, 290}).shown = false;
    AddNamed<Image>(offerTemplate, "LegendaryEdge", {0, 0}, {200, 290}).shown = false;
    AddNamed<Text>(offerTemplate, "Header", {12, 112}, {176, 24}).fontSize = 18;
    // The price and its word on one line, at one size: "5 монет".
    Text& cost = AddNamed<Text>(offerTemplate, "costText", {12, 138}, {40, 22});
    cost.fontSize = 16;
    // The number ends at x 52 (12 + 40) whatever its digits, 6 short of the word that starts at
    // 58.
    cost.align = Text::Align::Right;
    Text& coins = AddNamed<Text>(offerTemplate, "coinsLabel", {58, 138}, {130, 22});
    coins.text = "монет";
    coins.fontSize = 16;
    AddNamed<Text>(offerTemplate, "explainText", {12, 162}, {176, 72}).fontSize = 13;
    AddNamed<Button>(offerTemplate, "BuyButton", {0, -10}, {176, 38}, Anchor::Bottom).label = "Купить";
}

void SeedShopScript::Awake() {
    // A duplicate removing itself builds nothing in a panel it does not own.
    if (!RegisterOrDestroy(this)) return;
    BuildWidgets();
}

void SeedShopScript::OnDestroy() { Unregister(this); }

// Adds the widgets that last as long as the shop, while the crop cards come and go in
// GenerateButtons. It must run once, since a second run would add a second set to the same panel.
void SeedShopScript::BuildWidgets() {
    if (!panel) {
        // ownPanel_ owns this panel and `panel` merely points at it, so later code treats both
        // cases alike.
        ownPanel_ = std::make_unique<Panel>("SeedShopPanel");
        ownPanel_->shown = false;
        panel = ownPanel_.get();
    }
    AddNamed<Text>(*panel, "Title", {20, 16}, {400, 30}).text = "Лавка семян";
    Button& close = AddNamed<Button>(*panel, "Close", {-16, 12}, {120, 36}, Anchor::TopRight);
    close.label = "Закрыть";
    // The lambda holds a weak pointer instead of `this`, because a panel passed in may outlive the
    // shop and its buttons would then call into a destroyed object.
    close.AddListener([life = std::weak_ptr(lifeline_)] {
        if (auto self = life.lock()) (*self)->Close();
    });
    ChangeSeedsButton = &AddNamed<Button>(*panel, "ChangeSeedsButton", {0, -14}, {320, 40}, Anchor::Bottom);
    ChangeSeedsButton->AddListener([life = std::weak_ptr(lifeline_)] {
        if (auto self = life.lock()) (*self)->ChangeSeedsByButton();
    });

    // Third in the row: the default slots stand at x 40 and 260, so 480 keeps the step of 220 and
    // a gap of 20 between cards 200 wide.
    Panel& ambar = AddNamed<Panel>(*panel, "AmbarSeed", {480, 70}, {200, 290});
    ambar.style = Panel::Style::Inset;
    ambarSeed = &ambar;
    AddNamed<Text>(ambar, "Title", {12, 8}, {176, 22}).text = "Из амбара";
    ambarSprite = &AddNamed<Image>(ambar, "ambarSprite", {0, 36}, {96, 96}, Anchor::Top);
    ambarBuyButton = &AddNamed<Button>(ambar, "ambarBuyButton", {0, -10}, {176, 38}, Anchor::Bottom);
    ambarBuyButton->label = "Купить";
    ambarSeed->shown = false;
    RefreshAffordable();
}

// Works through hidden cards too, so a card is already right when a draw shows it. Prices are read
// from the catalogue each time: with 4 coins a pack for 5 is disabled and its button's hint gives
// the refusal, with 5 it can be bought.
void SeedShopScript::RefreshAffordable() {
    const int coins = Coins();
    for (SeedOffer& offer : SeedButtons) {
        if (!offer.BuyButton) continue;
        const CropSO* crop = CropsTable::instance ? CropsTable::CropByType(offer.crop) : nullptr;
        const bool affordable = crop && coins >= crop->cost;
        offer.BuyButton->interactable = affordable;
        if (crop) {
            offer.root->hint = PackHint(*crop);
            offer.BuyButton->hint = affordable ? PackHint(*crop) : std::string(refusal::kNoCoins);
        }
    }
    if (ambarBuyButton) {
        const CropSO* crop =
            AmbarType != CropsType::Weed && CropsTable::instance ? CropsTable::CropByType(AmbarType) : nullptr;
        ambarBuyButton->interactable = crop && coins >= crop->cost;
        if (crop) ambarSeed->hint = PackHint(*crop);
    }
    if (ChangeSeedsButton) {
        // The price is part of the label, so a changed ChangeCost appears at the next refresh.
        const std::string label = "Другие семена — " + std::to_string(ChangeCost) + " монет";
        if (ChangeSeedsButton->label != label) ChangeSeedsButton->label = label;
        ChangeSeedsButton->interactable = coins >= ChangeCost;
        ChangeSeedsButton->hint =
            coins >= ChangeCost ? "Один раз в день: другие два предложения" : std::string(refusal::kNoCoins);
    }
}

// The map goes first because its pointers lead into SeedButtons, which the next call empties.
void SeedShopScript::RemoveOffers() {
    buttonsD.clear();
    shop::RemoveOfferCards(*panel, SeedButtons);
}

// Leaves all crop cards hidden and the ambar offer withdrawn, so a draw or saved data has to
// follow before anything is on sale.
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
            if (Text* header = root.FindAs<Text>("Header")) header->text = crop.header;
            offer.RareEdge = root.FindAs<Image>("RareEdge");
            offer.LegendaryEdge = root.FindAs<Image>("LegendaryEdge");
            // Rarity 1 shows the rare frame, 2 the legendary one, and any other value neither.
            if (offer.RareEdge) offer.RareEdge->shown = crop.Rarity == 1;
            if (offer.LegendaryEdge) offer.LegendaryEdge->shown = crop.Rarity == 2;
            if (offer.BuyButton) {
                // The record is looked up at the press: the catalogue may have
                // been reloaded since.
                offer.BuyButton->AddListener([life = std::weak_ptr(lifeline_), type = crop.type] {
                    if (!life.lock()) return;
                    if (InventoryManager* inv = InventoryManager::instance)
                        if (const CropSO* c = CropsTable::instance ? CropsTable::CropByType(type) : nullptr) {
                            if (inv->coins < c->cost) Refuse(refusal::kNoCoins);
                            inv->BuySeed(type, c->cost, c->buyAmount);
                        }
                    // The click sounds whether or not the purse allowed it.
                    if (AudioManager::instance) AudioManager::instance->PlaySound(Sounds::Button);
                });
            }
            // The vector keeps a copy of the offer. The listener above captured only the crop
            // type, so it does not depend on where that copy lives.
            SeedButtons.push_back(offer);
        }
    }
    // Pointers are taken once the vector has stopped growing; taken inside the loop, they would
    // rely on the reserve to stay valid.
    for (SeedOffer& offer : SeedButtons) buttonsD[offer.crop] = &offer;
    SetAmbarCrop(CropsType::Weed);
    // Needed although SetAmbarCrop can refresh as well: for Weed it returns before reaching its
    // refresh.
    RefreshAffordable();
}

// `i` must be a valid index into slotPosition; both callers check it against the array's size. The
// stored slot is what VisibleCrops sorts by.
void SeedShopScript::Place(SeedOffer& offer, int i) {
    offer.root->shown = true;
    offer.root->position = slotPosition[static_cast<std::size_t>(i)];
    offer.slot = i;
}

// Draws without replacement: eligible crops are gathered and hidden, then random ones are taken
// out of the pool and placed. It takes no coins and leaves the change button alone, as those
// belong to the two callers below.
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
            // find is used because operator[] would insert a missing crop, which a const inventory
            // does not allow. A crop without an entry counts as locked.
            auto flag = inv->isCropsBoughtD.find(ToInt(crop));
            unlocked = flag != inv->isCropsBoughtD.end() && flag->second;
        }
        // A crop both for sale and unlocked enters once: twice would let both
        // slots draw the same offer and leave the shop one offer short.
        if (!forSale && !unlocked) continue;
        // Candidates are hidden before the draw, or the cards of the previous one would stay on
        // display beside the new ones.
        offer->root->shown = false;
        offer->slot = -1;
        pool.push_back(offer);
    }
    if (pool.size() < slotPosition.size())
        engine().log().Warning("The seed shop has " + std::to_string(pool.size()) + " crops to offer; the draw needs " +
                               std::to_string(slotPosition.size()));
    for (int i = 0; i < static_cast<int>(slotPosition.size()) && !pool.empty(); ++i) {
        // k is used as an index, so the upper bound has to be exclusive: for three crops it may be
        // 0, 1 or 2.
        const int k = engine().random().RangeInt(0, static_cast<int>(pool.size()));
        SeedOffer* chosen = pool[static_cast<std::size_t>(k)];
        // Erasing the pick keeps the second slot from repeating it. From A, B, C, k = 1 puts B on
        // slot 0 and leaves A, C; another k = 1 puts C on slot 1.
        pool.erase(pool.begin() + k);
        Place(*chosen, i);
    }
    RefreshAffordable();
}

void SeedShopScript::ChangeSeedsNewDay() {
    ChangeSeeds();
    if (ChangeSeedsButton) ChangeSeedsButton->shown = true;
}

void SeedShopScript::ChangeSeedsByButton() {
    InventoryManager* inv = InventoryManager::instance;
    if (!inv) return;
    if (inv->coins < ChangeCost) {
        Refuse(refusal::kNoCoins);
        return;
    }
    // Paid before the draw, so the refresh that ends ChangeSeeds already judges the new cards by
    // the reduced purse.
    inv->AddCoins(-ChangeCost);
    ChangeSeeds();
    if (ChangeSeedsButton) ChangeSeedsButton->shown = false;
}

// Slots are not recorded, only which cards show. If crop 3 stood on slot 0 and crop 1 on slot 1,
// loading puts crop 1 first.
std::vector<bool> SeedShopScript::GetButtonsData() const {
    std::vector<bool> out;
    out.reserve(SeedButtons.size());
    for (const SeedOffer& offer : SeedButtons) out.push_back(offer.Shown());
    return out;
}

std::int32_t SeedShopScript::GetAmbarSeedData() const { return AmbarType == CropsType::Weed ? -1 : ToInt(AmbarType); }

// The rebuild comes first because it hides the cards and clears the ambar offer, which would undo
// anything restored earlier. Without saved flags the crop cards stay hidden.
void SeedShopScript::SetSeedShopWithData(const std::optional<std::vector<bool>>& buttons, bool isChangeButtonActive,
                                         std::int32_t ambarCropType) {
    GenerateButtons();
    if (buttons) {
        // A record from a larger catalogue has entries with no offer here.
        const std::size_t n = std::min(buttons->size(), SeedButtons.size());
        // Counts only the cards placed: flags false, true, true, true put card 1 on slot 0 and
        // card 2 on slot 1, while card 3 is hidden with a warning.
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
    // The number is cast unchecked, since SetAmbarCrop turns one without a catalogue record back
    // into no offer.
    if (ambarCropType != -1) SetAmbarCrop(static_cast<CropsType>(ambarCropType));
    if (ChangeSeedsButton) ChangeSeedsButton->shown = isChangeButtonActive;
    RefreshAffordable();
}

void SeedShopScript::SetAmbarCrop(CropsType type) {
    AmbarType = type;
    if (!ambarSeed) return;
    // The old listener is bound to the former crop; left in place, one press would sell both
    // crops.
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
                if (const CropSO* c = CropsTable::instance ? CropsTable::CropByType(type) : nullptr) {
                    if (inv->coins < c->cost) Refuse(refusal::kNoCoins);
                    inv->BuySeed(type, c->cost, c->buyAmount);
                }
        });
    }
    // The new crop has its own price, so the button state and the hint must be worked out again.
    RefreshAffordable();
}

// With no UIScript the shop counts as usable, so a scene without a HUD can still open it.
bool SeedShopScript::Usable() const { return !UIScript::instance || UIScript::instance->hud.seedShopUsable; }

// The toast explains a closed day, but the result comes from shop::Open, which also gives false,
// without a toast, when there is no panel.
bool SeedShopScript::Open() {
    if (!Usable()) Refuse(refusal::kSeedShopClosed);
    return shop::Open(panel, Usable());
}

void SeedShopScript::Close() { shop::Close(panel); }

std::vector<CropsType> SeedShopScript::VisibleCrops() const {
    return shop::VisibleInSlotOrder(SeedButtons, &SeedOffer::crop);
}

// Find gives null for a crop without a card, which shop::PressBuy answers with false.
bool SeedShopScript::PressBuy(CropsType crop) { return shop::PressBuy(buttonsD.Find(crop)); }

bool SeedShopScript::PressAmbarBuy() { return ambarBuyButton && ambarBuyButton->Click(); }

bool SeedShopScript::PressChange() { return ChangeSeedsButton && ChangeSeedsButton->Click(); }

}  // namespace sotka
