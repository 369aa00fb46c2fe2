/*
 * Assembles a play scene from its data: catalogue, game mode, grid and field, run-long services,
 * HUD with shops, managers and, by mode, the training or the online farm. RegisterGameScenes gives
 * the engine a builder per scene, which loads the data file and goes on to BuildPlayScene, or to
 * BuildRefusedScene if that fails. Parts find each other through plain pointers and static
 * instances, so creation order matters: the catalogue comes first, HudView precedes the market
 * that takes its button, and SaveLoadManager precedes the online farm that hooks into it.
 */
#include "scenes/PlayScene.h"

#include <map>
#include <string>

#include "calendar/TimeManager.h"
#include "calendar/TimePanel.h"
#include "catalogue/CatalogueData.h"
#include "catalogue/CatalogueTables.h"
#include "catalogue/TilesTable.h"
#include "economy/BuildingShopPanel.h"
#include "economy/InventoryManager.h"
#include "economy/SeedShopScript.h"
#include "economy/ToolShopPanel.h"
#include "field/PointerMarker.h"
#include "field/SmartTilemap.h"
#include "field/ToolsAnimTilemap.h"
#include "modes/EndTrainingPanel.h"
#include "modes/GameModeManager.h"
#include "modes/TrainingData.h"
#include "modes/TrainingManager.h"
#include "online/DBManager.h"
#include "online/OnlineFarm.h"
#include "persistence/SaveLoadManager.h"
#include "persistence/SettingsManager.h"
#include "persistence/SettingsPanel.h"
#include "platform/Widgets.h"
#include "player/BuildingModeView.h"
#include "player/ClickableObject.h"
#include "player/PlayerController.h"
#include "scenes/MenuScene.h"
#include "services/GPSManager.h"
#include "services/ServicesSettings.h"
#include "ui/AudioManager.h"
#include "ui/DebugManager.h"
#include "ui/Encyclopedia.h"
#include "ui/HudView.h"
#include "ui/UIScript.h"

namespace sotka {

// Adds the five tables to `holder` and fills each from its own file. Reading goes on after a
// failure, so one run logs the problems of all the files, and the verdict is given at the end.
// Empty buildings or weather do not refuse the scene, but an unreadable file of either does.
bool LoadCatalogue(SceneObject& holder, const PlaySceneData& data, const std::filesystem::path& root) {
    ILog& log = holder.engine().log();
    bool complete = true;
    // Reads one file and passes the document to `use`, which fills a table. A null document counts
    // as a failed read: the table stays as constructed and `complete` drops to false for good,
    // since nothing sets it back.
    auto read = [&](const std::string& file, auto&& use) {
        DataReport rep(log, file);
        const nlohmann::json doc = ReadJsonFile(root / file, rep);
        if (doc.is_null())
            complete = false;
        else
            use(doc, rep);
    };
    auto& crops = holder.AddComponent<CropsTable>();
    read(data.cropsFile, [&](auto& doc, auto& rep) { crops.Crops = ReadCrops(doc, rep); });
    auto& tools = holder.AddComponent<ToolsTable>();
    read(data.toolsFile, [&](auto& doc, auto& rep) { tools.ToolsSO = ReadTools(doc, rep); });
    auto& buildings = holder.AddComponent<BuildingsTable>();
    read(data.buildingsFile, [&](auto& doc, auto& rep) { buildings.Buildings = ReadBuildings(doc, rep); });
    auto& weather = holder.AddComponent<WeatherTable>();
    read(data.weatherFile, [&](auto& doc, auto& rep) { weather.WeathersSO = ReadWeathers(doc, rep); });
    auto& tiles = holder.AddComponent<TilesTable>();
    read(data.tilesFile, [&](auto& doc, auto& rep) { ReadTileGroups(doc, tiles, rep); });
    // A save restored or made without crops, tools or tiles would be written
    // back with empty lists, wiping the player's seeds and tools.
    return complete && !crops.Crops.empty() && !tools.ToolsSO.empty() && !tiles.groups.empty();
}

// Makes a scene of one canvas and one text. The folder appears both in the log and on screen,
// while `missing`, which names the part that failed, goes to the log line alone.
void BuildRefusedScene(Engine& engine, Scene& scene, const std::filesystem::path& root, const std::string& missing) {
    const std::string folder = root.string();
    engine.log().Error("The game's design data is missing or unreadable in " + folder + " (" + missing +
                       "); the play scene does not start and nothing is saved");
    SceneObject& object = scene.CreateObject("NoGameData");
    auto& canvas = object.AddComponent<Canvas>();
    Text& text = canvas.root.Add<Text>("NoGameDataText");
    text.text = "Не найдены данные игры в папке " + folder +
                ".\nИгра не может начаться: переустановите её. Ваши сохранения не тронуты.";
    text.position = {40, 40};
}

void AddGameServices(Engine& engine, Scene& scene, const std::filesystem::path& root) {
    // Tested before anything is created, so a later scene gets no second canvas and does not read
    // services.json again for it.
    if (GPSManager::instance) return;
    SceneObject& object = scene.CreateObject("GPSManager");
    // The leaderboard screen stands over every other canvas.
    auto& canvas = object.AddComponent<Canvas>();
    canvas.sortingOrder = 30;
    object.AddComponent<GPSManager>(LoadServicesSettings(root / "services.json", engine.log()), nullptr, &canvas.root);
}

// A non-empty override wins and services.json is then not read at all; otherwise the address is
// whatever LoadServicesSettings gives.
std::string FarmServiceAddress(const std::filesystem::path& root, ILog& log) {
    if (!farmServiceOverride.empty()) return farmServiceOverride;
    return LoadServicesSettings(root / "services.json", log).farmServiceAddress;
}

// Builds the online farm's canvas, then hands its texts and input to the OnlineFarm component by
// pointer. Call it after SaveLoadManager has been added: the upload hook at the end is set on the
// existing instance and is silently left out if there is none.
void BuildOnlineFarm(Scene& scene) {
    SceneObject& object = scene.CreateObject("OnlineFarm");
    auto& canvas = object.AddComponent<Canvas>();
    // The canvases built here share one scale of sorting orders: HUD 10, this one 12, training 15,
    // settings 20, leaderboard 30. A new canvas has to pick its number among these.
    canvas.sortingOrder = 12;
    Widget& ui = canvas.root;

    // The farm's number, the sync line and the way back, at the top right
    // above the HUD's side buttons.
    auto& plate = ui.Add<Panel>("OnlinePlate");
    plate.style = Panel::Style::Plate;
    plate.anchor = Anchor::TopRight;
    plate.position = {-12, 8};
    plate.size = {560, 64};
    plate.reservesEdge = true;
    auto& farmId = plate.Add<Text>("FarmIdText");
    farmId.position = {12, 6};
    farmId.fontSize = 20;
    auto& syncLine = plate.Add<Text>("SyncText");
    syncLine.position = {12, 36};
    syncLine.size = {400, 0};
    syncLine.fontSize = 14;
    auto& back = plate.Add<Button>("ToMenuButton");
    back.anchor = Anchor::Right;
    back.position = {-10, 0};
    back.size = {120, 40};
    back.label = "В меню";
    back.hint = "Вернуться в главное меню; ферма остаётся на сервисе";

    // The chat: only its controls exist for now.
    auto& chat = ui.Add<Panel>("ChatPanel");
    chat.style = Panel::Style::Plate;
    chat.anchor = Anchor::BottomLeft;
    chat.position = {12, -8};
    chat.size = {300, 96};
    chat.flow = Flow::Column;
    chat.padding = 8;
    chat.gap = 6;
    auto& chatText = chat.Add<Text>("ChatText");
    // The width is the chat panel's 300 less its padding of 8 on both sides, so 284; change the
    // three numbers together.
    chatText.size = {284, 36};
    chatText.fontSize = 14;
    auto& chatInput = chat.Add<TextInput>("ChatInput");
    chatInput.placeholder = "Сообщение (Esc — стереть)";
    chatInput.characterLimit = 200;

    auto& farm = object.AddComponent<OnlineFarm>();
    farm.FarmIdText = &farmId;
    farm.SyncText = &syncLine;
    farm.ChatText = &chatText;
    farm.ChatInput = &chatInput;
    // The listener copies this pointer. The button's canvas and the farm are components of the
    // same scene object.
    OnlineFarm* f = &farm;
    back.AddListener([f] { f->ToMenu(); });
    // Gives the save manager a way to send its JSON to the farm. The farm is looked up again at
    // each upload, not captured, so the hook does nothing once no OnlineFarm instance exists.
    if (SaveLoadManager::instance)
        SaveLoadManager::instance->onlineUpload = [](const std::string& json) {
            if (OnlineFarm::instance) OnlineFarm::instance->ChangeFarmAndPut(json);
        };
}

// Each service is configured only when the component just made turns out to be the instance. A
// scene loaded later therefore leaves the settings, sounds and callbacks of the first one as they
// are.
void BuildRunServices(Engine& engine, Scene& scene, const std::string& audioFile, const std::filesystem::path& root) {
    // The services that live for the whole run: only the first scene's stay.
    SceneObject& audioObject = scene.CreateObject("AudioManager");
    auto& audio = audioObject.AddComponent<AudioManager>();
    // Comparing addresses tells whether this copy became the instance. If not, the audio file is
    // not even read. If the file gives no data, the manager stays but is left unconfigured.
    if (AudioManager::instance == &audio) {
        if (auto audioData = LoadAudioData(root / audioFile, engine.log())) audio.Configure(engine.audio(), *audioData);
    }
    scene.CreateObject("DebugManager").AddComponent<DebugManager>();
    AddGameServices(engine, scene, root);
    // The farm service's client stays in every scene; only the first is the
    // instance, kept for the run.
    if (!DBManager::instance) {
        // The address is settled here, when the client is made, and is not worked out again in
        // later scenes while this instance lives.
        auto& db = scene.CreateObject("DBManager").AddComponent<DBManager>(FarmServiceAddress(root, engine.log()));
        DBManager* client = &db;
        // The hook is tested when the client runs this callback, not now, so farmServiceHook may
        // still be set after the scene is built. What it returns for the address becomes the
        // client's confirmation hint.
        db.beforeFirstRequest = [client] {
            if (farmServiceHook)
                client->confirmationHint = farmServiceHook(client->baseAddress, client->engine().log());
        };
    }

    // Settings live for the whole run, with their panel on a canvas of their own.
    SceneObject& settingsObject = scene.CreateObject("Settings");
    auto& settingsCanvas = settingsObject.AddComponent<Canvas>();
    settingsCanvas.sortingOrder = 20;
    auto& settings = settingsObject.AddComponent<SettingsManager>();
    // The panel and its callbacks exist only for the instance that stays; a surplus copy gets a
    // bare canvas and nothing that could act on the save.
    if (SettingsManager::instance == &settings) {
        auto& panel = settingsObject.AddComponent<SettingsPanel>(&settingsCanvas.root);
        // These callbacks live with the settings, which outlast the scene, while the save manager
        // is made anew by play scenes. That is why each one looks it up when called and holds no
        // pointer to it.
        panel.onClearAll = [] {
            if (SaveLoadManager::instance) SaveLoadManager::instance->ClearAll();
        };
        panel.onClearSave = [] {
            if (SaveLoadManager::instance) SaveLoadManager::instance->ClearSaveAndReload();
        };
        // Tells the panel whether there is a save manager to act on at this moment; without one,
        // the two clearing callbacks above would do nothing.
        panel.canWipe = [] { return SaveLoadManager::instance != nullptr; };
        // Gives the dates of the backups in the order Backups() lists them. The list is empty in
        // the online mode or without a save manager. A chosen date comes back through
        // onRestoreBackup as the key of the backup.
        panel.listBackups = [] {
            std::vector<std::string> dates;
            // The online game lives on the farm service, not in the file.
            const bool online = GameModeManager::instance && GameModeManager::instance->GameMode == GameMode::Online;
            if (SaveLoadManager::instance && !online)
                for (const SaveBackup& b : SaveLoadManager::instance->Backups()) dates.push_back(b.date);
            return dates;
        };
        panel.onRestoreBackup = [](const std::string& date) {
            if (SaveLoadManager::instance) SaveLoadManager::instance->RestoreBackup(date);
        };
    }
}

namespace {

// The food market (a centred sheet over the field) and the panel of
// building mode.
void AddFoodMarket(SceneObject& hud, Widget& canvasRoot, HudView& hudView, const PlaySceneData& data) {
    ILog& log = hud.engine().log();
    Panel& sheet = canvasRoot.Add<Panel>("BuildingShopPanel");
    sheet.style = Panel::Style::Sheet;
    sheet.anchor = Anchor::Center;
    sheet.size = {1040, 550};
    sheet.shown = false;
    auto& market = hud.CreateChild("BuildingShop").AddComponent<BuildingShopPanel>(&sheet);
    market.buildingPriceProgression.assign(data.buildingPriceProgression.begin(), data.buildingPriceProgression.end());
    market.cropPrice = data.cropPrice;
    market.toolPrice = data.toolPrice;
    // Taken from the finished HUD, so HudView has to be built before this function is called.
    market.BuildingPanelButton = hudView.buildingModeButton;
    // Compares the number of prices with the number of buildings that are not fake, and only
    // warns: the market is built either way. With 3 prices and 6 buildings of which 1 is fake, 5
    // are on sale and the warning appears. The training is left out of the check.
    if (BuildingsTable::instance && data.mode.GameMode != GameMode::Training) {
        std::size_t onSale = 0;
        // The negated flag counts as 1 for a real building and 0 for a fake one.
        for (const BuildingSO& b : BuildingsTable::instance->Buildings) onSale += !b.IsFakeBuilding;
        if (market.buildingPriceProgression.size() < onSale)
            log.Warning(data.name +
                        ": market.buildingPriceProgression: " + std::to_string(market.buildingPriceProgression.size()) +
                        " prices for " + std::to_string(onSale) + " buildings on sale; the last price is asked again");
    }

    hud.AddComponent<BuildingModeView>(&canvasRoot);
}

}  // namespace

// The steps below depend on earlier ones through pointers and instances, so move them with care. A
// failed catalogue ends the build before the save manager is made, which is what keeps a refused
// scene from writing a save.
void BuildPlayScene(Engine& engine, Scene& scene, const PlaySceneData& data, const std::filesystem::path& root) {
    if (!LoadCatalogue(scene.CreateObject("Catalogue"), data, root)) {
        BuildRefusedScene(engine, scene, root, "the catalogue");
        return;
    }

    auto& mode = scene.CreateObject("GameMode").AddComponent<GameModeManager>();
    // Assigns only the GameModeData part of the component, leaving the rest of the manager as its
    // constructor made it.
    static_cast<GameModeData&>(mode) = data.mode;

    // The grid: three layers on one geometry, drawn in this order.
    SceneObject& grid = scene.CreateObject("Grid");
    // Every layer gets the same cell width, so a given cell falls on the same spot in each of
    // them; a layer with another width would drift away from the field. The order argument decides
    // which layer covers which.
    auto makeLayer = [&](const char* name, int order) -> HexTilemap& {
        auto& layer = grid.CreateChild(name).AddComponent<HexTilemap>();
        layer.layer.geometry_.cellWidth = data.cellWidth;
        layer.sortingOrder = order;
        return layer;
    };
    HexTilemap& main = makeLayer("MainTilemap", 0);
    HexTilemap& preview = makeLayer("BuildingTilemap", 1);
    HexTilemap& anim = makeLayer("ToolsAnimTilemap", 2);
    HexTilemap& pointer = makeLayer("PointerTilemap", 3);
    auto& tools = anim.gameObject().AddComponent<ToolsAnimTilemap>();
    tools.AnimationsTilemap = &anim.layer;
    tools.hoeAnimation = data.hoeAnimation;
    tools.watercanAnimation = data.watercanAnimation;
    tools.animationTime = data.animationTime;

    SceneObject& fieldObject = grid.CreateChild("Field");
    auto& field = fieldObject.AddComponent<SmartTilemap>();
    field.MainTilemap = &main.layer;
    field.BuildingTilemap = &preview.layer;
    field.toolsAnimTilemap = &tools;
    field.TilesHolder = &fieldObject.CreateChild("TilesHolder");
    field.animtime = data.animtime;
    // Runs after the field has found the pointer's cell for this frame.
    auto& marker = fieldObject.AddComponent<PointerMarker>();
    marker.layer = &pointer.layer;
    marker.field = &field;

    // The whole field in view: 25 cells across, 25 rows up.
    engine.mainCamera.centre = {0, 0};
    // One cell width more than the 25 across leaves slack at the sides. The height below likewise
    // takes 25 row spacings plus a full cell, one spacing more than 25 rows need. The smaller
    // ratio wins, so both directions fit: with a cell width of 1, a screen 1300 wide allows 1300 /
    // 26 = 50 pixels per unit, but if the height allows only 35, 35 is used.
    const float fieldWidth = 26.0f * data.cellWidth;
    const float fieldHeight = 25.0f * main.layer.geometry().RowSpacing() + main.layer.geometry().CellHeight();
    engine.mainCamera.pixelsPerUnit =
        std::min(engine.mainCamera.screenSize.x / fieldWidth, engine.mainCamera.screenSize.y / fieldHeight);

    BuildRunServices(engine, scene, data.audioFile, root);

    // The heads-up display and its shops.
    SceneObject& hud = scene.CreateObject("HUD");
    auto& canvas = hud.AddComponent<Canvas>();
    canvas.sortingOrder = 10;
    hud.AddComponent<UIScript>();
    // The shops: one centred sheet each, of one size, so that a shop opened
    // over the other covers it exactly (the HUD closes the other anyway).
    constexpr Vec2 kShopSize{720, 450};
    Widget& shops = canvas.root.Add<Panel>("ShopsPanel");
    shops.anchor = Anchor::Center;
    shops.size = kShopSize;
    auto shopPanel = [&shops, kShopSize](const char* name) -> Panel& {
        Panel& p = shops.Add<Panel>(name);
        p.style = Panel::Style::Sheet;
        p.anchor = Anchor::Center;
        p.size = kShopSize;
        p.shown = false;  // opened from the HUD's shop buttons
        return p;
    };
    auto& seedShop = hud.CreateChild("SeedShop").AddComponent<SeedShopScript>(&shopPanel("SeedShopPanel"));
    seedShop.ChangeCost = data.seedChangeCost;
    // The field keeps a pointer to the shop, which is why this link is made here and not with the
    // field's other fields: the shop did not exist yet.
    field.seedShop = &seedShop;
    auto& toolShop = hud.CreateChild("ToolShop").AddComponent<ToolShopPanel>(&shopPanel("ToolShopPanel"));
    toolShop.ChangeToolCost = data.toolChangeCost;
    hud.CreateChild("TimePanel").AddComponent<TimePanel>();
    auto& hudView = hud.AddComponent<HudView>(&canvas.root, LoadHudData(root, data.hudFile, engine.log()));
    // The encyclopedia, above the HUD and the shops, opened from the HUD.
    EncyclopediaSetup croponom;
    croponom.parent = &canvas.root;
    // The three tables were added by LoadCatalogue at the top of this build, so their instances
    // are looked up only now.
    croponom.cropsTable = CropsTable::instance;
    croponom.weatherTable = WeatherTable::instance;
    croponom.toolsTable = ToolsTable::instance;
    croponom.texts = LoadEncyclopediaTexts(root / data.encyclopediaFile, engine.log());
    // The setup is passed without a move, because its texts are used once more below for the label
    // of the HUD button.
    auto& encyclopedia = hud.CreateChild("Croponom").AddComponent<Encyclopedia>(croponom);
    if (UIScript::instance) {
        UIScript::instance->CroponomPanel = &encyclopedia;
        UIScript::instance->CroponomButton = hudView.croponomButton;
    }
    if (hudView.croponomButton) hudView.croponomButton->label = croponom.texts.hudButton;
    AddFoodMarket(hud, canvas.root, hudView, data);

    SceneObject& managers = scene.CreateObject("Managers");
    auto& player = managers.AddComponent<PlayerController>();
    player.maxEnergy = data.maxEnergy;
    // The player starts with full energy, whatever the maximum in the data file is.
    player.curEnergy = data.maxEnergy;
    auto& inventory = managers.AddComponent<InventoryManager>();
    inventory.startCoins = data.startCoins;
    auto& time = managers.AddComponent<TimeManager>();
    // The time manager knows nothing of the shops; these two hooks join them. Each shop is looked
    // up when the hook fires, so a missing shop just means no restock.
    time.onSeedsNewDay = [] {
        if (SeedShopScript::instance) SeedShopScript::instance->ChangeSeedsNewDay();
    };
    time.onMarketTools = [] {
        if (ToolShopPanel::instance) ToolShopPanel::instance->ChangeTools();
    };
    managers.AddComponent<SaveLoadManager>();

    // The training: its tutorial over the HUD, and the results at the end of
    // its month in place of the month summary. Made after the start-up and
    // the HUD, so that its first frame sees the restored game and its
    // highlights come after the HUD's own update.
    if (data.mode.GameMode == GameMode::Training) {
        SceneObject& training = scene.CreateObject("Training");
        auto& trainingCanvas = training.AddComponent<Canvas>();
        trainingCanvas.sortingOrder = 15;
        TrainingData tutorial;
        // With no tutorial file named in the data, the training still runs, on a default
        // TrainingData.
        if (!data.tutorialFile.empty()) tutorial = LoadTrainingData(root / data.tutorialFile, engine.log());
        // Has to come before the next line, which moves `tutorial` away; after that its results
        // could no longer be relied on.
        training.AddComponent<EndTrainingPanel>(&trainingCanvas.root, tutorial.results);
        training.AddComponent<TrainingManager>(&trainingCanvas.root, std::move(tutorial));
    }
    // Installed in every mode, but the summary's own training flag decides: an ordinary month
    // returns at once. For a training month the tutorial is ended first, then the results are
    // shown.
    time.onMonthEnd = [](const MonthSummary& summary) {
        if (!summary.isTraining) return;
        if (TrainingManager::instance) TrainingManager::instance->EndTutorial();
        if (EndTrainingPanel::instance)
            EndTrainingPanel::instance->ShowEndPanel(summary.cropsCollected, summary.sessionSeconds,
                                                     summary.cropsQueue);
        // Outside the check for the panel, so the score is reported even when there is no results
        // panel to show it.
        GPSManager::ReportScore(summary.allCrops, "tutorialLeaderboard");
    };

    // Placed after the managers so that BuildOnlineFarm finds the save manager it hooks into.
    if (data.mode.GameMode == GameMode::Online) BuildOnlineFarm(scene);

    // The field's clickable area: left and right clicks go to the player.
    auto& clicks = fieldObject.AddComponent<ClickableObject>();
    clicks.MaxDistanceDeltaToRegisterClick = data.clickDistance;
    clicks.LeftclickEvent.push_back([] {
        if (PlayerController::instance) PlayerController::instance->Click();
    });
    clicks.RightclickEvent.push_back([] {
        if (PlayerController::instance) PlayerController::instance->RightClick();
    });
}

void RegisterGameScenes(Engine& engine, std::filesystem::path root) {
    RegisterMenuScene(engine, root);
    for (const PlaySceneEntry& e : kPlayScenes) {
        // The builder runs later, after this function has returned, so it keeps its own copies of
        // the root and the entry. The data file is read inside it, on each build of the scene, so
        // an edited file takes effect the next time the scene is loaded.
        engine.RegisterScene(e.index, e.name, [root, e](Engine& eng, Scene& scene) {
            const auto data = LoadPlaySceneData(root / e.dataFile, eng.log());
            if (!data) {
                BuildRefusedScene(eng, scene, root, e.dataFile);
                return;
            }
            BuildPlayScene(eng, scene, *data, root);
        });
    }
}

}  // namespace sotka
