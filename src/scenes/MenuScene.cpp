#include "scenes/MenuScene.h"

#include <vector>

#include "catalogue/CatalogueData.h"
#include "catalogue/CatalogueTables.h"
#include "platform/Widgets.h"
#include "scenes/PlayScene.h"
#include "ui/Encyclopedia.h"
#include "ui/MainMenuButtons.h"

namespace sotka {

namespace {

// Static bodies of the scene's physics: the world outlives scenes, so they
// leave it with the scene.
class StaticBodies final : public Component {
public:
    StaticBodies() { receivesFrames_ = false; }
    void OnDestroy() override {
        for (BodyId id : ids) engine().physics().DestroyBody(id);
        ids.clear();
    }
    std::vector<BodyId> ids;
};

// The static ground and walls the vegetables land on, from interface
// pixels (y down) to the world's metres (y up).
void BuildGround(SceneObject& holder, const MenuSceneData& data) {
    Engine& engine = holder.engine();
    auto& bodies = holder.AddComponent<StaticBodies>();
    const float ppm = data.veg.pixelsPerMeter;
    const float width = (data.wallRightX - data.wallLeftX) / ppm;
    const float midX = (data.wallLeftX + data.wallRightX) / 2 / ppm;
    const float thick = 0.5f;
    IPhysicsWorld& world = engine.physics();
    bodies.ids.push_back(world.CreateStaticBox({midX, -data.floorY / ppm - thick}, {width / 2 + thick, thick}));
    // The walls reach well above the window, where the vegetables appear.
    const float wallTop = 10.0f, wallBottom = -data.floorY / ppm;
    const float wallMid = (wallTop + wallBottom) / 2, wallHalf = (wallTop - wallBottom) / 2;
    bodies.ids.push_back(world.CreateStaticBox({data.wallLeftX / ppm - thick, wallMid}, {thick, wallHalf}));
    bodies.ids.push_back(world.CreateStaticBox({data.wallRightX / ppm + thick, wallMid}, {thick, wallHalf}));
}

}  // namespace

void BuildMenuScene(Engine& engine, Scene& scene, const MenuSceneData& data, const std::filesystem::path& root) {
    // The crop and event tables the rain and the encyclopedia read.
    PlaySceneData catalogue;
    catalogue.cropsFile = data.cropsFile;
    catalogue.toolsFile = data.toolsFile;
    catalogue.weatherFile = data.weatherFile;
    LoadCatalogue(scene.CreateObject("Catalogue"), catalogue, root);

    BuildRunServices(engine, scene, data.audioFile, root);

    SceneObject& menuObject = scene.CreateObject("MainMenu");
    auto& canvas = menuObject.AddComponent<Canvas>();
    canvas.sortingOrder = 10;
    Widget& ui = canvas.root;

    // The rain's layer first, so the menu is drawn over the vegetables.
    auto& vegPanel = ui.Add<Panel>("VegPanel");
    vegPanel.shown = false;
    auto& vegsWidget = vegPanel.Add<Panel>("VegsHolder");

    // The logo on a plate of its own, readable over the falling vegetables.
    auto& logoPlate = ui.Add<Panel>("Logo");
    logoPlate.style = Panel::Style::Plate;
    logoPlate.anchor = Anchor::Top;
    logoPlate.position = {0, 20};
    logoPlate.padding = 10;
    auto& logo = logoPlate.Add<Toggle>("LogoToggle");
    logo.label = data.logoLabel;
    logo.hint = data.logoHint;

    auto& column = ui.Add<Panel>("MenuButtons");
    column.style = Panel::Style::Sheet;
    column.anchor = Anchor::Center;
    column.position = {0, 40};
    column.size = {380, 0};
    column.flow = Flow::Column;
    column.gap = 10;
    column.padding = 20;
    if (!data.title.empty()) {
        auto& title = column.Add<Text>("Title");
        title.anchor = Anchor::Top;
        title.text = data.title;
        title.fontSize = 30;
        title.align = Text::Align::Center;
    }

    auto& online = ui.Add<Panel>("OnlinePanel");
    online.style = Panel::Style::Sheet;
    online.anchor = Anchor::Center;
    online.size = {640, 0};
    online.flow = Flow::Column;
    online.gap = 14;
    online.padding = 24;
    online.shown = false;
    auto& onlineTitle = online.Add<Text>("Title");
    onlineTitle.text = data.onlineTitle;
    onlineTitle.fontSize = 26;
    auto& onlineText = online.Add<Text>("Text");
    onlineText.text = data.onlineText;
    onlineText.size = {592, 0};
    auto& onlineClose = online.Add<Button>("Close");
    onlineClose.label = data.onlineClose;
    onlineClose.anchor = Anchor::Right;
    onlineClose.size = {160, 40};
    onlineClose.AddListener([&online] { online.shown = false; });

    SceneObject& croponomObject = menuObject.CreateChild("Croponom");
    EncyclopediaSetup setup;
    setup.parent = &ui;
    setup.cropsTable = CropsTable::instance;
    setup.weatherTable = WeatherTable::instance;
    setup.toolsTable = ToolsTable::instance;
    setup.texts = LoadEncyclopediaTexts(root / data.encyclopediaFile, engine.log());
    auto& encyclopedia = croponomObject.AddComponent<Encyclopedia>(setup);

    auto& menu = menuObject.AddComponent<MainMenuButtons>();
    menu.CroponomButton = &encyclopedia;
    menu.LogoToggle = &logo;
    menu.Lcorner = data.Lcorner;
    menu.Rcorner = data.Rcorner;
    menu.VegsHolder = &menuObject.CreateChild("VegsHolder");
    menu.VegsHolderWidget = &vegsWidget;
    menu.vegTemplate = data.veg;
    menu.VegPanel = &vegPanel;
    menu.OnlinePanel = &online;
    menu.impulseMultiplier = data.impulseMultiplier;
    menu.secondsWait = data.secondsWait;
    menu.cropMax = data.cropMax;
    menu.defaultChatLink = data.chatLink;
    menu.hideDiscordButton = data.hideDiscordButton;
    menu.hideExitButton = data.hideExitButton;
    logo.onValueChanged.push_back([&menu](bool) { menu.ToggledCropRain(); });

    MainMenuButtons* m = &menu;
    for (const MenuButtonData& b : data.buttons) {
        auto& button = column.Add<Button>(b.name);
        button.label = b.label;
        button.hint = b.hint;
        button.size = {0, 46};
        if (b.danger) button.style = Button::Style::Danger;
        const int sceneIndex = b.scene;
        if (b.action == "scene" || b.action == "fakeGame") {
            button.AddListener([m, sceneIndex] { m->LoadScene(sceneIndex); });
            if (b.action == "fakeGame") menu.FakeGameButton = &button;
        } else if (b.action == "online") {
            button.AddListener([m] { m->OpenOnlinePanel(); });
        } else if (b.action == "settings") {
            button.AddListener([m] { m->OpenSettings(); });
        } else if (b.action == "encyclopedia") {
            button.AddListener([m] { m->OpenEncyclopedia(); });
        } else if (b.action == "chat") {
            button.AddListener([m] { m->Discord(); });
            menu.DiscordButton = &button;
        } else if (b.action == "quit") {
            button.AddListener([m] { m->Quit(); });
            menu.ExitButton = &button;
        }
    }

    BuildGround(menuObject.CreateChild("Ground"), data);
}

void RegisterMenuScene(Engine& engine, std::filesystem::path root) {
    engine.RegisterScene(kMenuSceneIndex, "MainMenu", [root](Engine& eng, Scene& scene) {
        auto data = LoadMenuSceneData(root / kMenuSceneFile, eng.log());
        BuildMenuScene(eng, scene, data.value_or(MenuSceneData{}), root);
    });
}

}  // namespace sotka
