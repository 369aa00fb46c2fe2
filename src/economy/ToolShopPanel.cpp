#include "economy/ToolShopPanel.h"

#include <algorithm>
#include <string>

#include "catalogue/CatalogueTables.h"
#include "economy/ShopOffers.h"
#include "persistence/SaveLoadManager.h"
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

void Save() {
    if (SaveLoadManager::instance) SaveLoadManager::instance->SaveGame();
}

}  // namespace

ToolShopPanel::ToolShopPanel(Widget* shopPanel) : panel(shopPanel) {
    // A card: the tool's picture, its price, what it does and the buy button.
    offerTemplate.size = {200, 280};
    offerTemplate.shown = false;
    AddNamed<Image>(offerTemplate, "OfferImage", {50, 16}, {100, 100});
    AddNamed<Text>(offerTemplate, "costText", {16, 124}, {168, 28});
    AddNamed<Text>(offerTemplate, "explainText", {16, 156}, {168, 64}).fontSize = 14;
    AddNamed<Text>(offerTemplate, "coinsLabel", {44, 124}, {110, 28}).text = "монет";
    AddNamed<Button>(offerTemplate, "BuyButton", {40, 228}, {120, 40}).label = "Купить";
}

void ToolShopPanel::Awake() {
    // A duplicate removing itself builds nothing in a panel it does not own.
    if (!RegisterOrDestroy(this)) return;
    BuildWidgets();
}

void ToolShopPanel::OnDestroy() { Unregister(this); }

void ToolShopPanel::BuildWidgets() {
    if (!panel) {
        ownPanel_ = std::make_unique<Panel>("ToolShopPanel");
        ownPanel_->shown = false;
        panel = ownPanel_.get();
    }
    AddNamed<Text>(*panel, "Title", {20, 12}, {300, 30}).text = "Инструменты";
    ChangeButton = &AddNamed<Button>(*panel, "ChangeButton", {150, 380}, {220, 40});
    ChangeButton->label = "Другие инструменты";
    ChangeButton->AddListener([life = std::weak_ptr(lifeline_)] {
        if (auto self = life.lock()) (*self)->ChangeToolsButton();
    });
}

void ToolShopPanel::RemoveOffers() {
    buttonD.clear();
    shop::RemoveOfferCards(*panel, ToolButtons);
}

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
            shop::AddOfferCard(*panel, offerTemplate, offer, NameOrNumber(tool.type), tool.cost, tool.explainText,
                               tool.firstSprite);
            if (offer.BuyButton) {
                // By index: the offers array is rebuilt, never grown, and a
                // rebuild removes the old buttons with their listeners.
                offer.BuyButton->AddListener(
                    [life = std::weak_ptr(lifeline_), type = tool.type, index = ToolButtons.size()] {
                        auto self = life.lock();
                        if (!self) return;
                        (*self)->BuyTool(type, (*self)->ToolButtons[index]);
                        if (AudioManager::instance) AudioManager::instance->PlaySound(Sounds::Button);
                    });
            }
            ToolButtons.push_back(offer);
        }
    }
    for (ToolOffer& offer : ToolButtons) buttonD[offer.tool] = &offer;
}

void ToolShopPanel::Place(ToolOffer& offer, int i) {
    offer.root->shown = true;
    offer.root->position = slotPosition[static_cast<std::size_t>(i)];
    offer.slot = i;
}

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
            if (!(record && record->isAlwaysAvailable) && !unlocked) continue;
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
        pool.erase(pool.begin() + k);
        Place(*chosen, i);
    }
    if (ChangeButton) ChangeButton->shown = true;
}

void ToolShopPanel::ChangeToolsButton() {
    InventoryManager* inv = InventoryManager::instance;
    if (!inv || !inv->EnoughMoney(ChangeToolCost)) return;
    inv->AddCoins(-ChangeToolCost);
    ChangeTools();
    if (ChangeButton) ChangeButton->shown = false;
    Save();
}

void ToolShopPanel::BuyTool(ToolType tool, ToolOffer& button) {
    InventoryManager* inv = InventoryManager::instance;
    const ToolSO* record = ToolsTable::instance ? ToolsTable::ToolByType(tool) : nullptr;
    if (!inv || !record || !inv->EnoughMoney(record->cost)) return;
    inv->BuyTool(tool, record->cost, record->buyAmount);
    if (button.root) button.root->shown = false;
    Save();
}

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
    if (ChangeButton) ChangeButton->shown = isChangeButtonActive;
}

bool ToolShopPanel::Usable() const { return !UIScript::instance || UIScript::instance->hud.toolShopUsable; }

bool ToolShopPanel::Open() { return shop::Open(panel, Usable()); }

void ToolShopPanel::Close() { shop::Close(panel); }

std::vector<ToolType> ToolShopPanel::VisibleTools() const {
    return shop::VisibleInSlotOrder(ToolButtons, &ToolOffer::tool);
}

bool ToolShopPanel::PressBuy(ToolType tool) { return shop::PressBuy(buttonD.Find(tool)); }

bool ToolShopPanel::PressChange() { return ChangeButton && ChangeButton->Click(); }

}  // namespace sotka
