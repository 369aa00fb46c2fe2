#pragma once
// The food market: the shop paid in harvested crops (the inventory's
// AllCropsCollected) instead of coins. It sells the field buildings (each one
// bought makes the next dearer, and a building is paid only when it stands on
// the field), the crops the seed shop does not sell and the buff tools the
// tool shop does not sell; an unlocked crop or tool joins the next draws of
// those shops and brings one pack or one supply at once. Every purchase goes
// through a confirmation page. Outside training only.
//
// Widgets: everything is built under the panel given to the constructor (a
// centred sheet of the HUD's canvas) or under a closed panel of its own when
// none is given. `BuildingPanelButton` is the HUD's button into building
// mode; the authoring hands it over and this shop only shows it once a
// building has been bought. Buttons left in a panel that outlives the shop do
// nothing when pressed.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/Enums.h"
#include "platform/Widgets.h"
#include "ui/SoundStarter.h"

namespace sotka {

// One offer card, a copy of the shop's template; any part it lacks is null.
struct FoodMarketOffer {
    Widget* root = nullptr;
    Image* image = nullptr;
    Text* name = nullptr;
    Button* button = nullptr;
};

class BuildingShopPanel final : public SoundStarter {
public:
    static inline BuildingShopPanel* instance = nullptr;

    // `shopPanel` must outlive the shop, or be null for a panel of its own.
    explicit BuildingShopPanel(Widget* shopPanel = nullptr);

    void Awake() override;
    void OnDestroy() override;
    void Update(float) override;

    // Scene data: the k-th building bought (from 0) costs
    // buildingPriceProgression[k] harvested crops; every entry above 0, one
    // per building on sale at least.
    std::vector<std::int32_t> buildingPriceProgression{60, 120, 180, 250, 320};
    std::int32_t cropPrice = 100;
    std::int32_t toolPrice = 80;
    // The element copied for each offer: "image", "name" and "button" inside.
    Panel offerTemplate{"FoodMarketOffer"};

    Widget* panel = nullptr;
    Text* cropsCollectedText = nullptr;
    Button* BuildingPanelButton = nullptr;
    Grid* BuildingsGrid = nullptr;
    Grid* CropsGrid = nullptr;
    Grid* ToolsGrid = nullptr;
    Widget* ConfirmPage = nullptr;
    Button* ConfirmButton = nullptr;
    Text* nameText = nullptr;
    Text* explanationText = nullptr;
    Text* costText = nullptr;
    Image* confirmImage = nullptr;
    // The offers by what they sell, in catalogue order.
    std::map<BuildingType, FoodMarketOffer> buildingButtonsD;
    std::map<CropsType, FoodMarketOffer> cropButtonsD;
    std::map<ToolType, FoodMarketOffer> toolButtonsD;
    // Buildings bought so far: the index into buildingPriceProgression.
    std::int32_t currentBuildingPrice = 0;

    // A new game: no building bought yet.
    void Initialize();
    // A saved game with `buildingPrice` buildings bought.
    void InitializeWithData(std::int32_t buildingPrice);
    std::int32_t GetBuildingPrice() const { return currentBuildingPrice; }
    // What the next building costs. A price index past the progression (a
    // damaged save) asks the last price rather than reading past the end.
    std::int32_t NextBuildingPrice() const;
    void GenerateButtons();
    // An offer is usable exactly while its unlock flag is not set.
    void UpdateButtonsInteractable();
    void UpdateCropsCollected();

    void OpenConfirmPage(CropsType type);
    void OpenConfirmPage(ToolType type);
    void OpenConfirmPage(BuildingType type);
    void BuyCropButton(CropsType type);
    void BuyToolButton(ToolType type);
    // Into building mode carrying the building; nothing is paid yet.
    void StartBuyingBuilding(BuildingType type);
    // Building mode's call once a bought building stands on the field.
    void BuyBuildingButton(BuildingType type);

    // The market opens only while its HUD button is shown.
    bool Usable() const;
    bool Open();
    void Close();
    bool IsOpen() const { return panel && panel->shown; }
    bool ConfirmShown() const { return ConfirmPage && ConfirmPage->shown; }

    // For the scenario runner and tests: press an offer, then the confirm
    // button, as the player would; false when either did not react.
    bool PressOffer(CropsType type);
    bool PressOffer(ToolType type);
    bool PressOffer(BuildingType type);
    bool PressConfirm();

private:
    void BuildWidgets();
    void RemoveOffers();
    FoodMarketOffer AddOffer(Grid& grid, const std::string& name, const std::string& header, const Sprite& picture,
                             std::function<void()> open);
    void ShowConfirm(const Sprite& picture, const std::string& header, const std::string& text, std::int32_t price,
                     std::function<void()> confirm);
    template <class Key>
    bool Press(const std::map<Key, FoodMarketOffer>& offers, Key key);

    std::shared_ptr<BuildingShopPanel*> lifeline_ = std::make_shared<BuildingShopPanel*>(this);
    std::unique_ptr<Panel> ownPanel_;
};

}  // namespace sotka
