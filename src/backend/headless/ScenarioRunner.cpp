/*
 * Runs a script line by line against the game's engine. The constructor fills a table of named
 * commands; Run passes each line to RunLine, which splits it into words, and Execute looks the
 * command up, starts a scene when one is needed and calls the handler. cur_, curLoop_ and clock_
 * name the engine in use: the runner's own, until UsePlayer turns them to an online player's.
 * Those players talk over real sockets, so waiting for them goes through Pump in real time. The
 * first line that fails ends the run with its number.
 */
#include "backend/headless/ScenarioRunner.h"

#include <charconv>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "calendar/TimeManager.h"
#include "economy/BuildingShopPanel.h"
#include "economy/InventoryManager.h"
#include "economy/SeedShopScript.h"
#include "economy/ToolShopPanel.h"
#include "field/SmartTilemap.h"
#include "modes/EndTrainingPanel.h"
#include "modes/GameModeManager.h"
#include "modes/Records.h"
#include "modes/TrainingManager.h"
#include "online/DBManager.h"
#include "online/JoinGamePanel.h"
#include "online/OnlineFarm.h"
#include "persistence/DeviceRecords.h"
#include "persistence/SaveLoadManager.h"
#include "persistence/SecretBox.h"
#include "platform/DataFiles.h"
#include "platform/Preferences.h"
#include "player/PlayerController.h"
#include "scenes/PlayScene.h"
#include "services/GPSManager.h"
#include "tiles/SmartTile.h"
#include "ui/AudioManager.h"
#include "ui/DebugManager.h"
#include "ui/MainMenuButtons.h"

namespace sotka {

namespace {

// A bad line: the message is printed with the line's number.
struct ScenarioError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The whole word has to be the number: "12x" and "+5" are refused, "-5" is taken, and a value that
// does not fit an int is reported like any other bad word.
int ParseInt(const std::string& s) {
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) throw ScenarioError("not an integer: " + s);
    return v;
}

// Names a cell in the dump's "cells" and "inactive" lists and in error messages, for example
// "3,-2"; z is left out.
std::string CoordKey(Vector3Int c) { return std::to_string(c.x) + "," + std::to_string(c.y); }

// stod stops at the first character it cannot use, so the count of characters used is compared
// with the length: "2.5s" uses 3 of 4 and is refused. When stod throws, the count is 0, which
// matches no word from RunLine, because those are never empty. The negated comparison refuses NaN
// as well as negative numbers.
double ParseSeconds(const std::string& s) {
    std::size_t used = 0;
    double v = 0;
    try {
        v = std::stod(s, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != s.size() || !(v >= 0)) throw ScenarioError("not a number of seconds: " + s);
    return v;
}

// Turns a word of the script into an enum value; `what` only words the error, as in "unknown crop:
// X".
template <class E>
E ParseName(const std::string& s, const char* what) {
    auto e = ParseEnum<E>(s);
    if (!e) throw ScenarioError(std::string("unknown ") + what + ": " + s);
    return *e;
}

// Turns a missing scene singleton into a script error with a line number instead of a null
// dereference. Handlers ask for it each time they run, so they get the instance of that moment.
template <class T>
T& Need(T* instance, const char* what) {
    if (!instance) throw ScenarioError(std::string("the scene has no ") + what);
    return *instance;
}

// The words the `can` command takes as its third argument, each with the capability it asks the
// tile about.
constexpr std::pair<const char*, Capability> kTests[] = {
    {"hoe", Capability::Hoe},         {"seed", Capability::Seed},         {"water", Capability::Water},
    {"collect", Capability::Collect}, {"newday", Capability::NewDay},     {"erosion", Capability::Erosion},
    {"click", Capability::Click},     {"building", Capability::Building},
};

}  // namespace

namespace {

// The saves and preferences of a run live in its own folder: a scenario
// never touches the player's games.
std::filesystem::path MakeDataDir(const std::optional<std::filesystem::path>& given, bool& temporary) {
    // Tells the destructor whether it may delete the folder: one given by the caller stays, one
    // made here goes.
    temporary = !given;
    // Absolute, so that log lines name it whole and it prints as $DATA.
    if (given) return std::filesystem::absolute(*given).lexically_normal();
    // mkdtemp writes the unique ending over the X's in this very string, so after the call tmpl is
    // the name of the folder made.
    std::string tmpl = (std::filesystem::temp_directory_path() / "sotka-scenario-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary data folder");
    return tmpl;
}

// A fixed default moment, so that runs repeat: Monday 5 January 2026, 09:00.
constexpr LocalDateTime kDefaultClock{2026, 1, 5, 9, 0, 0, 0};

}  // namespace

// The run's folder is made and put into SOTKA_DATA_DIR before the engine and its scenes exist, and
// the old value is kept for the destructor to put back. The engine comes next, then what needs it:
// the preferences, the loop and the scenes. The command table is filled last; no scene is loaded
// here, since Execute does that when the first line needs one.
ScenarioRunner::ScenarioRunner(std::filesystem::path gameData, std::ostream& out,
                               std::optional<std::filesystem::path> dataDir)
    : gameData_(std::move(gameData)), out_(out) {
    dataDir_ = MakeDataDir(dataDir, temporaryDataDir_);
    std::filesystem::create_directories(dataDir_);
    if (const char* old = std::getenv("SOTKA_DATA_DIR")) previousDataDir_ = old;
    setenv("SOTKA_DATA_DIR", dataDir_.c_str(), 1);
    Services services;
    auto clock = std::make_unique<ManualClock>(FromLocal(kDefaultClock));
    // The engine takes ownership of the clock; this pointer stays so that `clock` and `advance`
    // can set it directly.
    clock_ = clock.get();
    services.clock = std::move(clock);
    auto http = std::make_unique<FakeHttpClient>();
    // Requests of the runner's own engine never leave the process: farm_ answers them. The handler
    // holds `this`, so the engine must not outlive the runner, and the destructor resets it by
    // hand.
    http->handler = [this](const HttpRequest& request) { return farm_.Handle(request); };
    services.http = std::move(http);
    engine_ = std::make_unique<Engine>(std::move(services));
    cur_ = engine_.get();
    // Made after the engine, because the store needs the log and the clock that the engine now
    // owns.
    cur_->services().prefs = std::make_unique<FilePreferenceStore>(dataDir_ / "prefs.json", cur_->log(), cur_->clock());
    loop_ = std::make_unique<VirtualLoop>(*engine_);
    curLoop_ = loop_.get();
    RegisterGameScenes(*engine_, gameData_);

    // Looked up at each call rather than kept, so that a command works on the field of the scene
    // that runs at that moment.
    auto field = [] {
        if (!SmartTilemap::instance) throw ScenarioError("the scene has no field");
        return SmartTilemap::instance;
    };
    // Takes x and y from the first two arguments; a[0] is the command's own name. A coordinate
    // without a tile is an error here, so `set` and `can` never work on a null tile.
    auto cellAt = [field](const Args& a) {
        const Vector3Int c{ParseInt(a[1]), ParseInt(a[2]), 0};
        SmartTile* t = field()->GetTile(c);
        if (!t) throw ScenarioError("no cell at " + CoordKey(c));
        return t;
    };

    Register("field", 1, [field](const Args& a) {
        if (a[1] != "new") throw ScenarioError("expected: field new");
        field()->GenerateTiles();
    });
    // Changes the tile directly, without animation and without the player acting, to put a field
    // into a known state before a test.
    Register("set", 3, [cellAt](const Args& a) {
        auto type = ParseEnum<TileType>(a[3]);
        if (!type) throw ScenarioError("unknown tile type: " + a[3]);
        cellAt(a)->SwitchType(*type, AnimationType::None);
    });
    Register("can", 3, [this, cellAt](const Args& a) {
        for (const auto& [name, cap] : kTests)
            if (a[3] == name) {
                out_ << (cellAt(a)->Test(cap) ? "true" : "false") << "\n";
                return;
            }
        throw ScenarioError("unknown test: " + a[3]);
    });
    Register("dump", 0, [this](const Args&) { Dump(); });

    // The main menu: open it, run its rain, burst a vegetable.
    Register("menu", kAnyArgs, [this](const Args& a) {
        // With kAnyArgs Execute does not check the number of words, so this handler tells its
        // three forms apart by their count. The bare command is scene 0; the other two need the
        // menu to be there already.
        if (a.size() == 1) {
            StartScene(0);
            return;
        }
        auto& menu = Need(MainMenuButtons::instance, "main menu");
        if (a.size() == 3 && a[1] == "rain" && (a[2] == "on" || a[2] == "off")) {
            if (!menu.LogoToggle) throw ScenarioError("the menu has no logo toggle");
            menu.LogoToggle->SetIsOn(a[2] == "on");
            return;
        }
        if (a.size() == 3 && a[1] == "tap") {
            const int i = ParseInt(a[2]);
            // The index counts only the vegetables alive at this moment, so the same number may
            // mean another one after a burst.
            const auto living = menu.LivingVegs();
            if (i < 0 || static_cast<std::size_t>(i) >= living.size())
                throw ScenarioError("no living vegetable " + a[2] + " (" + std::to_string(living.size()) + " alive)");
            living[static_cast<std::size_t>(i)]->OnTapped();
            return;
        }
        throw ScenarioError("expected: menu, menu rain on|off, or menu tap I");
    });

    // The player's state, set by hand.
    Register("seed", 1, [this](const Args& a) { cur_->random().Seed(static_cast<std::uint64_t>(ParseInt(a[1]))); });
    Register("mode", 1, [](const Args& a) {
        Need(GameModeManager::instance, "game mode").GameMode = ParseName<GameMode>(a[1], "game mode");
    });
    // SwitchByName hands out a pointer to the switch itself, null for an unknown name. The value
    // is checked before the write, so a misspelt "on" changes nothing.
    Register("switch", 2, [](const Args& a) {
        bool* sw = Need(GameModeManager::instance, "game mode").SwitchByName(a[1]);
        if (!sw) throw ScenarioError("unknown switch: " + a[1]);
        if (a[2] != "on" && a[2] != "off") throw ScenarioError("expected on or off: " + a[2]);
        *sw = a[2] == "on";
    });
    Register("energy", 1,
             [](const Args& a) { Need(PlayerController::instance, "player").SetEnergy(ParseInt(a[1]), false); });
    Register("maxenergy", 1,
             [](const Args& a) { Need(PlayerController::instance, "player").maxEnergy = ParseInt(a[1]); });
    Register("coins", 1, [](const Args& a) {
        auto& inv = Need(InventoryManager::instance, "inventory");
        // Zeroing first makes the argument the new total and not a gain on top of the coins held,
        // while the amount still goes in through AddCoins.
        inv.coins = 0;
        inv.AddCoins(ParseInt(a[1]));
    });
    Register("seeds", 2, [](const Args& a) {
        auto& inv = Need(InventoryManager::instance, "inventory");
        inv.seedsInventory[ParseName<CropsType>(a[1], "crop")] = ParseInt(a[2]);
        // The count was written straight into the map, so the display has to be told by hand.
        inv.UpdateInventoryUI();
    });
    Register("tool", 2, [](const Args& a) {
        Need(InventoryManager::instance, "inventory").toolsInventory[ParseName<ToolType>(a[1], "tool")] =
            ParseInt(a[2]);
    });
    Register("hand", 1, [](const Args& a) {
        Need(PlayerController::instance, "player").ChangeTool(ToInt(ParseName<PlayerTool>(a[1], "hand tool")));
    });
    Register("crop", 1, [](const Args& a) {
        Need(PlayerController::instance, "player").seedBagCrop = ParseName<CropsType>(a[1], "crop");
    });
    Register("today", 1, [](const Args& a) {
        auto& time = Need(TimeManager::instance, "calendar");
        // at() throws when the current day lies outside the list of happenings; RunLine then
        // reports the line as a failure of the game.
        time.daysHappenings.at(static_cast<std::size_t>(time.day)) = ParseName<HappeningType>(a[1], "event");
    });

    // Clicks, days and time.
    auto click = [this, field](const Args& a, PointerButton button) {
        // The cell is turned into a place on the screen and clicked there, so the click takes the
        // way of a real pointer through the input and whatever the player holds. Unlike cellAt,
        // this does not ask whether the cell exists.
        const Vector3Int c{ParseInt(a[1]), ParseInt(a[2]), 0};
        const Vec2 screen = cur_->mainCamera.WorldToScreen(field()->MainTilemap->geometry().CellToWorld(c));
        cur_->input().ClickAt(screen, button);
        cur_->Step(curLoop_->frameLength);  // the click is seen in this frame
        RunUntilSettled();
    };
    Register("click", 2, [click](const Args& a) { click(a, PointerButton::Left); });
    Register("rclick", 2, [click](const Args& a) { click(a, PointerButton::Right); });
    // Plays the end-of-day routine of one happening on the field alone; the calendar is not asked
    // and does not move. The line ends when the routine does.
    Register("event", 1, [this, field](const Args& a) {
        RunToEnd(field()->StartRoutine(field()->EndDayEvent(ParseName<HappeningType>(a[1], "event"))));
    });
    Register("newday", 0, [this, field](const Args&) { RunToEnd(field()->StartRoutine(field()->NewDay())); });
    Register("wait", 1, [this](const Args& a) { curLoop_->RunFor(ParseSeconds(a[1])); });

    // The calendar, the saves and the shops.
    Register("clock", 2, [this](const Args& a) {
        // Words are split at spaces, so the date and the time arrive as two arguments and are
        // joined again here.
        auto when = ParseDateTime(a[1] + " " + a[2]);
        if (!when) throw ScenarioError("not a date and time (YYYY-MM-DD HH:MM:SS): " + a[1] + " " + a[2]);
        clock_->Set(FromLocal(*when));
    });
    Register("start", 1, [this](const Args& a) {
        const GameMode mode = ParseName<GameMode>(a[1], "game mode");
        int index = -1;
        // A scene is found by its own name or by its mode: FakeTime is index 3, RealTime 2 and
        // Training 1. The word has already passed as a game mode, so a scene name that is not a
        // mode fails earlier. The loop does not stop at a match, so the last one counts.
        for (const PlaySceneEntry& e : kPlayScenes)
            if (std::string(e.name) == a[1] || (mode == GameMode::FakeTime && e.index == 3) ||
                (mode == GameMode::RealTime && e.index == 2) || (mode == GameMode::Training && e.index == 1))
                index = e.index;
        if (index < 0) throw ScenarioError("no play scene of mode " + a[1] + " yet");
        StartScene(index);
    });
    Register("advance", 1, [this](const Args& a) {
        // The clock must stay within the years a date can name.
        const double seconds = ParseSeconds(a[1]);
        // Both moments are seconds since the clock's epoch, and the check comes before the clock
        // moves: with 10 seconds left in the last year, `advance 11` throws and leaves the time as
        // it was.
        const double now = std::chrono::duration<double>(clock_->Now().time_since_epoch()).count();
        const double last = std::chrono::duration<double>(
                                FromLocal(LocalDateTime{kMaxDateYear, 12, 31, 23, 59, 59, 0}).time_since_epoch())
                                .count();
        if (seconds > last - now)
            throw ScenarioError("advance goes past the year " + std::to_string(kMaxDateYear) + ": " + a[1]);
        clock_->Advance(std::chrono::duration<double>(seconds));
        // The calendar looks at the clock every three seconds.
        curLoop_->RunFor(3.0);
        RunUntilSettled();
    });
    // lastDay is read after AddDay, so that the wait is for the routine of the day just begun; the
    // second wait covers what that day sets off in the player and the calendar.
    Register("day", 0, [this](const Args&) {
        auto& time = Need(TimeManager::instance, "calendar");
        time.AddDay();
        RunToEnd(time.lastDay);
        RunUntilSettled();
    });
    Register("skipmonth", 0, [this](const Args&) {
        Need(TimeManager::instance, "calendar").SkipToEndMonth();
        RunUntilSettled();
    });
    // Buys the way a player does, by opening the shop and pressing the offer. A shop that will not
    // open sells nothing and raises no error, so a script has to look at a dump to see whether the
    // purchase went through. A shop that was closed before is closed again.
    Register("buyseed", 1, [this](const Args& a) {
        auto& shop = Need(SeedShopScript::instance, "seed shop");
        const CropsType crop = ParseName<CropsType>(a[1], "crop");
        const bool wasOpen = shop.IsOpen();
        if (shop.Open()) shop.PressBuy(crop);
        if (!wasOpen) shop.Close();
        RunUntilSettled();
    });
    Register("buytool", 1, [this](const Args& a) {
        auto& shop = Need(ToolShopPanel::instance, "tool shop");
        const ToolType tool = ParseName<ToolType>(a[1], "tool");
        const bool wasOpen = shop.IsOpen();
        if (shop.Open()) shop.PressBuy(tool);
        if (!wasOpen) shop.Close();
        RunUntilSettled();
    });
    // Presses the change button of one of the two shops, with the same rule as buying: the shop is
    // opened if need be and ends up as it was found.
    Register("reroll", 1, [this](const Args& a) {
        if (a[1] == "seeds") {
            auto& shop = Need(SeedShopScript::instance, "seed shop");
            const bool wasOpen = shop.IsOpen();
            if (shop.Open()) shop.PressChange();
            if (!wasOpen) shop.Close();
        } else if (a[1] == "tools") {
            auto& shop = Need(ToolShopPanel::instance, "tool shop");
            const bool wasOpen = shop.IsOpen();
            if (shop.Open()) shop.PressChange();
            if (!wasOpen) shop.Close();
        } else {
            throw ScenarioError("expected seeds or tools: " + a[1]);
        }
        RunUntilSettled();
    });
    // The food market and building mode.
    Register("market", 2, [this](const Args& a) {
        auto& market = Need(BuildingShopPanel::instance, "food market");
        const bool wasOpen = market.IsOpen();
        if (market.Open()) {
            // The three kinds of offer share one confirm button. It is pressed only when
            // PressOffer reports success, so an offer that is missing or refused does not confirm
            // anything.
            bool pressed = false;
            if (a[1] == "crop")
                pressed = market.PressOffer(ParseName<CropsType>(a[2], "crop"));
            else if (a[1] == "tool")
                pressed = market.PressOffer(ParseName<ToolType>(a[2], "tool"));
            else if (a[1] == "building")
                pressed = market.PressOffer(ParseName<BuildingType>(a[2], "building"));
            else
                throw ScenarioError("expected crop, tool or building: " + a[1]);
            if (pressed) market.PressConfirm();
            if (!wasOpen) market.Close();
        }
        RunUntilSettled();
    });
    // The same left click as `click`; the separate name makes scripts about building easier to
    // read.
    Register("build", 2, [click](const Args& a) { click(a, PointerButton::Left); });
    Register("cancel", 0, [this](const Args&) {
        engine_->input().ClickAt(engine_->input().PointerPosition(), PointerButton::Right);
        engine_->Step(loop_->frameLength);
        RunUntilSettled();
    });
    Register("buildmode", 0, [this](const Args&) {
        auto& market = Need(BuildingShopPanel::instance, "food market");
        if (market.BuildingPanelButton) market.BuildingPanelButton->Click();
        RunUntilSettled();
    });
    Register("allcrops", 1,
             [](const Args& a) { Need(InventoryManager::instance, "inventory").AllCropsCollected = ParseInt(a[1]); });
    Register("save", 0, [](const Args&) {
        if (!Need(SaveLoadManager::instance, "save manager").SaveGame()) throw ScenarioError("the game was not saved");
    });
    // Prints the dates on one line with single spaces between them, in the order the save manager
    // lists them; any of them can be given to `restore`.
    Register("backups", 0, [this](const Args&) {
        std::string dates;
        for (const SaveBackup& b : Need(SaveLoadManager::instance, "save manager").Backups())
            dates += (dates.empty() ? "" : " ") + b.date;
        out_ << dates << "\n";
    });
    Register("restore", 1, [this](const Args& a) {
        if (!Need(SaveLoadManager::instance, "save manager").RestoreBackup(a[1]))
            throw ScenarioError("no backup of " + a[1]);
        // The scene starts again from the restored save.
        cur_->Step(0);
        RunUntilSettled();
    });
    // Loads the current scene again by its index, so the scene starts up anew within the same
    // engine, data folder and preferences.
    Register("reload", 0, [this](const Args&) { StartScene(cur_->ActiveSceneIndex()); });
    // Bytes that are not valid UTF-8 print as replacement characters; dump would throw on them
    // otherwise.
    Register("prefs", 0, [this](const Args&) {
        out_ << cur_->prefs().ToJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    });
    // Prints the file as it stands, without parsing it, so that a script can also show a save that
    // would not load.
    Register("dumpsave", 0, [this](const Args&) {
        auto text = ReadTextFile(SaveLoadManager::filepath);
        if (!text) throw ScenarioError("no save file at " + SaveLoadManager::filepath);
        out_ << *text << "\n";
    });
    RegisterTrainingAndServices();
    RegisterOnline();
}

// The training, its records and the game services.
void ScenarioRunner::RegisterTrainingAndServices() {
    Register("training", 1, [this](const Args& a) {
        auto& training = Need(TrainingManager::instance, "training");
        if (a[1] == "next") {
            training.NextStep();
            cur_->Step(curLoop_->frameLength);
        } else if (a[1] == "skip") {
            training.SkipTraining();
            // The skip goes on over several frames, and `skipping` turns false at its end.
            // RunUntil gives false when it stops before that, and the line fails.
            if (!curLoop_->RunUntil([&training] { return !training.skipping; }))
                throw ScenarioError("the skip did not end");
        } else {
            throw ScenarioError("expected next or skip: " + a[1]);
        }
    });
    Register("records", 2, [this](const Args& a) {
        auto& panel = Need(EndTrainingPanel::instance, "training results");
        // Text first, then the end of input, as when a player types a name and leaves the field.
        if (a[1] == "name") {
            panel.NameInputField->SetText(a[2]);
            panel.EndOfNameInput();
        } else if (a[1] == "delete") {
            panel.DeleteRecord(ParseInt(a[2]));
        } else {
            throw ScenarioError("expected name or delete: " + a[1]);
        }
        cur_->Step(curLoop_->frameLength);
    });
    // The account goes to two places: the device's records, as if the player had signed up here
    // before, and farm_, whose Credentials will check the same number and password. farm_ learns
    // it only after the device has stored it. Words are split at spaces, so neither the name nor
    // the password can hold one.
    Register("account", 3, [this](const Args& a) {
        Player player;
        player.Id = ParseInt(a[1]);
        player.Name = a[2];
        player.Password = a[3];
        player.IsConfirmed = true;
        SecretBox secrets(SecretBox::DefaultKeyFile(), cur_->log());
        DeviceRecords records(cur_->prefs(), cur_->log(), secrets, SaveLoadManager::GetPath(),
                              SaveLoadManager::profile);
        if (!records.SavePlayerStruct(player)) throw ScenarioError("the account was not stored");
        farm_.AddAccount(player.Id, player.Name, player.Password);
    });
    Register("signin", 0, [this](const Args&) {
        Need(GPSManager::instance, "game services").Initialize();
        RunUntilAnswered();
    });
    Register("leaderboard", 0, [this](const Args&) {
        Need(GPSManager::instance, "game services").ShowLeaderBoard();
        RunUntilAnswered();
    });
    // Checks for due notifications at the engine's own clock, so a script can move the time with
    // `clock` or `advance` first, and prints what CheckDue answers.
    Register("notify", 0, [this](const Args&) {
        auto& gps = Need(GPSManager::instance, "game services");
        out_ << gps.NotificationsManager->CheckDue(cur_->clock().Now()) << "\n";
    });
}

// Steps at most 100 frames and stops as soon as nothing is in flight. An answer may send a
// follow-up request, and the loop then goes on for that one too. It does not wait in real time,
// which suits the fake client of the runner's own engine.
void ScenarioRunner::RunUntilAnswered() {
    for (int i = 0; i < 100 && cur_->http().InFlight() > 0; ++i) cur_->Step(curLoop_->frameLength);
    if (cur_->http().InFlight() > 0) throw ScenarioError("the farm service did not answer");
}

// Players go first, so their clients are gone before the service shuts down; its destructor waits
// up to five seconds for open connections. The address override is a global and is cleared, or
// later scenes would call a service that no longer runs. The engine goes while SOTKA_DATA_DIR
// still names the run's folder, and the folder after the engine, so that whatever is written at
// the end goes with it.
ScenarioRunner::~ScenarioRunner() {
    players_.clear();
    service_.reset();
    farmServiceOverride.clear();
    if (!players_.empty() || PlayerSlot::active()) GameStatics::Fresh().Apply();
    setenv("SOTKA_DATA_DIR", dataDir_.c_str(), 1);
    engine_.reset();
    if (temporaryDataDir_) {
        // With an error code remove_all reports a failure there instead of throwing out of a
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(dataDir_, ec);
    }
    if (previousDataDir_)
        setenv("SOTKA_DATA_DIR", previousDataDir_->c_str(), 1);
    else
        unsetenv("SOTKA_DATA_DIR");
}

// Loads a scene on the engine in use, runs its first frame and waits until the player can act, so
// the next line of the script finds a scene ready for it.
void ScenarioRunner::StartScene(int index) {
    if (!cur_->LoadScene(index)) throw ScenarioError("no scene " + std::to_string(index));
    sceneStarted_ = true;
    cur_->Step(0);  // the start-up runs on the scene's first frame
    RunUntilSettled();
}

// Steps the engine in use until the routine is done. Used where a command holds the routine
// itself; RunUntilSettled is for actions whose routines the player started.
void ScenarioRunner::RunToEnd(RoutineRef ref) {
    if (!curLoop_->RunUntil([&] { return ref.Done(); })) throw ScenarioError("the routine did not end");
}

void ScenarioRunner::RunUntilSettled() {
    // An action sequence has ended when interaction is back and the player
    // runs no routine any more.
    auto settled = [] {
        // A scene without a player or a calendar counts as settled on that point, so the menu
        // passes too. catchUpTotal must be 0, so a calendar that is still catching up on missed
        // days keeps the wait going.
        return PlayerController::canInteract &&
               (!PlayerController::instance || PlayerController::instance->RunningRoutines() == 0) &&
               (!TimeManager::instance || TimeManager::instance->catchUpTotal == 0);
    };
    // An online player may be waiting for an answer over a socket, or for another player, so
    // everybody's frames run, for up to Pump's 20 seconds of real time. Pump leaves the player it
    // stepped last active, so the condition enters this one before it reads the statics.
    if (current_) {
        PlayerSlot* me = current_->slot.get();
        const bool ended = Pump(AllPlayers(), [&] {
            me->Enter();
            return settled();
        });
        me->Enter();
        if (!ended) throw ScenarioError("the action did not end");
        return;
    }
    if (!curLoop_->RunUntil(settled)) throw ScenarioError("the action did not end");
}

// Writes the state as one line of JSON, with the keys in the order they are set here, so that two
// runs can be compared as text. Parts that the scene does not have are left out, null or empty.
// Sounds and log lines are only those since the last dump, so a dump also moves soundsSeen_ and
// logSeen_ on, and two in a row differ in them.
void ScenarioRunner::Dump() {
    // The menu has no field: its dump holds the scene, the time, the rain,
    // the sounds and the log.
    SmartTilemap* field = SmartTilemap::instance;
    nlohmann::ordered_json j;
    j["scene"] = cur_->ActiveSceneIndex();
    if (field) {
        j["field"] = field->GetTilesData();
        nlohmann::ordered_json cells = nlohmann::ordered_json::object();
        for (const auto& e : field->tiles) cells[CoordKey(e.coord)] = NameOrNumber(e.tile->type);
        j["cells"] = std::move(cells);
    }
    j["time"] = cur_->Time();
    j["rainCount"] = MainMenuButtons::instance ? MainMenuButtons::instance->RainCount() : 0;
    if (PlayerController* p = PlayerController::instance) j["energy"] = p->curEnergy;
    if (InventoryManager* inv = InventoryManager::instance) {
        j["coins"] = inv->coins;
        nlohmann::ordered_json seeds = nlohmann::ordered_json::object();
        for (const auto& [crop, count] : inv->seedsInventory) seeds[NameOrNumber(crop)] = count;
        j["seeds"] = std::move(seeds);
        nlohmann::ordered_json tools = nlohmann::ordered_json::object();
        for (const auto& [tool, days] : inv->toolsInventory) tools[NameOrNumber(tool)] = days;
        j["tools"] = std::move(tools);
        j["crops"] = inv->GetCollectedCropsData();
        j["cropsCollected"] = inv->cropsCollected;
        j["allCrops"] = inv->AllCropsCollected;
    }
    if (TimeManager* t = TimeManager::instance) {
        j["day"] = t->day;
        j["maxDays"] = t->MaxDays;
        j["events"] = t->GetDaysData();
    }
    if (SeedShopScript* shop = SeedShopScript::instance) {
        nlohmann::ordered_json offers = nlohmann::ordered_json::array();
        for (CropsType c : shop->VisibleCrops()) offers.push_back(NameOrNumber(c));
        j["seedOffers"] = std::move(offers);
        // Weed stands for no offer in this place and prints as null.
        j["ambar"] = shop->AmbarType == CropsType::Weed ? nlohmann::ordered_json(nullptr)
                                                        : nlohmann::ordered_json(NameOrNumber(shop->AmbarType));
    }
    if (ToolShopPanel* shop = ToolShopPanel::instance) {
        nlohmann::ordered_json offers = nlohmann::ordered_json::array();
        for (ToolType t : shop->VisibleTools()) offers.push_back(NameOrNumber(t));
        j["toolOffers"] = std::move(offers);
    }
    // The training, its records and the game services.
    if (TrainingManager* t = TrainingManager::instance)
        j["trainingStep"] = t->curStep;
    else
        j["trainingStep"] = nullptr;
    {
        nlohmann::ordered_json records = nlohmann::ordered_json::array();
        const IPreferenceStore& prefs = cur_->prefs();
        // Records are stored under the numbers from 0 up to the stored amount less one, so the
        // amount is read first.
        const int amount = prefs.GetInt(Record::kAmountKey, 0);
        for (int i = 0; i < amount; ++i) {
            const Record r = Record::LoadRecord(prefs, std::to_string(i));
            records.push_back({{"name", r.name},
                               {"cropsCollected", r.cropsCollected},
                               {"dateTime", r.dateTime},
                               {"sessionTime", r.sessionTime}});
        }
        j["records"] = std::move(records);
    }
    nlohmann::ordered_json notifications = nlohmann::ordered_json::array();
    if (GPSManager* gps = GPSManager::instance; gps && gps->NotificationsManager)
        for (const PendingNotification& p : gps->NotificationsManager->Pending()) {
            const Notification& n = p.notification;
            notifications.push_back(
                {{"id", n.id ? nlohmann::ordered_json(*n.id) : nlohmann::ordered_json(nullptr)},
                 {"title", n.title},
                 {"body", n.body},
                 {"time", n.deliveryTime ? nlohmann::ordered_json(FormatDateTime(ToLocal(*n.deliveryTime)))
                                         : nlohmann::ordered_json(nullptr)},
                 {"reschedule", p.reschedule}});
        }
    j["notifications"] = std::move(notifications);
    nlohmann::ordered_json board = nlohmann::ordered_json::array();
    // This is the board of the fake service in memory; scores sent to the service started by
    // `server start` do not show here.
    for (const auto& s : farm_.Table())
        board.push_back({{"PlayerId", s.playerId}, {"Name", s.name}, {"Score", s.score}});
    j["leaderboard"] = std::move(board);
    // Present only once a player is in use, so scripts without online lines print no such key.
    if (current_) j["online"] = OnlineDump();

    if (BuildingShopPanel* market = BuildingShopPanel::instance) j["buildingPrice"] = market->GetBuildingPrice();
    if (InventoryManager* inv = InventoryManager::instance) {
        // The flags are kept under plain integers. enumTag is passed for its type alone, so that
        // the key can be turned back into a name; its value is not used. Only entries marked as
        // bought are listed.
        auto names = [](const std::map<int, bool>& flags, auto enumTag) {
            nlohmann::ordered_json list = nlohmann::ordered_json::array();
            for (const auto& [key, bought] : flags)
                if (bought) list.push_back(NameOrNumber(static_cast<decltype(enumTag)>(key)));
            return list;
        };
        nlohmann::ordered_json bought;
        bought["crops"] = names(inv->isCropsBoughtD, CropsType{});
        bought["tools"] = names(inv->isToolsBoughtD, ToolType{});
        bought["buildings"] = names(inv->isBuildingsBoughtD, BuildingType{});
        j["bought"] = std::move(bought);
    }
    if (PlayerController* p = PlayerController::instance) {
        nlohmann::ordered_json mode;
        mode["on"] = p->isBuilding;
        mode["carrying"] = p->IsCarrying() ? nlohmann::ordered_json(NameOrNumber(p->currentBuilding))
                                           : nlohmann::ordered_json(nullptr);
        // FromShop counts only while something is carried; with empty hands this prints false
        // whatever the flag still says.
        mode["fromShop"] = p->IsCarrying() && p->FromShop;
        j["buildingMode"] = std::move(mode);
    }
    if (field) {
        nlohmann::ordered_json inactive = nlohmann::ordered_json::array();
        for (const auto& e : field->tiles)
            if (!e.tile->isActive) inactive.push_back(CoordKey(e.coord));
        j["inactive"] = std::move(inactive);
    }
    nlohmann::ordered_json sounds = nlohmann::ordered_json::array();
    // Only a recording device keeps a list of plays; with another device, or without an audio
    // manager, the list prints empty and soundsSeen_ stays where it is.
    if (auto* audio = dynamic_cast<RecordingAudioDevice*>(&cur_->audio()); audio && AudioManager::instance) {
        // Effects by the sound they were played for, found from their clip.
        auto soundOf = [](const std::string& clip) -> std::string {
            // The first sound, in the order of the enum, that has the clip gives the name, so a
            // clip shared by two sounds prints as the earlier one. A clip that belongs to none
            // prints under its own name.
            for (const auto& e : EnumEntries(Sounds{}))
                if (const auto* list = AudioManager::instance->ClipsFor(e.value))
                    for (const AudioClip* c : *list)
                        if (c && c->name == clip) return std::string(e.name);
            return clip;
        };
        for (std::size_t i = soundsSeen_; i < audio->plays.size(); ++i)
            if (audio->plays[i].source != 0)  // source 0 is the music player
                sounds.push_back(soundOf(audio->plays[i].clip));
        soundsSeen_ = audio->plays.size();
    }
    j["sounds"] = std::move(sounds);
    // The cast holds for both kinds of engine: PlayerSlot makes the same assumption about its log.
    auto& log = static_cast<CapturingLog&>(cur_->log());
    nlohmann::ordered_json lines = nlohmann::ordered_json::array();
    // Paths inside the run's data folder print relative to it, so that two
    // runs of a script print the same.
    const std::string dataPrefix = dataDir_.string();
    for (std::size_t i = logSeen_; i < log.lines.size(); ++i) {
        std::string text = log.lines[i].text;
        // Only the whole folder name, followed by a path or nothing.
        for (std::size_t at = 0; (at = text.find(dataPrefix, at)) != std::string::npos;) {
            // With the folder /tmp/run, "/tmp/run/prefs.json" becomes "$DATA/prefs.json", while
            // "/tmp/run2/a" stays, because the character after the match is neither a slash nor a
            // space.
            const std::size_t after = at + dataPrefix.size();
            if (after < text.size() && text[after] != '/' && text[after] != ' ') {
                at = after;
                continue;
            }
            text.replace(at, dataPrefix.size(), "$DATA");
            // Five is the length of "$DATA"; the search goes on behind the replacement.
            at += 5;
        }
        lines.push_back(std::move(text));
    }
    logSeen_ = log.lines.size();
    j["log"] = std::move(lines);
    // A log line or a field string may carry bytes of a damaged save; they
    // print replaced rather than end the run.
    out_ << j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
}

// argc counts the arguments without the command's name. Registering a name again replaces the
// earlier handler.
void ScenarioRunner::Register(const std::string& name, std::size_t argc, std::function<void(const Args&)> handler) {
    commands_[name] = Command{argc, std::move(handler)};
}

// Needs at least one word, which RunLine makes sure of. An unknown command fails before a scene is
// started for it; the number of arguments is checked only after that.
void ScenarioRunner::Execute(const Args& words) {
    auto it = commands_.find(words[0]);
    if (it == commands_.end()) throw ScenarioError("unknown command: " + words[0]);
    // Lines that act on a scene start the fast-time one when the script has
    // started none; the clock, the random seed and `start` come before.
    static const std::set<std::string> kBeforeScene = {"clock", "seed", "start", "prefs", "menu", "server", "as"};
    if (!sceneStarted_ && !kBeforeScene.count(words[0])) {
        // Online commands need a player instead of a single-player scene, so a script that names
        // none plays as A, just as if it had begun with `as A`.
        if (kOnline.count(words[0]))
            UsePlayer("A");
        else
            StartScene(3);
    }
    // The first word is the command itself: `click 3 4` has three words and two arguments.
    if (it->second.argc != kAnyArgs && words.size() - 1 != it->second.argc)
        throw ScenarioError(words[0] + " takes " + std::to_string(it->second.argc) + " argument(s)");
    it->second.handler(words);
}

// Everything from the first # on is a comment, so no argument can hold that character; a line with
// nothing left succeeds. `error` is set only when the answer is false. ScenarioError has to be
// caught first, because it is a std::exception too and would otherwise be reported as a failure of
// the game.
bool ScenarioRunner::RunLine(const std::string& text, std::string& error) {
    std::string line = text;
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    Args args;
    for (std::string w; words >> w;) args.push_back(w);
    if (args.empty()) return true;
    try {
        Execute(args);
        return true;
    } catch (const ScenarioError& e) {
        error = e.what();
    } catch (const std::exception& e) {
        // A fault of the game itself, not of the script: still a report
        // with the line, never an abort.
        error = std::string("the game failed: ") + e.what();
    }
    // Output printed before the failure is pushed out first, so that it stands ahead of the error
    // message the caller writes.
    out_.flush();
    return false;
}

// Stops at the first bad line and answers 1, or 0 when the script ran through. Blank lines and
// comments are counted too, so the number printed is the one an editor shows.
int ScenarioRunner::Run(std::istream& script, std::ostream& err) {
    std::string line;
    for (int number = 1; std::getline(script, line); ++number) {
        std::string error;
        if (!RunLine(line, error)) {
            err << "line " << number << ": " << error << "\n";
            return 1;
        }
    }
    return 0;
}

// ---- the online mode ----

namespace {

// The account commands work on the panel in the menu scene, so they fail once the player has gone
// on to a farm. The reference is good only as long as that scene is loaded.
JoinGamePanel& AccountPanel(Engine& engine) {
    SceneObject* menu = engine.activeScene() ? engine.activeScene()->Find("MainMenu") : nullptr;
    JoinGamePanel* panel = menu ? menu->GetComponent<JoinGamePanel>() : nullptr;
    if (!panel) throw ScenarioError("the player is not in the main menu");
    return *panel;
}

}  // namespace

// The pointers are borrowed; players_ keeps the slots.
std::vector<PlayerSlot*> ScenarioRunner::AllPlayers() {
    std::vector<PlayerSlot*> all;
    for (auto& [name, p] : players_) all.push_back(p.slot.get());
    return all;
}

// Makes a player on the first use of a name and only switches to it afterwards, so its game goes
// on where it was left. A new player gets a folder of its own below the run's and starts in the
// menu.
void ScenarioRunner::UsePlayer(const std::string& name) {
    auto it = players_.find(name);
    if (it == players_.end()) {
        OnlinePlayer p;
        p.slot = std::make_unique<PlayerSlot>(name, dataDir_ / name, gameData_);
        // Replaces the date that the slot's constructor set, so that a player starts at the same
        // moment as the runner's own engine.
        p.slot->clock().Set(FromLocal(kDefaultClock));
        p.loop = std::make_unique<VirtualLoop>(p.slot->engine());
        it = players_.emplace(name, std::move(p)).first;
        it->second.slot->Enter();
        it->second.slot->engine().LoadScene(0);
        it->second.slot->Step(0);
    }
    current_ = &it->second;
    current_->slot->Enter();
    cur_ = &current_->slot->engine();
    curLoop_ = current_->loop.get();
    clock_ = &current_->slot->clock();
    sceneStarted_ = true;
    // The new player has its own sound list and log, so the old positions mean nothing there.
    // After each `as`, even back to an earlier player, the next dump prints both from the
    // beginning.
    soundsSeen_ = 0;
    logSeen_ = 0;
}

void ScenarioRunner::SyncAll() {
    // Settled: no player has a request in flight but its own date poll, and
    // that has stayed so for a while (a poll that is about to be answered
    // after a change elsewhere comes back well within it).
    auto quiet = [this] {
        for (auto& [name, p] : players_) {
            // OnlineFarm::instance belongs to the active player, so each one is entered before its
            // farm is looked at.
            p.slot->Enter();
            const std::size_t inFlight = p.slot->engine().http().InFlight();
            const OnlineFarm* farm = OnlineFarm::instance;
            // The date poll stays open by design and would keep the wait from ever ending. It is
            // passed over only when it is the single request and no upload runs; a second request
            // beside it means there is still work.
            const bool parked = farm && farm->pollInFlight && !farm->isPutting && inFlight == 1;
            if (inFlight != 0 && !parked) return false;
        }
        return true;
    };
    const auto start = std::chrono::steady_clock::now();
    auto quietSince = std::chrono::steady_clock::time_point{};
    const bool ok = Pump(
        AllPlayers(),
        [&] {
            const auto now = std::chrono::steady_clock::now();
            if (!quiet()) {
                quietSince = {};
                return false;
            }
            // The zero time point means not quiet at the moment. Any request starts the count
            // again: quiet at 100 ms, a request at 250 ms and quiet again at 400 ms end the wait
            // shortly after 700 ms.
            if (quietSince == std::chrono::steady_clock::time_point{}) quietSince = now;
            return now - quietSince > std::chrono::milliseconds(300) && now - start > std::chrono::milliseconds(300);
        },
        std::chrono::seconds(60));
    // Looking at the players in turn has left some other one active; the rest of the command reads
    // the statics of the current one.
    if (current_) current_->slot->Enter();
    if (!ok) throw ScenarioError("the players did not settle");
}

// In a farm scene the numbers come from the farm; before that, in the menu, from the player and
// farm that DBManager holds; without either they are 0.
nlohmann::ordered_json ScenarioRunner::OnlineDump() {
    nlohmann::ordered_json j;
    const OnlineFarm* farm = OnlineFarm::instance;
    const DBManager* db = DBManager::instance;
    j["playerId"] = farm ? farm->curPlayer.Id : (db ? db->tmpPlayer.Id : 0);
    j["farmId"] = farm ? farm->curFarm.Id : (db ? db->tmpFarm.Id : 0);
    j["stamp"] = farm ? farm->curFarm.FarmPostDate : std::string();
    j["putting"] = farm && farm->isPutting;
    // Indexed by the value of farm->sync, so the texts must stay in the order of that enum, and a
    // new state needs a text here.
    static constexpr const char* kSync[] = {"waiting", "in step", "uploading", "offline"};
    j["sync"] = farm ? kSync[static_cast<int>(farm->sync)] : "none";
    return j;
}

void ScenarioRunner::RegisterOnline() {
    Register("server", 1, [this](const Args& a) {
        if (a[1] == "start") {
            if (service_) throw ScenarioError("the farm service runs already");
            // The port is left at 0, so the system picks a free one and runs side by side do not
            // collide. All files of the service lie below the run's folder.
            EmbeddedFarmService::Options o;
            o.database = dataDir_ / "farmd" / "farms.db";
            o.outbox = dataDir_ / "farmd" / "outbox.jsonl";
            o.accessLog = dataDir_ / "farmd" / "access.log";
            std::string error;
            service_ = EmbeddedFarmService::Start(o, &error);
            if (!service_) throw ScenarioError("the farm service did not start: " + error);
            farmServiceOverride = service_->BaseAddress();
            // The override reaches scenes through the global, but players who are in a scene
            // already have their address in DBManager, so it is changed in each of them, under
            // that player's statics.
            for (auto& [name, p] : players_) {
                p.slot->Enter();
                if (DBManager::instance) DBManager::instance->baseAddress = farmServiceOverride;
            }
            if (current_) current_->slot->Enter();
        } else if (a[1] == "stop") {
            if (!service_) throw ScenarioError("no farm service runs");
            // Requests from now on find nobody there; the address stays.
            service_.reset();
        } else {
            throw ScenarioError("expected: server start|stop");
        }
    });
    Register("as", 1, [this](const Args& a) { UsePlayer(a[1]); });
    Register("register", 3, [this](const Args& a) {
        JoinGamePanel& p = AccountPanel(*cur_);
        // Opening the panel may send requests of its own, so they are left to finish before the
        // fields are filled in and the form is sent.
        p.PanelOpened();
        SyncAll();
        if (p.NameInput) p.NameInput->SetText(a[1]);
        if (p.EmailInput) p.EmailInput->SetText(a[2]);
        if (p.PasswordInput) p.PasswordInput->SetText(a[3]);
        if (p.ConfirmPasswordInput) p.ConfirmPasswordInput->SetText(a[3]);
        p.Register();
        SyncAll();
        out_ << "registered " << p.curPlayer.Id << "\n";
    });
    Register("confirm", 1, [this](const Args& a) {
        JoinGamePanel& p = AccountPanel(*cur_);
        std::string code = a[1];
        // The word "mail" takes the code from the outbox file of the service started by `server
        // start`, looked up by the number that registration gave this player. Any other word is
        // entered as it is, so a script can also try a wrong code and see "confirmed false".
        if (code == "mail") {
            if (!service_) throw ScenarioError("confirm mail needs the runner's farm service");
            code = service_->LastCode(p.curPlayer.Id).value_or("");
        }
        if (p.ConfirmInput) p.ConfirmInput->SetText(code);
        p.Confirm();
        SyncAll();
        out_ << "confirmed " << (p.curPlayer.IsConfirmed ? "true" : "false") << "\n";
    });
    Register("createfarm", 1, [this](const Args& a) {
        JoinGamePanel& p = AccountPanel(*cur_);
        if (p.FarmPasswordInput) p.FarmPasswordInput->SetText(a[1]);
        p.CreateFarm();
        SyncAll();
        // Kept in the runner and not with the player, so that another player can write `join last`
        // without knowing the number. A farm that was not created leaves the earlier number in
        // place.
        if (p.curFarm && p.curFarm->Id > 0) lastFarmId_ = p.curFarm->Id;
        out_ << "farm " << (p.curFarm ? p.curFarm->Id : 0) << "\n";
    });
    Register("join", 2, [this](const Args& a) {
        JoinGamePanel& p = AccountPanel(*cur_);
        const std::string id = a[1] == "last" ? std::to_string(lastFarmId_) : a[1];
        if (p.ConnectIdInput) p.ConnectIdInput->SetText(id);
        if (p.ConnectPasswordInput) p.ConnectPasswordInput->SetText(a[2]);
        p.Connect();
        SyncAll();
        // A refused join is no script error: the scene printed tells whether the player got to the
        // farm or is still in the menu.
        out_ << "scene " << (cur_->activeScene() ? cur_->activeScene()->name() : std::string()) << "\n";
    });
    // Goes straight to the farm scene without the menu's panel, as for a player who has joined a
    // farm before, and waits until its first requests are answered.
    Register("online", 0, [this](const Args&) {
        if (!cur_->LoadScene(std::string("OnlineFarm"))) throw ScenarioError("no farm scene");
        current_->slot->Step(0);
        SyncAll();
    });
    Register("sync", 0, [this](const Args&) { SyncAll(); });
}

}  // namespace sotka
