/*
 * Builds the main menu from its data: the catalogue tables, the run services, a canvas with logo,
 * buttons and account panel, and the physics bodies the vegetables land on. RegisterMenuScene
 * hands the engine a builder that reads the data file anew whenever the scene is built. The order
 * of steps matters, since the encyclopedia takes its table pointers after the catalogue is loaded
 * and widgets added later are drawn on top. The button listeners hold raw pointers to components
 * on the menu's object, whose canvas also holds the buttons.
 */
#include "scenes/MenuScene.h"

#include <vector>

#include "catalogue/CatalogueData.h"
#include "catalogue/CatalogueTables.h"
#include "online/JoinGamePanel.h"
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
    // There is nothing to do per frame; the component exists for its OnDestroy.
    StaticBodies() { receivesFrames_ = false; }
    void OnDestroy() override {
        for (BodyId id : ids) engine().physics().DestroyBody(id);
        ids.clear();
    }
    // Filled by BuildGround. A body created there but not listed here would stay in the physics
    // world after the menu is gone.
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
    // A box is given by its centre and half extents, so lowering the centre by thick puts the top
    // face on the floor line. With floorY 600 and 100 pixels per metre the top is at -6 and the
    // centre at -6.5. The extra thick in the half width carries the floor under the walls and
    // leaves no gap in the corners.
    bodies.ids.push_back(world.CreateStaticBox({midX, -data.floorY / ppm - thick}, {width / 2 + thick, thick}));
    // The walls reach well above the window, where the vegetables appear.
    const float wallTop = 10.0f, wallBottom = -data.floorY / ppm;
    // With the floor at -6 the centre is (10 - 6) / 2 = 2 and the half height (10 + 6) / 2 = 8, so
    // the walls run from -6 up to 10.
    const float wallMid = (wallTop + wallBottom) / 2, wallHalf = (wallTop - wallBottom) / 2;
    // Shifted outwards by thick, so that the inner face, not the middle of the wall, lies on
    // wallLeftX; the right wall mirrors this.
    bodies.ids.push_back(world.CreateStaticBox({data.wallLeftX / ppm - thick, wallMid}, {thick, wallHalf}));
    bodies.ids.push_back(world.CreateStaticBox({data.wallRightX / ppm + thick, wallMid}, {thick, wallHalf}));
}

// Texts and hover hints of the account panel by widget name, from data.
void ApplyTexts(Widget& root, const std::filesystem::path& file, ILog& log) {
    DataReport rep(log, file.string());
    const nlohmann::json doc = ReadJsonFile(file, rep);
    // Without a readable object the controls keep the texts they were built with.
    if (!doc.is_object()) return;
    // Hands each text of one section to `set` together with the widget of that name. A section
    // that is absent or no object is passed over silently; an unknown name or a value that is no
    // text is reported, and the remaining entries still apply.
    auto each = [&](const char* section, auto&& set) {
        const auto it = doc.find(section);
        if (it == doc.end() || !it->is_object()) return;
        for (auto item = it->begin(); item != it->end(); ++item) {
            const std::string name = item.key();
            const nlohmann::json& value = item.value();
            Widget* w = root.Find(name);
            if (!w || !value.is_string()) {
                rep.Problem(std::string(section) + "." + name, w ? "expected a text" : "no such control");
                continue;
            }
            set(*w, value.get<std::string>());
        }
    };
    each("texts", [](Widget& w, const std::string& text) {
        // kind() decides the cast, so each static_cast matches the real type. For an input the
        // text becomes the placeholder, not its content. Other kinds are left as they are, without
        // a report.
        switch (w.kind()) {
            case Widget::Kind::Button:
                static_cast<Button&>(w).label = text;
                break;
            case Widget::Kind::TextInput:
                static_cast<TextInput&>(w).placeholder = text;
                break;
            case Widget::Kind::Text:
                static_cast<Text&>(w).text = text;
                break;
            default:
                break;
        }
    });
    each("hints", [](Widget& w, const std::string& text) { w.hint = text; });
}

// Creates the controls first, then fills in their texts, then connects the buttons. The widget
// names double as keys for joingame.json, so renaming a control here without its entry there
// leaves it without its text.
JoinGamePanel& BuildJoinGamePanel(SceneObject& holder, Widget& ui, const std::filesystem::path& root) {
    auto& panel = ui.Add<Panel>("OnlinePanel");
    panel.style = Panel::Style::Sheet;
    panel.anchor = Anchor::Center;
    panel.size = {760, 0};
    panel.flow = Flow::Column;
    panel.gap = 10;
    panel.padding = 20;
    panel.shown = false;
    auto& title = panel.Add<Text>("Title");
    title.fontSize = 26;

    auto input = [](Widget& parent, const char* name, bool masked) -> TextInput& {
        auto& in = parent.Add<TextInput>(name);
        in.masked = masked;
        in.size = {0, 38};
        in.characterLimit = 200;
        return in;
    };
    auto button = [](Widget& parent, const char* name, float width = 0) -> Button& {
        auto& b = parent.Add<Button>(name);
        b.size = {width, 40};
        return b;
    };
    auto column = [](Widget& parent, const char* name, Panel::Style style) -> Panel& {
        auto& p = parent.Add<Panel>(name);
        p.style = style;
        p.flow = Flow::Column;
        p.gap = 8;
        // A Clear column has no padding, so the Inset columns nested in AccountPanel still get
        // their full width of 720.
        p.padding = style == Panel::Style::Clear ? 0 : 12;
        // 720 is the sheet's width of 760 less its padding of 20 on either side.
        p.size = {720, 0};
        return p;
    };
    auto row = [](Widget& parent, const char* name) -> Panel& {
        auto& p = parent.Add<Panel>(name);
        p.flow = Flow::Row;
        p.gap = 10;
        return p;
    };

    // Added before the sections are built, so that each control can be stored in the component as
    // soon as it is made.
    auto& c = holder.AddComponent<JoinGamePanel>();
    c.Root = &panel;

    Panel& reg = column(panel, "RegisterPanel", Panel::Style::Inset);
    reg.Add<Text>("RegisterTitle").fontSize = 20;
    c.NameInput = &input(reg, "NameInput", false);
    c.EmailInput = &input(reg, "EmailInput", false);
    c.PasswordInput = &input(reg, "PasswordInput", true);
    c.ConfirmPasswordInput = &input(reg, "ConfirmPasswordInput", true);
    c.RegisterButton = &button(reg, "RegisterButton");
    c.RegisterPanel = &reg;

    Panel& account = column(panel, "AccountPanel", Panel::Style::Clear);
    c.AccountPanel = &account;
    auto& names = row(account, "AccountLine");
    c.PlayerNameText = &names.Add<Text>("PlayerNameText");
    c.PlayerNameText->fontSize = 20;
    c.PlayerNameText->size = {460, 0};
    c.FarmIdText = &names.Add<Text>("FarmIdText");
    c.FarmIdText->text = "Farm id: ###";

    Panel& confirm = column(account, "ConfirmPanel", Panel::Style::Inset);
    auto& confirmRow = row(confirm, "ConfirmRow");
    c.ConfirmInput = &input(confirmRow, "ConfirmInput", false);
    c.ConfirmInput->size = {440, 38};
    Button& confirmButton = button(confirmRow, "ConfirmButton", 220);
    c.ConfirmPanel = &confirm;
    confirm.shown = false;

    auto& farmRow = row(account, "FarmButtons");
    c.MyFarmButton = &button(farmRow, "MyFarmButton", 220);
    c.CreateFarmButton = &button(farmRow, "CreateFarmButton", 220);
    c.DeleteFarmButton = &button(farmRow, "DeleteFarmButton", 220);
    c.DeleteFarmButton->style = Button::Style::Danger;
    c.DeleteFarmButton->interactable = false;

    Panel& create = column(account, "CreatePanel", Panel::Style::Inset);
    auto& createRow = row(create, "CreateRow");
    c.FarmPasswordInput = &input(createRow, "FarmPasswordInput", true);
    c.FarmPasswordInput->size = {440, 38};
    Button& createButton = button(createRow, "CreateButton", 220);
    c.CreatePanel = &create;
    create.shown = false;

    Panel& join = column(account, "JoinPanel", Panel::Style::Inset);
    join.Add<Text>("JoinTitle").fontSize = 20;
    auto& joinRow = row(join, "JoinRow");
    c.ConnectIdInput = &input(joinRow, "ConnectIdInput", false);
    c.ConnectIdInput->size = {160, 38};
    c.ConnectIdInput->characterLimit = 10;
    c.ConnectPasswordInput = &input(joinRow, "ConnectPasswordInput", true);
    // The row takes 160 + 300 + 200 and two gaps of 10, or 680, which fits the 696 left inside the
    // section's padding of 12 a side.
    c.ConnectPasswordInput->size = {300, 38};
    Button& joinButton = button(joinRow, "JoinButton", 200);

    auto& bottom = row(panel, "BottomRow");
    Button& deletePlayer = button(bottom, "DeletePlayerButton", 220);
    deletePlayer.style = Button::Style::Danger;
    Button& close = button(bottom, "CloseButton", 160);

    c.StatusText = &panel.Add<Text>("StatusText");
    c.StatusText->size = {720, 0};
    c.StatusText->fontSize = 16;

    // Has to follow the last control: Find sees only what has been added, and a text for a later
    // one would be reported as having no such control.
    ApplyTexts(panel, root / "joingame.json", holder.engine().log());

    // The listeners copy this pointer, so the component must live as long as the buttons can be
    // pressed.
    JoinGamePanel* p = &c;
    c.RegisterButton->AddListener([p] { p->Register(); });
    confirmButton.AddListener([p] { p->Confirm(); });
    c.MyFarmButton->AddListener([p] { p->MyFarm(); });
    c.CreateFarmButton->AddListener([p] { p->OpenCreatePanel(); });
    c.DeleteFarmButton->AddListener([p] { p->DeleteFarm(); });
    createButton.AddListener([p] { p->CreateFarm(); });
    joinButton.AddListener([p] { p->Connect(); });
    deletePlayer.AddListener([p] { p->DeletePlayer(); });
    close.AddListener([p] { p->ClosePanel(); });
    // The panel is opened by the menu, which fetches the account then.
    account.shown = false;
    return c;
}

}  // namespace

void BuildMenuScene(Engine& engine, Scene& scene, const MenuSceneData& data, const std::filesystem::path& root) {
    // The crop and event tables the rain and the encyclopedia read.
    PlaySceneData catalogue;
    // Only the catalogue files are filled in; the other fields of PlaySceneData keep their
    // defaults.
    catalogue.cropsFile = data.cropsFile;
    catalogue.toolsFile = data.toolsFile;
    catalogue.weatherFile = data.weatherFile;
    // Must come before the encyclopedia's setup, which copies the table instances as they are at
    // that moment.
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
    // An empty title adds no widget at all, so the column does not hold a blank line and its gap.
    if (!data.title.empty()) {
        auto& title = column.Add<Text>("Title");
        title.anchor = Anchor::Top;
        title.text = data.title;
        title.fontSize = 30;
        title.align = Text::Align::Center;
    }

    // Added after the button column, which is centred too, so the open account panel is drawn over
    // the buttons.
    JoinGamePanel& join = BuildJoinGamePanel(menuObject, ui, root);
    Panel& online = *join.Root;

    SceneObject& croponomObject = menuObject.CreateChild("Croponom");
    EncyclopediaSetup setup;
    // The encyclopedia sits on a child object but gets the menu's canvas as its parent widget.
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
    // The scene object and the widget share a name but are separate things: the object hangs under
    // the menu's object, the widget in the rain's layer.
    menu.VegsHolder = &menuObject.CreateChild("VegsHolder");
    menu.VegsHolderWidget = &vegsWidget;
    // BuildGround takes its pixelsPerMeter from this same record, so the vegetables and the ground
    // agree on the scale.
    menu.vegTemplate = data.veg;
    menu.VegPanel = &vegPanel;
    menu.OnlinePanel = &online;
    JoinGamePanel* joinPanel = &join;
    menu.onOnlineOpened = [joinPanel] { joinPanel->PanelOpened(); };
    menu.impulseMultiplier = data.impulseMultiplier;
    menu.secondsWait = data.secondsWait;
    menu.cropMax = data.cropMax;
    menu.defaultChatLink = data.chatLink;
    menu.hideDiscordButton = data.hideDiscordButton;
    menu.hideExitButton = data.hideExitButton;
    // Capturing the reference binds the component itself, not the local name, so the listener
    // stays valid after this function returns. The toggle's new value is not passed on.
    logo.onValueChanged.push_back([&menu](bool) { menu.ToggledCropRain(); });

    MainMenuButtons* m = &menu;
    // The buttons stand in the column in the order of the data. An action that matches none of the
    // names below still gives a visible button, but one without a listener.
    for (const MenuButtonData& b : data.buttons) {
        auto& button = column.Add<Button>(b.name);
        button.label = b.label;
        button.hint = b.hint;
        button.size = {0, 46};
        if (b.danger) button.style = Button::Style::Danger;
        // Copied out of the data, which may be gone by the time the button is pressed.
        const int sceneIndex = b.scene;
        if (b.action == "scene" || b.action == "fakeGame") {
            button.AddListener([m, sceneIndex] { m->LoadScene(sceneIndex); });
            // A fakeGame button loads its scene like any other and is also made known to the menu,
            // as the chat and quit buttons are. If the data holds several of one such action, the
            // menu keeps the last.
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
    // The builder keeps its own copy of root, because it runs long after this function's argument
    // has gone.
    engine.RegisterScene(kMenuSceneIndex, "MainMenu", [root](Engine& eng, Scene& scene) {
        auto data = LoadMenuSceneData(root / kMenuSceneFile, eng.log());
        // If loading yields nothing, the scene is still built, from the defaults of MenuSceneData.
        BuildMenuScene(eng, scene, data.value_or(MenuSceneData{}), root);
    });
}

}  // namespace sotka
