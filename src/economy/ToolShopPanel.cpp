/*
 * Sells tools from a panel with one card per catalogue tool, up to two of them placed by a random
 * draw or from saved flags. Awake adds the title and the fixed buttons; GenerateButtons makes the
 * cards, and ChangeTools calls it first if no build has happened yet. ToolButtons holds the
 * offers, while buttonD refers to them by pointer and the buy listeners by index, so a rebuild has
 * to replace all three. A purchase or a paid redraw goes through InventoryManager and ends with a
 * save, whereas a plain draw does not save.
 */
#include "economy/ToolShopPanel.h"

#include <algorithm>
#include <string>

#include "catalogue/CatalogueTables.h"
#include "economy/ShopOffers.h"
#include "persistence/SaveLoadManager.h"
#include "tiles/CellInfo.h"
#include "ui/AudioManager.h"
#include "ui/UIScript.h"

namespace sotka {

namespace {

// The warning for a saved shown offer that finds no free slot.
constexpr const char* kExtraOffer = "Лишняя активная кнопка";

template <class T>
T& AddNamed(Widget& parent, const char* name, Vec2 position, Vec2 size, Anchor anchor = Anchor::TopLeft) {
    T& w = parent.Add<T>(name);
    w.anchor = anchor;
    w.position = position;
    w.size = size;
    return w;
}

// Both callers that take money return right after this, so a refused press costs nothing.
void Refuse(const char* why) {
    if (UIScript::instance) UIScript::instance->Toast(why);
}

// The amount bought is in days: buyAmount 3 and cost 10 read "3 дн. за 10 монет".
std::string ToolHint(const ToolSO& tool) {
    return tool.header + ": " + std::to_string(tool.buyAmount) + " дн. за " + std::to_string(tool.cost) + " монет";
}

// Without a save manager this does nothing, and the purchase or redraw still stands.
void Save() {
    if (SaveLoadManager::instance) SaveLoadManager::instance->SaveGame();
}

}  // namespace

// Prepares the template that GenerateButtons copies for each tool. The part names are lookup keys
// for the copies and must match those used in AddOfferCard.
ToolShopPanel::ToolShopPanel(Widget* shopPanel) : panel(shopPanel) {
    // A card: the tool's picture, its price, what it does and the buy button.
    offerTemplate.style = Panel::Style::Inset;
    offerTemplate.size = {200, 290};
    offerTemplate.shown = false;
    AddNamed<Image>(offerTemplate, "OfferImage", {0, 12}, {96, 96}, Anchor::Top);
    AddNamed<Text>(offerTemplate, "Header", {12, 112}, {176, 24}).fontSize = 18;
    // The price and its word on one line, at one size: "5 монет".
    Text& cost = AddNamed<Text>(offerTemplate, "costText", {12, 138}, {40, 22});
    cost.fontSize = 16;
    cost.align = Text::Align::Right;
    Text& coins = AddNamed<Text>(offerTemplate, "coinsLabel", {58, 138}, {130, 22});
    coins.text = "монет";
    coins.fontSize = 16;
    AddNamed<Text>(offerTemplate, "explainText", {12, 162}, {176, 72}).fontSize = 13;
    AddNamed<Button>(offerTemplate, "BuyButton", {0, -10}, {176, 38}, Anchor::Bottom).label = "Купить";
}

void ToolShopPanel::Awake() {
    // A duplicate removing itself builds nothing in a panel it does not own.
    if (!RegisterOrDestroy(this)) return;
    BuildWidgets();
}

void ToolShopPanel::OnDestroy() { Unregister(this); }

// Runs once from Awake, so that the panel holds a single title and a single set of fixed buttons;
// rebuilding the offers does not touch them.
void ToolShopPanel::BuildWidgets() {
    if (!panel) {
        ownPanel_ = std::make_unique<Panel>("ToolShopPanel");
        ownPanel_->shown = false;
        panel = ownPanel_.get();
    }
    AddNamed<Text>(*panel, "Title", {20, 16}, {400, 30}).text = "Инструменты";
    Button& close = AddNamed<Button>(*panel, "Close", {-16, 12}, {120, 36}, Anchor::TopRight);
    close.label = "Закрыть";
    close.AddListener([life = std::weak_ptr(lifeline_)] {
        if (auto self = life.lock()) (*self)->Close();
    });
    // No label is set here: RefreshAffordable writes it together with the price, first when the
    // cards are generated.
    ChangeButton = &AddNamed<Button>(*panel, "ChangeButton", {0, -14}, {360, 40}, Anchor::Bottom);
    ChangeButton->AddListener([life = std::weak_ptr(lifeline_)] {
        if (auto self = life.lock()) (*self)->ChangeToolsButton();
    });
}

// Pointers in buttonD are dropped before the offers they lead to.
void ToolShopPanel::RemoveOffers() {
    buttonD.clear();
    shop::RemoveOfferCards(*panel, ToolButtons);
}

// Makes the cards in catalogue order, which is also the order of the saved flags. They all start
// hidden until ChangeTools or SetToolShopWithData places some.
void ToolShopPanel::GenerateButtons() {
    if (!panel) return;  // a duplicate that is going away
    RemoveOffers();
    built_ = true;
    if (ToolsTable::instance) {
        const std::vector<ToolSO>& tools = ToolsTable::instance->ToolsSO;
        ToolButtons.reserve(tools.size());
        for (const ToolSO& tool : tools) {
            ToolOffer offer;
            offer.tool = tool.type;
            Widget& root = shop::AddOfferCard(*panel, offerTemplate, offer, NameOrNumber(tool.type), tool.cost,
                                              tool.explainText, tool.firstSprite);
            if (Text* header = root.FindAs<Text>("Header")) header->text = tool.header;
            if (offer.BuyButton) {
                // By index: the offers array is rebuilt, never grown, and a
                // rebuild removes the old buttons with their listeners.
                offer.BuyButton->AddListener(
                    [life = std::weak_ptr(lifeline_), type = tool.type, index = ToolButtons.size()] {
                        // The lock shows whether the shop still exists; it has to succeed before
                        // ToolButtons may be touched.
                        auto self = life.lock();
                        if (!self) return;
                        (*self)->BuyTool(type, (*self)->ToolButtons[index]);
                        if (AudioManager::instance) AudioManager::instance->PlaySound(Sounds::Button);
                    });
            }
            // This push comes after the listener is made, so the size captured there is the index
            // the offer gets here: 0 for the first card, 1 for the second.
            ToolButtons.push_back(offer);
        }
    }
    // Done after the loop, when no further push can move the offers.
    for (ToolOffer& offer : ToolButtons) buttonD[offer.tool] = &offer;
    RefreshAffordable();
}

// Covers hidden cards as well, so those shown by a later draw need no special care. At a price of
// 10, 9 coins disable the button and 10 enable it.
void ToolShopPanel::RefreshAffordable() {
    const int coins = InventoryManager::instance ? InventoryManager::instance->coins : 0;
    for (ToolOffer& offer : ToolButtons) {
        if (!offer.BuyButton) continue;
        const ToolSO* tool = ToolsTable::instance ? ToolsTable::ToolByType(offer.tool) : nullptr;
        const bool affordable = tool && coins >= tool->cost;
        offer.BuyButton->interactable = affordable;
        if (tool) {
            offer.root->hint = ToolHint(*tool);
            offer.BuyButton->hint = affordable ? ToolHint(*tool) : std::string(refusal::kNoCoins);
        }
    }
    if (ChangeButton) {
        const std::string label = "Другие инструменты — " + std::to_string(ChangeToolCost) + " монет";
        if (ChangeButton->label != label) ChangeButton->label = label;
        ChangeButton->interactable = coins >= ChangeToolCost;
        ChangeButton->hint =
            coins >= ChangeToolCost ? "Один раз в день: другие два предложения" : std::string(refusal::kNoCoins);
    }
}

// `i` must be below slotPosition.size(), which both callers ensure.
void ToolShopPanel::Place(ToolOffer& offer, int i) {
    offer.root->shown = true;
    offer.root->position = slotPosition[static_cast<std::size_t>(i)];
    offer.slot = i;
}

// Picks different tools from those always available or unlocked. It shows the change button each
// time, so a caller that wants it hidden must do so afterwards.
void ToolShopPanel::ChangeTools() {
    if (!built_) GenerateButtons();
    const InventoryManager* inv = InventoryManager::instance;
    std::vector<ToolOffer*> pool;
    if (ToolsTable::instance) {
        for (auto& [tool, offer] : buttonD) {
            const ToolSO* record = ToolsTable::ToolByType(tool);
            bool unlocked = false;
            if (inv) {
                auto flag = inv->isToolsBoughtD.find(ToInt(tool));
                unlocked = flag != inv->isToolsBoughtD.end() && flag->second;
            }
            // One test covers both ways in, so a tool that is always available and also unlocked
            // enters the pool once and cannot fill both slots.
            if (!(record && record->isAlwaysAvailable) && !unlocked) continue;
            // Clears the earlier draw: without this, candidates that are not picked again would
            // stay visible on their old slots.
            offer->root->shown = false;
            offer->slot = -1;
            pool.push_back(offer);
        }
    }
    // Two offers, or fewer when the catalogue or the layout is short of them.
    const int draws = std::min<int>(2, static_cast<int>(slotPosition.size()));
    if (static_cast<int>(pool.size()) < draws)
        engine().log().Warning("The tool shop has " + std::to_string(pool.size()) + " tools to offer; the draw needs " +
                               std::to_string(draws));
    for (int i = 0; i < draws && !pool.empty(); ++i) {
        const int k = engine().random().RangeInt(0, static_cast<int>(pool.size()));
        ToolOffer* chosen = pool[static_cast<std::size_t>(k)];
        // Removing the pick shrinks the next range. With two tools, k = 1 takes the second, and
        // the next draw can only give 0, the first.
        pool.erase(pool.begin() + k);
        Place(*chosen, i);
    }
    if (ChangeButton) ChangeButton->shown = true;
    RefreshAffordable();
}

void ToolShopPanel::ChangeToolsButton() {
    InventoryManager* inv = InventoryManager::instance;
    if (!inv) return;
    if (!inv->EnoughMoney(ChangeToolCost)) {
        Refuse(refusal::kNoCoins);
        return;
    }
    // The coins leave before the draw, so the refresh inside ChangeTools compares prices with what
    // is left.
    inv->AddCoins(-ChangeToolCost);
    ChangeTools();
    // Must follow ChangeTools, which has just shown the button again.
    if (ChangeButton) ChangeButton->shown = false;
    // Saved last, when the payment, the new cards and the hidden button are all in place.
    Save();
}

// Reads price and amount from the catalogue at the press, not from the card. Nothing is paid when
// the inventory or the tool's record is missing.
void ToolShopPanel::BuyTool(ToolType tool, ToolOffer& button) {
    InventoryManager* inv = InventoryManager::instance;
    const ToolSO* record = ToolsTable::instance ? ToolsTable::ToolByType(tool) : nullptr;
    if (!inv || !record) return;
    if (!inv->EnoughMoney(record->cost)) {
        Refuse(refusal::kNoCoins);
        return;
    }
    inv->BuyTool(tool, record->cost, record->buyAmount);
    // A tool sells once per draw, unlike a seed pack, whose card stays. Hiding it before the save
    // means GetButtons already reports it as not shown.
    if (button.root) button.root->shown = false;
    Save();
}

// One flag per card in catalogue order. The slot is left out, so two tools may trade places after
// loading.
std::vector<bool> ToolShopPanel::GetButtons() const {
    std::vector<bool> out;
    out.reserve(ToolButtons.size());
    for (const ToolOffer& offer : ToolButtons) out.push_back(offer.Shown());
    return out;
}

void ToolShopPanel::SetToolShopWithData(const std::optional<std::vector<bool>>& buttons, bool isChangeButtonActive) {
    GenerateButtons();
    if (buttons) {
        // A record from a larger catalogue has entries with no offer here.
        const std::size_t n = std::min(buttons->size(), ToolButtons.size());
        // Advances only for shown cards: flags true, false, true put card 0 on slot 0 and card 2
        // on slot 1.
        int nextSlot = 0;
        for (std::size_t j = 0; j < n; ++j) {
            ToolOffer& offer = ToolButtons[j];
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
    // Restores whether the paid redraw is still to be had, so loading does not give a second one
    // on the same day.
    if (ChangeButton) ChangeButton->shown = isChangeButtonActive;
    RefreshAffordable();
}

bool ToolShopPanel::Usable() const { return !UIScript::instance || UIScript::instance->hud.toolShopUsable; }

// Usability is asked twice: once to explain the refusal, once to decide whether the panel is
// shown.
bool ToolShopPanel::Open() {
    if (!Usable()) Refuse(refusal::kToolShopClosed);
    return shop::Open(panel, Usable());
}

void ToolShopPanel::Close() { shop::Close(panel); }

// A tool already sold is left out, because its card is hidden; if slot 0 was bought, only the tool
// on slot 1 remains.
std::vector<ToolType> ToolShopPanel::VisibleTools() const {
    return shop::VisibleInSlotOrder(ToolButtons, &ToolOffer::tool);
}

// A tool without a card gives a null lookup, and the press then returns false.
bool ToolShopPanel::PressBuy(ToolType tool) { return shop::PressBuy(buttonD.Find(tool)); }

// ChangeButton may still be null before Awake, and the press then counts as failed.
bool ToolShopPanel::PressChange() { return ChangeButton && ChangeButton->Click(); }

}  // namespace sotka
