#pragma once
// The tool shop: buff tools for coins. Two offers are drawn for a new game
// and on every market day from the tools always for sale and those unlocked
// at the food market; one paid extra draw is available until the next market
// day. A bought offer stays hidden until the next draw. Purchases and the
// paid draw save the game at once. The shop opens only on market days.
//
// Widgets: as with the seed shop, everything is built under the panel given
// to the constructor (the HUD's tool shop panel), or under a closed panel of
// its own when none is given. The offer template is made here in code; the
// authoring may restyle `offerTemplate` before the first draw. Widgets left in
// a panel that outlives the shop do nothing when pressed.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "catalogue/Enums.h"
#include "economy/InventoryManager.h"
#include "platform/Scene.h"
#include "platform/Widgets.h"

namespace sotka {

// The widgets of one tool offer, a copy of the shop's template. Any part the
// template lacks is null.
struct ToolOffer {
    ToolType tool = ToolType::Doublehoe;
    Widget* root = nullptr;
    Text* costText = nullptr;
    Text* explainText = nullptr;
    Button* BuyButton = nullptr;
    Image* OfferImage = nullptr;
    // The slot the offer was last put on, or -1.
    int slot = -1;

    bool Shown() const { return root && root->shown; }
};

class ToolShopPanel final : public Component {
public:
    static inline ToolShopPanel* instance = nullptr;

    // `shopPanel` must outlive the shop, or be null for a panel of its own.
    explicit ToolShopPanel(Widget* shopPanel = nullptr);

    void Awake() override;
    void OnDestroy() override;

    // Scene data.
    // Where the shown offers stand, in order; a draw uses the first two.
    std::vector<Vec2> slotPosition{{40, 70}, {260, 70}};
    // Coins for the paid extra draw.
    std::int32_t ChangeToolCost = 5;
    // The element copied for each offer: "costText", "explainText",
    // "BuyButton" and "OfferImage" inside.
    Panel offerTemplate{"ToolOffer"};

    // The panel the shop's widgets live in.
    Widget* panel = nullptr;
    // Shown while the paid draw is available, until the next market day.
    Button* ChangeButton = nullptr;
    // One offer per tool of the catalogue, in catalogue order; empty before
    // the first GenerateButtons. buttonD points into ToolButtons.
    OrderedMap<ToolType, ToolOffer*> buttonD;
    std::vector<ToolOffer> ToolButtons;

    // Removes the offers of an earlier build and makes one hidden offer per
    // tool of the catalogue, each named after its tool.
    void GenerateButtons();
    // A new draw of two different offers; the paid draw becomes available.
    void ChangeTools();
    // The paid draw: with enough coins, pays ChangeToolCost, draws, hides the
    // change button and saves.
    void ChangeToolsButton();
    // Buttons the purse cannot pay are unusable, and the paid draw's
    // button names its price; called whenever the coins change.
    void RefreshAffordable();
    // With enough coins: pays, adds the tool's days, hides the offer, saves.
    void BuyTool(ToolType tool, ToolOffer& button);

    // Saved state: per offer in catalogue order, whether it is shown.
    std::vector<bool> GetButtons() const;
    bool ChangeButtonShown() const { return ChangeButton && ChangeButton->shown; }
    // Rebuilds the offers and shows the saved ones on the slots in catalogue
    // order; one beyond the slots is hidden with a warning.
    void SetToolShopWithData(const std::optional<std::vector<bool>>& buttons, bool isChangeButtonActive);

    // The shop opens only while its HUD button is usable, on market days.
    bool Usable() const;
    bool Open();
    void Close();
    bool IsOpen() const { return panel && panel->shown; }

    // For the scenario runner and tests.
    // The tools of the shown offers, in slot order.
    std::vector<ToolType> VisibleTools() const;
    // Presses a button as the player would: false when it is not shown, the
    // shop is closed, or there is no offer of that tool.
    bool PressBuy(ToolType tool);
    bool PressChange();

private:
    void BuildWidgets();
    void RemoveOffers();
    void Place(ToolOffer& offer, int i);

    // Listeners hold this weakly, so a button outliving the shop does nothing.
    std::shared_ptr<ToolShopPanel*> lifeline_ = std::make_shared<ToolShopPanel*>(this);
    std::unique_ptr<Panel> ownPanel_;
    bool built_ = false;
};

}  // namespace sotka
