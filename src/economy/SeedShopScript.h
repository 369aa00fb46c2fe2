#pragma once
// The seed shop: two seed offers drawn at random each day from the crops for
// sale and those unlocked at the food market, one paid extra draw a day, and
// the ambar offer, which sells the crop last sown into a seed doubler. Sales
// go through the inventory, which pays and saves.
//
// Widgets: the shop builds its offers, its change button and the ambar offer
// under the panel given to its constructor (the shop panel of the HUD's
// canvas). Without one it makes a panel of its own, so a headless scene plays
// the same; that panel starts closed, like a shop nobody has opened. The offer
// template is made here in code and named so the renderer can style it; the
// authoring may restyle `offerTemplate` before the first draw. Widgets left in
// a panel that outlives the shop keep no hold on it: their buttons then do
// nothing.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "catalogue/Enums.h"
#include "economy/InventoryManager.h"
#include "platform/Scene.h"
#include "platform/Widgets.h"

namespace sotka {

// The widgets of one seed offer, a copy of the shop's template. Any part the
// template lacks is null.
struct SeedOffer {
    CropsType crop = CropsType::None;
    Widget* root = nullptr;
    Text* costText = nullptr;
    Text* explainText = nullptr;
    Image* RareEdge = nullptr;
    Image* LegendaryEdge = nullptr;
    Button* BuyButton = nullptr;
    Image* OfferImage = nullptr;
    // The slot the offer was last put on, or -1.
    int slot = -1;

    bool Shown() const { return root && root->shown; }
};

class SeedShopScript final : public Component {
public:
    static inline SeedShopScript* instance = nullptr;

    // `shopPanel` must outlive the shop, or be null for a panel of its own.
    explicit SeedShopScript(Widget* shopPanel = nullptr);

    void Awake() override;
    void OnDestroy() override;

    // Scene data.
    // Where the first and the second drawn offer stand in the panel.
    std::array<Vec2, 2> slotPosition{{{40, 70}, {260, 70}}};
    // Coins for the paid extra draw.
    std::int32_t ChangeCost = 5;
    // The element copied for each offer: "costText", "explainText",
    // "RareEdge", "LegendaryEdge", "BuyButton" and "OfferImage" inside.
    Panel offerTemplate{"SeedOffer"};

    // The panel the shop's widgets live in.
    Widget* panel = nullptr;
    // Shown while today's paid draw is still available.
    Button* ChangeSeedsButton = nullptr;
    // The crop of the ambar offer; Weed stands for no offer.
    CropsType AmbarType = CropsType::Weed;
    Widget* ambarSeed = nullptr;
    Button* ambarBuyButton = nullptr;
    Image* ambarSprite = nullptr;
    // One offer per crop of the catalogue, in catalogue order; empty before
    // the first GenerateButtons. buttonsD points into SeedButtons.
    OrderedMap<CropsType, SeedOffer*> buttonsD;
    std::vector<SeedOffer> SeedButtons;

    // Removes the offers of an earlier build, makes one hidden offer per crop
    // of the catalogue and withdraws the ambar offer.
    void GenerateButtons();
    // A new day: a new draw, and the paid draw is available again.
    void ChangeSeedsNewDay();
    // The paid draw: with enough coins, pays ChangeCost, draws and hides the
    // change button until the next day. It does not save by itself.
    void ChangeSeedsByButton();
    // Draws two different offers from the crops for sale or unlocked.
    void ChangeSeeds();
    // Buttons the purse cannot pay are unusable, and the paid draw's
    // button names its price; called whenever the coins change.
    void RefreshAffordable();

    // Saved state: per offer in catalogue order, whether it is shown.
    std::vector<bool> GetButtonsData() const;
    // The ambar crop as saved: its number, or -1 for none.
    std::int32_t GetAmbarSeedData() const;
    bool ChangeButtonShown() const { return ChangeSeedsButton && ChangeSeedsButton->shown; }
    // Rebuilds the offers and shows the saved ones on the slots in catalogue
    // order; a saved shown offer beyond the slots is hidden with a warning.
    // An ambar value of -1, or one naming no crop of the catalogue, leaves no
    // ambar offer.
    void SetSeedShopWithData(const std::optional<std::vector<bool>>& buttons, bool isChangeButtonActive,
                             std::int32_t ambarCropType);
    // Weed withdraws the ambar offer; any other crop puts it on sale, one
    // pack per press, replacing the crop sold before.
    void SetAmbarCrop(CropsType type);

    // The shop opens only while its HUD button is usable (not on market days).
    bool Usable() const;
    bool Open();
    void Close();
    bool IsOpen() const { return panel && panel->shown; }

    // For the scenario runner and tests.
    // The crops of the shown offers, in slot order.
    std::vector<CropsType> VisibleCrops() const;
    bool AmbarShown() const { return ambarSeed && ambarSeed->shown; }
    // Presses a button as the player would: false when it is not shown, the
    // shop is closed, or there is no offer of that crop.
    bool PressBuy(CropsType crop);
    bool PressAmbarBuy();
    bool PressChange();

private:
    void BuildWidgets();
    void RemoveOffers();
    // Shows `offer` on slot `i`.
    void Place(SeedOffer& offer, int i);

    // Listeners hold this weakly, so a button outliving the shop does nothing.
    std::shared_ptr<SeedShopScript*> lifeline_ = std::make_shared<SeedShopScript*>(this);
    std::unique_ptr<Panel> ownPanel_;
    bool built_ = false;
};

}  // namespace sotka
