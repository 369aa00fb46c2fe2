/*
 * Fills a market panel with offer cards from the three catalogue tables and carries a press on a
 * card through the confirmation page to a purchase. Awake builds the widgets, after which
 * Initialize or InitializeWithData creates the cards and disables those whose goods the inventory
 * marks as bought. A card's button leads to OpenConfirmPage, and ShowConfirm then ties the shared
 * confirm button to that one item. Crops and tools are paid at once through InventoryManager,
 * while a building goes to PlayerController first and is paid in BuyBuildingButton, which also
 * moves the price index on.
 */
#include "economy/BuildingShopPanel.h"

#include <algorithm>
#include <string>

#include "catalogue/CatalogueTables.h"
#include "economy/InventoryManager.h"
#include "modes/GameModeManager.h"
#include "persistence/SaveLoadManager.h"
#include "player/PlayerController.h"
#include "ui/UIScript.h"

namespace sotka {

namespace {

template <class T>
T& AddNamed(Widget& parent, const char* name, Vec2 size = {}) {
    T& w = parent.Add<T>(name);
    w.size = size;
    return w;
}

Text& AddText(Widget& parent, const char* name, const std::string& text, float fontSize) {
    Text& t = parent.Add<Text>(name);
    t.text = text;
    t.fontSize = fontSize;
    return t;
}

// A key that is absent counts as not bought. The lookup uses find because the inventory's maps are
// const here and operator[] would have to insert.
bool Flag(const std::map<int, bool>& flags, int key) {
    auto it = flags.find(key);
    return it != flags.end() && it->second;
}

// Larger than the 180 by 110 card of the template, which leaves 10 across and 8 down as space
// between neighbouring cards.
constexpr Vec2 kCardCell{190, 118};

}  // namespace

// The template is filled here rather than in Awake, so its owner can still change it before
// GenerateButtons makes the copies. The names "image", "name" and "button" must stay in step with
// the lookups in AddOffer.
BuildingShopPanel::BuildingShopPanel(Widget* shopPanel) : panel(shopPanel) {
    // A card: the picture, the name and the button that opens the
    // confirmation page.
    offerTemplate.style = Panel::Style::Inset;
    offerTemplate.size = {180, 110};
    offerTemplate.flow = Flow::Column;
    offerTemplate.padding = 6;
    offerTemplate.gap = 4;
    Image& image = AddNamed<Image>(offerTemplate, "image", {48, 48});
    image.anchor = Anchor::Top;
    Text& name = AddText(offerTemplate, "name", "", 15);
    name.anchor = Anchor::Top;
    name.align = Text::Align::Center;
    AddNamed<Button>(offerTemplate, "button", {0, 28}).label = "Подробнее";
}

void BuildingShopPanel::Awake() {
    // A duplicate stops before BuildWidgets, so it does not add a second set of widgets to the
    // panel it was given.
    if (!RegisterOrDestroy(this)) return;
    BuildWidgets();
}

void BuildingShopPanel::OnDestroy() { Unregister(this); }

void BuildingShopPanel::Update(float) {
    // Refreshed on each update while the market is open, so a change of AllCropsCollected shows
    // without any call from the inventory.
    if (IsOpen()) UpdateCropsCollected();
}

void BuildingShopPanel::BuildWidgets() {
    // The shop's own panel starts hidden and belongs to ownPanel_; `panel` merely points at it, as
    // it does at a panel handed in from outside.
    if (!panel) {
        ownPanel_ = std::make_unique<Panel>("BuildingShopPanel");
        ownPanel_->shown = false;
        panel = ownPanel_.get();
    }
    // The offers in a column; the confirmation page lies over them.
    Panel& content = AddNamed<Panel>(*panel, "Content");
    content.flow = Flow::Column;
    content.padding = 20;
    content.gap = 6;

    Panel& header = AddNamed<Panel>(content, "Header", {1000, 44});
    AddText(header, "Title", "Рынок", 28);
    cropsCollectedText = &AddText(header, "CropsCollected", "", 20);
    cropsCollectedText->anchor = Anchor::Center;
    Button& close = AddNamed<Button>(header, "Close", {140, 40});
    close.anchor = Anchor::TopRight;
    close.label = "Закрыть";
    // The listener holds a weak reference to lifeline_, which dies with the shop. Once lock()
    // fails, the shop is gone and the press is ignored. The shared object is itself a pointer to
    // the shop, hence the double dereference.
    close.AddListener([life = std::weak_ptr(lifeline_)] {
        if (auto self = life.lock()) (*self)->Close();
    });

    // Adds a heading and its grid to the content column, so the order of the calls below is the
    // order on screen. The name "Crops" gives a heading "Crops" and a grid "CropsGrid".
    auto section = [&](const char* name, const char* title, const char* hint) -> Grid& {
        Text& t = AddText(content, name, title, 18);
        t.hint = hint;
        Grid& grid = AddNamed<Grid>(content, (std::string(name) + "Grid").c_str());
        grid.columns = 5;
        grid.cellSize = kCardCell;
        return grid;
    };
    BuildingsGrid = &section("Buildings", "Постройки", "Каждая следующая постройка дороже предыдущей.");
    CropsGrid = &section("Crops", "Редкие семена", "Открытые семена появятся в семенной лавке.");
    ToolsGrid = &section("Tools", "Редкие инструменты", "Открытые инструменты появятся в лавке инструментов.");

    // The confirmation page: a card of its own in the middle of the market.
    Panel& page = panel->Add<Panel>("ConfirmPage");
    ConfirmPage = &page;
    page.style = Panel::Style::Sheet;
    page.anchor = Anchor::Center;
    page.size = {560, 400};
    page.flow = Flow::Column;
    page.padding = 24;
    page.gap = 12;
    page.shown = false;
    confirmImage = &AddNamed<Image>(page, "confirmImage", {96, 96});
    confirmImage->anchor = Anchor::Top;
    nameText = &AddText(page, "nameText", "", 24);
    nameText->anchor = Anchor::Top;
    nameText->align = Text::Align::Center;
    explanationText = &AddText(page, "explanationText", "", 16);
    explanationText->size = {512, 96};  // wraps in the page's width
    costText = &AddText(page, "costText", "", 20);
    costText->anchor = Anchor::Top;
    costText->align = Text::Align::Center;
    Panel& buttons = AddNamed<Panel>(page, "Buttons", {-48, 44});
    buttons.flow = Flow::Row;
    buttons.gap = 16;
    // No listener is attached here: ShowConfirm gives this button a new one for the item being
    // shown.
    ConfirmButton = &AddNamed<Button>(buttons, "ConfirmButton", {220, 44});
    ConfirmButton->label = "Купить";
    Button& back = AddNamed<Button>(buttons, "Back", {160, 44});
    back.label = "Назад";
    // `this` is captured bare, so the lock has to be tested before ConfirmPage, a member of the
    // shop, is read.
    back.AddListener([this, life = std::weak_ptr(lifeline_)] {
        if (life.lock() && ConfirmPage) ConfirmPage->shown = false;
    });
}

// The maps hold bare pointers into the cards, so the grids and the maps are emptied together; a
// map left filled would point at removed widgets.
void BuildingShopPanel::RemoveOffers() {
    for (auto* grid : {BuildingsGrid, CropsGrid, ToolsGrid})
        if (grid) grid->RemoveAllChildren();
    buildingButtonsD.clear();
    cropButtonsD.clear();
    toolButtonsD.clear();
}

// Copies the template into the grid and fills in whatever parts the copy has. A part that is not
// found stays null in the returned offer, and later users of the offer test for that.
FoodMarketOffer BuildingShopPanel::AddOffer(Grid& grid, const std::string& name, const std::string& header,
                                            const Sprite& picture, std::function<void()> open) {
    Widget& root = grid.AddCopy(offerTemplate);
    root.name = name;
    root.shown = true;
    FoodMarketOffer offer;
    offer.root = &root;
    offer.image = root.FindAs<Image>("image");
    offer.name = root.FindAs<Text>("name");
    offer.button = root.FindAs<Button>("button");
    if (offer.image) offer.image->sprite = picture;
    if (offer.name) offer.name->text = header;
    if (offer.button)
        offer.button->AddListener([life = std::weak_ptr(lifeline_), open = std::move(open)] {
            // `open` carries a bare pointer to the shop, so it may run only after the lock has
            // shown that the shop still exists.
            auto self = life.lock();
            if (!self) return;
            open();
            (*self)->PlaySound(static_cast<int>(Sounds::Button));
        });
    return offer;
}

// Rebuilds all cards from the catalogue, so it can be called again for another game. New cards
// carry the template's button state; UpdateButtonsInteractable must follow to mark what is already
// bought.
void BuildingShopPanel::GenerateButtons() {
    if (!panel) return;  // a duplicate that is going away
    RemoveOffers();
    if (BuildingsTable::instance)
        for (const BuildingSO& b : BuildingsTable::instance->Buildings) {
            if (b.IsFakeBuilding) continue;
            // The type is captured by value. OpenConfirmPage looks the row up again on the press,
            // so the card does not depend on this loop's reference.
            FoodMarketOffer offer = AddOffer(*BuildingsGrid, NameOrNumber(b.type), b.offerHeader, b.offerSprite,
                                             [this, type = b.type] { OpenConfirmPage(type); });
            offer.root->hint = b.offerText;
            buildingButtonsD[b.type] = offer;
        }
    if (CropsTable::instance)
        for (const CropSO& c : CropsTable::instance->Crops) {
            // CanBeBought marks the crops of the ordinary seed shop, so a true value keeps a crop
            // out of this market. Weed is left out whatever its flag says.
            if (c.CanBeBought || c.type == CropsType::Weed) continue;
            FoodMarketOffer offer = AddOffer(*CropsGrid, NameOrNumber(c.type), c.header, c.VegSprite,
                                             [this, type = c.type] { OpenConfirmPage(type); });
            offer.root->hint = c.explainText;
            cropButtonsD[c.type] = offer;
        }
    if (ToolsTable::instance)
        for (const ToolSO& t : ToolsTable::instance->ToolsSO) {
            // Tools that need no unlocking have no card here.
            if (t.isAlwaysAvailable) continue;
            FoodMarketOffer offer = AddOffer(*ToolsGrid, NameOrNumber(t.type), t.header, t.FoodMarketSprite,
                                             [this, type = t.type] { OpenConfirmPage(type); });
            offer.root->hint = t.explainText;
            toolButtonsD[t.type] = offer;
        }
}

// Derives the state of the cards from the inventory's flags alone, so it can be repeated at any
// time. With no inventory nothing counts as bought and the buttons stay enabled.
void BuildingShopPanel::UpdateButtonsInteractable() {
    const InventoryManager* inv = InventoryManager::instance;
    auto apply = [](FoodMarketOffer& offer, bool bought) {
        if (!offer.button) return;
        offer.button->interactable = !bought;
        offer.button->label = bought ? "Открыто" : "Подробнее";
    };
    for (auto& [type, offer] : buildingButtonsD) apply(offer, inv && Flag(inv->isBuildingsBoughtD, ToInt(type)));
    for (auto& [type, offer] : cropButtonsD) apply(offer, inv && Flag(inv->isCropsBoughtD, ToInt(type)));
    for (auto& [type, offer] : toolButtonsD) apply(offer, inv && Flag(inv->isToolsBoughtD, ToInt(type)));
}

void BuildingShopPanel::UpdateCropsCollected() {
    if (!cropsCollectedText) return;
    const std::int32_t crops = InventoryManager::instance ? InventoryManager::instance->AllCropsCollected : 0;
    cropsCollectedText->text = "Собрано урожая: " + std::to_string(crops);
}

void BuildingShopPanel::Initialize() {
    currentBuildingPrice = 0;
    if (BuildingPanelButton) BuildingPanelButton->shown = false;
    GenerateButtons();
    UpdateButtonsInteractable();
}

void BuildingShopPanel::InitializeWithData(std::int32_t buildingPrice) {
    currentBuildingPrice = buildingPrice;
    if (buildingPrice < 0 || buildingPrice >= static_cast<std::int32_t>(buildingPriceProgression.size()))
        engine().log().Warning("The saved building price " + std::to_string(buildingPrice) +
                               " lies outside the price list; the nearest price is asked");
    // The flags are read from the inventory, so the inventory's own saved data must be restored
    // before this call. One bought building is enough to show the button.
    if (BuildingPanelButton) {
        BuildingPanelButton->shown = false;
        if (const InventoryManager* inv = InventoryManager::instance)
            for (const auto& [type, bought] : inv->isBuildingsBoughtD)
                if (bought) BuildingPanelButton->shown = true;
    }
    GenerateButtons();
    UpdateButtonsInteractable();
}

std::int32_t BuildingShopPanel::NextBuildingPrice() const {
    // Besides giving a price of 0, this return protects the clamp below: an empty list would make
    // `last` -1, and std::clamp requires the lower bound not to exceed the upper.
    if (buildingPriceProgression.empty()) return 0;
    const auto last = static_cast<std::int32_t>(buildingPriceProgression.size()) - 1;
    // With the default list, index 1 asks 120, index 9 is pulled back to 4 and asks 320, and index
    // -2 asks 60.
    return buildingPriceProgression[static_cast<std::size_t>(std::clamp(currentBuildingPrice, 0, last))];
}

void BuildingShopPanel::ShowConfirm(const Sprite& picture, const std::string& header, const std::string& text,
                                    std::int32_t price, std::function<void()> confirm) {
    if (!ConfirmPage) return;
    // Only the item shown now may be bought from the page.
    ConfirmButton->RemoveAllListeners();
    // Decided once, when the page opens; the button is not re-evaluated while the page stays up.
    // With no inventory the item counts as too dear. In that case the button is disabled and also
    // has no listener, so a press could not buy anything.
    const bool enough = InventoryManager::instance && InventoryManager::instance->EnoughCrops(price);
    if (enough)
        ConfirmButton->AddListener([life = std::weak_ptr(lifeline_), confirm = std::move(confirm)] {
            auto self = life.lock();
            if (!self) return;
            confirm();
            (*self)->PlaySound(static_cast<int>(Sounds::Button));
        });
    ConfirmButton->interactable = enough;
    ConfirmButton->hint = enough ? "" : "Не хватает собранного урожая";
    confirmImage->sprite = picture;
    nameText->text = header;
    explanationText->text = text;
    costText->text = "Открыть за " + std::to_string(price);
    ConfirmPage->shown = true;
}

void BuildingShopPanel::OpenConfirmPage(CropsType type) {
    // The static lookup is made only when a table exists. A type without a catalogue row leaves
    // the page as it was.
    const CropSO* c = CropsTable::instance ? CropsTable::CropByType(type) : nullptr;
    if (!c) return;
    ShowConfirm(c->VegSprite, c->header, c->explainText, cropPrice, [this, type] { BuyCropButton(type); });
}

void BuildingShopPanel::OpenConfirmPage(ToolType type) {
    const ToolSO* t = ToolsTable::instance ? ToolsTable::ToolByType(type) : nullptr;
    if (!t) return;
    ShowConfirm(t->FoodMarketSprite, t->header, t->explainText, toolPrice, [this, type] { BuyToolButton(type); });
}

void BuildingShopPanel::OpenConfirmPage(BuildingType type) {
    const BuildingSO* b = BuildingsTable::instance ? BuildingsTable::BuildingByType(type) : nullptr;
    if (!b) return;
    // The page shows the price at this moment, and StartBuyingBuilding asks NextBuildingPrice
    // again. Both agree as long as currentBuildingPrice has not moved in between.
    ShowConfirm(b->offerSprite, b->offerHeader, b->offerText, NextBuildingPrice(),
                [this, type] { StartBuyingBuilding(type); });
}

// The purchase sets the unlock flag, so the cards are refreshed after it; the other way round the
// bought card would stay enabled.
void BuildingShopPanel::BuyCropButton(CropsType type) {
    if (InventoryManager::instance) InventoryManager::instance->BuyFoodMarket(type, cropPrice);
    UpdateButtonsInteractable();
    if (ConfirmPage) ConfirmPage->shown = false;
}

void BuildingShopPanel::BuyToolButton(ToolType type) {
    if (InventoryManager::instance) InventoryManager::instance->BuyFoodMarket(type, toolPrice);
    UpdateButtonsInteractable();
    if (ConfirmPage) ConfirmPage->shown = false;
}

void BuildingShopPanel::StartBuyingBuilding(BuildingType type) {
    PlayerController* player = PlayerController::instance;
    if (!player) return;
    // Building mode has to be on before InitializeBuilding receives the type and price. A player
    // who is already building is not switched again.
    if (!player->isBuilding) player->StartStopBuilding();
    // The price is passed along but currentBuildingPrice stays put, so a building that is not
    // placed leaves the next price unchanged.
    player->InitializeBuilding(type, NextBuildingPrice());
    if (ConfirmPage) ConfirmPage->shown = false;
    Close();
}

void BuildingShopPanel::BuyBuildingButton(BuildingType type) {
    // The price must be read before the index moves. At index 1 this pays 120 and the next
    // building then asks 180; with the lines swapped this one would cost 180.
    if (InventoryManager::instance) InventoryManager::instance->BuyFoodMarket(type, NextBuildingPrice());
    currentBuildingPrice += 1;
    UpdateButtonsInteractable();
    if (ConfirmPage) ConfirmPage->shown = false;
    if (BuildingPanelButton) BuildingPanelButton->shown = true;
}

bool BuildingShopPanel::Usable() const {
    return UIScript::instance && UIScript::instance->BuildingsShopShown() && !UIScript::instance->hud.buildingMode;
}

bool BuildingShopPanel::Open() {
    if (!panel || !Usable()) return false;
    UpdateCropsCollected();
    // The flags may have changed while the market was closed, so the cards are brought up to date
    // before the panel is shown.
    UpdateButtonsInteractable();
    if (ConfirmPage) ConfirmPage->shown = false;
    panel->shown = true;
    return true;
}

void BuildingShopPanel::Close() {
    // The page is hidden along with the panel because ConfirmShown looks at the page's own flag;
    // left set, PressConfirm could still buy in a closed market, and the page would be up again
    // with the panel.
    if (ConfirmPage) ConfirmPage->shown = false;
    if (panel) panel->shown = false;
}

// Goes through the card's real button, so a disabled or missing card fails here as it would for
// the player. The IsOpen test is needed because a hidden panel does not change the state of the
// buttons in it.
template <class Key>
bool BuildingShopPanel::Press(const std::map<Key, FoodMarketOffer>& offers, Key key) {
    auto it = offers.find(key);
    if (!IsOpen() || it == offers.end() || !it->second.button) return false;
    return it->second.button->Click();
}

bool BuildingShopPanel::PressOffer(CropsType type) { return Press(cropButtonsD, type); }
bool BuildingShopPanel::PressOffer(ToolType type) { return Press(toolButtonsD, type); }
bool BuildingShopPanel::PressOffer(BuildingType type) { return Press(buildingButtonsD, type); }

// ConfirmShown also guards the pointer: BuildWidgets sets ConfirmPage and ConfirmButton together,
// so a shown page implies a button.
bool BuildingShopPanel::PressConfirm() { return ConfirmShown() && ConfirmButton->Click(); }

}  // namespace sotka
