/*
 * Moves the game between the live managers and its save file. Start picks the file for the current
 * mode and, except online, calls LoadGame, which hands a checked record to each manager or
 * generates and saves a new game. Saving runs the other way: GenerateJsonString collects from the
 * managers and SaveGame writes the text and the day's backup. The managers are reached through
 * their `instance` pointers, and a missing one is skipped. Profile and paths must be set before a
 * file is touched, and saveDropped_ stops saves once the file has been thrown away.
 */
#include "persistence/SaveLoadManager.h"

#include <algorithm>

#include "calendar/TimeManager.h"
#include "catalogue/TilesTable.h"
#include "economy/BuildingShopPanel.h"
#include "economy/InventoryManager.h"
#include "economy/SeedShopScript.h"
#include "economy/ToolShopPanel.h"
#include "field/DBConverter.h"
#include "field/SmartTilemap.h"
#include "modes/GameModeManager.h"
#include "persistence/SaveBackups.h"
#include "persistence/SettingsManager.h"
#include "platform/AppData.h"
#include "platform/AtomicFile.h"
#include "platform/DataFiles.h"
#include "player/PlayerController.h"
#include "tiles/SmartTile.h"
#include "ui/DebugManager.h"
#include "ui/UIScript.h"

namespace sotka {

namespace {
// Without a mode manager the game counts as FakeTime, so saves go to that mode's file.
GameMode Mode() { return GameModeManager::instance ? GameModeManager::instance->GameMode : GameMode::FakeTime; }
bool Training() { return Mode() == GameMode::Training; }
}  // namespace

void SaveLoadManager::Log(const std::string& line) {
    if (DebugManager::instance)
        DebugManager::instance->Log(line);
    else
        engine().log().Info(line);
}

// These numbers become part of the file name, so changing one would leave that mode's existing
// saves unfound. The return after the switch covers a value outside the enum.
int SaveLoadManager::ProfileOf(GameMode mode) {
    switch (mode) {
        case GameMode::Training:
            return -1;
        case GameMode::RealTime:
            return 1;
        case GameMode::FakeTime:
            return -2;
        case GameMode::Online:
            return 2;
    }
    return -2;
}

// The three path fields all follow from `profile` and are set together here; changing `profile`
// alone would leave `filepath` on the old file.
void SaveLoadManager::SetPaths(int newProfile) {
    profile = newProfile;
    path = SavesDir().string();
    filename = "save" + std::to_string(profile) + ".txt";
    filepath = path + "/" + filename;
}

// Builds the paths on first use, so a caller may ask before Start has run; until then they follow
// the current value of `profile`.
std::string SaveLoadManager::GetPath() {
    if (path.empty()) SetPaths(profile);
    return path;
}

void SaveLoadManager::Start() {
    // Every manager registered itself when it was created; wire them in order.
    if (PlayerController::instance) PlayerController::instance->Init();
    if (TimeManager::instance) TimeManager::instance->Init();
    if (InventoryManager::instance) InventoryManager::instance->Init();
    if (TilesTable::instance) TilesTable::instance->CreateDictionary();
    // Has to come before ClearSave and LoadGame, which both work on `filepath`.
    SetPaths(ProfileOf(Mode()));
    // Writes killed half-way leave their temporary files behind.
    for (const std::filesystem::path& folder : {SavesDir(), AppDataDir()})
        if (const int removed = RemoveStaleTemporaries(folder))
            engine().log().Info("Removed " + std::to_string(removed) + " unfinished save file(s) in " +
                                folder.string());
    // With DoNotSave the old file goes first, so LoadGame finds none and generates a new game, and
    // the save that follows returns without writing.
    if (GameModeManager::instance && GameModeManager::instance->DoNotSave) ClearSave();
    // The online farm restores the shared game when the service answers.
    if (Mode() != GameMode::Online) LoadGame();
}

// A given text takes the place of the file; without one, `filepath` is read. The record is fully
// checked before the first manager is touched, so a damaged one never leaves the scene half
// restored.
void SaveLoadManager::LoadGame(const std::optional<std::string>& jsonString) {
    ILog& log = engine().log();
    std::optional<GameSaveProfile> record =
        jsonString ? GameSaveProfile::LoadFromString(*jsonString, log) : GameSaveProfile::LoadJson(filepath, log);
    // Without a player there is no energy limit to check against, so the general count limit
    // stands in for it.
    const std::int32_t maxEnergy =
        PlayerController::instance ? PlayerController::instance->maxEnergy : GameSaveProfile::kMaxCount;
    if (record && !record->CheckRanges(maxEnergy, DBConverter::kMaxCodes, log)) record.reset();
    if (!record) {
        // An unreadable save is set aside, never overwritten by the new game.
        std::error_code ec;
        // Only a file that exists but gave no record is set aside. After a first start there is no
        // file, and a text from the caller has none behind it.
        if (!jsonString && std::filesystem::exists(filepath, ec)) {
            std::string error;
            if (auto aside = SetAsideUnreadable(filepath, ToLocal(engine().clock().Now()), &error))
                log.Warning("The unreadable save " + filepath + " was kept as " + aside->string());
            else
                log.Error("The unreadable save " + filepath + " could not be set aside: " + error);
        }
        GenerateGame();
        Log("Generating finished. Saving started");
        SaveGame();
        Log("New profile is saved");
        return;
    }
    const GameSaveProfile& r = *record;
    if (SmartTilemap::instance) SmartTilemap::instance->GenerateTilesWithData(r.tilesData);
    if (InventoryManager* inv = InventoryManager::instance)
        inv->SetInventoryWithData(r.seedsData, r.crops, r.toolsData, r.money, r.allCrops, r.cropBoughtData,
                                  r.toolBoughtData, r.buildingBoughtData);
    // Comes after the inventory has its tools, so the images are drawn from the restored data.
    if (UIScript::instance) UIScript::instance->UpdateToolsImages();
    if (PlayerController* p = PlayerController::instance) {
        // The energy is assigned directly, so the battery display has to be told separately.
        p->curEnergy = r.energy;
        if (p->UIScript) p->UIScript->ChangeBattery(r.energy);
    }
    if (SeedShopScript::instance)
        SeedShopScript::instance->SetSeedShopWithData(r.seedShopButtonData, r.seedShopChangeButton, r.ambarCropType);
    if (ToolShopPanel::instance)
        ToolShopPanel::instance->SetToolShopWithData(r.toolShopButtonsData, r.toolShopChangeButton);
    if (!Training() && BuildingShopPanel::instance) BuildingShopPanel::instance->InitializeWithData(r.buildingPrice);
    if (TimeManager::instance) {
        // CheckRanges lets an empty Date pass, and then the present time is used.
        const auto date = GameSaveProfile::ParseDate(r.Date);
        TimeManager::instance->SetDaysWithData(r.daysData, date.value_or(engine().clock().Now()),
                                               Training() ? -1 : r.currentDay);
    }
    // Reached only when a record was restored; the branch that generates a new game returns
    // earlier and leaves currentSave alone.
    currentSave = record;
}

// The part of a new game that GenerateGame and FakeGenerateGame share. It neither touches the
// field nor saves.
void SaveLoadManager::GenerateAllButTiles() {
    if (InventoryManager::instance) InventoryManager::instance->GenerateInventory();
    if (PlayerController::instance) PlayerController::instance->SetEnergy(0, true);
    if (SeedShopScript::instance) SeedShopScript::instance->ChangeSeedsNewDay();
    if (ToolShopPanel::instance) ToolShopPanel::instance->ChangeTools();
    if (!Training() && BuildingShopPanel::instance) BuildingShopPanel::instance->Initialize();
    if (TimeManager::instance) TimeManager::instance->GenerateDays(Training(), true);
}

// Only builds the new game in memory; LoadGame saves it afterwards.
void SaveLoadManager::GenerateGame() {
    if (SmartTilemap::instance) SmartTilemap::instance->GenerateTiles();
    GenerateAllButTiles();
}

void SaveLoadManager::FakeGenerateGame() {
    Log("Fake generating all except tiles");
    GenerateAllButTiles();
}

// Brackets a stretch in which the player must not act: true locks the input, false ends the
// stretch and stores the result.
void SaveLoadManager::Sequence(bool isStart) {
    if (isStart) {
        PlayerController::canInteract = false;
        return;
    }
    // Online, the text goes to the upload hook instead of the file, and the input stays locked on
    // return, so unlocking is left to the other side of the hook. With no hook set, online play
    // falls through to the ordinary save.
    if (Mode() == GameMode::Online && onlineUpload) {
        onlineUpload(GenerateJsonString());
        return;
    }
    PlayerController::canInteract = true;
    SaveGame();
}

// Reads the live state and changes nothing that outlasts the call. A missing manager leaves its
// fields at their defaults, so a complete record is written either way.
std::string SaveLoadManager::GenerateJsonString() const {
    SaveSources s;
    s.profile = profile;
    s.isTraining = Training();
    if (InventoryManager* inv = InventoryManager::instance) {
        s.money = inv->coins;
        s.allCrops = inv->AllCropsCollected;
        s.crops = inv->GetCollectedCropsData();
        s.seedsData = inv->GetSeedsData();
        s.toolsData = inv->GetToolsData();
        // The indexes 0, 1 and 2 select crops, tools and buildings. When there is no data an empty
        // array is used, which is written as [].
        s.cropBoughtData = inv->GetIsBoughtData(0).value_or(std::vector<bool>{});
        s.toolBoughtData = inv->GetIsBoughtData(1).value_or(std::vector<bool>{});
        s.buildingBoughtData = inv->GetIsBoughtData(2).value_or(std::vector<bool>{});
    }
    if (PlayerController::instance) s.energy = PlayerController::instance->curEnergy;
    if (TimeManager* t = TimeManager::instance) {
        s.currentDay = t->day;
        s.dayOfWeek = t->DayOfWeek;
        s.daysData = t->GetDaysData();
    }
    s.Date =
        s.isTraining ? GameSaveProfile::TrainingDate(s.currentDay) : GameSaveProfile::DateText(engine().clock().Now());
    if (SmartTilemap* field = SmartTilemap::instance) {
        // A bought sprinkler whose target is still carried is not paid for:
        // the record shows the sand a cancel would leave, so quitting now
        // never keeps it. The live cells are put back at once.
        std::vector<std::pair<SmartTile*, TileType>> unpaid;
        if (PlayerController::instance)
            for (const Vector3Int c : PlayerController::instance->UnpaidBuildingCells())
                if (SmartTile* cell = field->GetTile(c)) {
                    // The real type is noted before Sand replaces it, since this list is the only
                    // place it can be put back from.
                    unpaid.emplace_back(cell, cell->type);
                    cell->type = TileType::Sand;
                }
        // Must stay between the swap to sand and the loop that undoes it: earlier, the unpaid
        // building would be saved; later, it would be saved as well.
        s.tilesData = field->GetTilesData();
        for (auto& [cell, type] : unpaid) cell->type = type;
    }
    if (BuildingShopPanel::instance) s.buildingPrice = BuildingShopPanel::instance->GetBuildingPrice();
    if (SeedShopScript* shop = SeedShopScript::instance) {
        s.seedShopButtonData = shop->GetButtonsData();
        s.seedShopChangeButton = shop->ChangeButtonShown();
        s.ambar = shop->AmbarType;
    }
    if (ToolShopPanel* shop = ToolShopPanel::instance) {
        s.toolShopButtonsData = shop->GetButtons();
        s.toolShopChangeButton = shop->ChangeButtonShown();
    }
    return BuildSaveProfile(s).ToJson();
}

// True means that nothing went wrong, not that a file was written: the two early returns skip the
// save on purpose and still answer true.
bool SaveLoadManager::SaveGame() {
    if (GameModeManager::instance && GameModeManager::instance->DoNotSave) return true;
    // Set by ClearSaveAndReload. Without this test a late save from the old scene would bring the
    // deleted game back.
    if (saveDropped_) return true;
    // Covers a save requested before Start has set the paths.
    if (filepath.empty()) SetPaths(ProfileOf(Mode()));
    std::string error;
    // The text is made once, so the hook, the save file and the day's backup all get the same
    // state.
    const std::string text = GenerateJsonString();
    if (beforeWrite) beforeWrite(text);
    if (!WriteFileAtomically(filepath, text, &error)) {
        engine().log().Error("The game could not be saved to " + filepath + ": " + error);
        return false;
    }
    // Counts only saves that reached the file. A backup that fails after this point is just a
    // warning, because the save itself is already in place.
    ++saveCount;
    // The first save of a day is also that day's version.
    if (!KeepDailyBackup(filepath, text, ToLocal(engine().clock().Now()), false, &error))
        engine().log().Warning("The day's backup of " + filepath + " could not be written: " + error);
    return true;
}

std::vector<SaveBackup> SaveLoadManager::Backups() const { return ListBackups(filepath); }

// Nothing is written until the chosen version has been found, read and parsed, so an unknown date
// or a damaged backup leaves the current save alone.
bool SaveLoadManager::RestoreBackup(const std::string& date) {
    ILog& log = engine().log();
    const std::vector<SaveBackup> all = Backups();
    const auto chosen = std::find_if(all.begin(), all.end(), [&](const SaveBackup& b) { return b.date == date; });
    // The whole text is taken into memory first because the next steps may destroy its file.
    // Today's version is about to be replaced, and when 7 older ones exist, adding today's makes 8
    // and prunes the oldest, which may be the one chosen.
    const std::optional<std::string> text = chosen == all.end() ? std::nullopt : ReadTextFile(chosen->file);
    if (!text || !GameSaveProfile::LoadFromString(*text, log)) {
        log.Error("There is no readable backup of " + filepath + " from " + date);
        return false;
    }
    // The game as it stands becomes today's version first, so the restore
    // itself can be undone from the list.
    std::string error;
    if (beforeWrite) beforeWrite(*text);
    // The order of the two writes matters: if the current game cannot be backed up, || stops there
    // and the save file is not overwritten.
    if (!KeepDailyBackup(filepath, GenerateJsonString(), ToLocal(engine().clock().Now()), true, &error) ||
        !WriteFileAtomically(filepath, *text, &error)) {
        log.Error("The backup from " + date + " could not be restored: " + error);
        return false;
    }
    log.Info("The game of " + date + " was restored to " + filepath);
    // The scene starts again from the restored file; no save before that.
    engine().LoadScene(engine().ActiveSceneIndex());
    return true;
}

// Saves first because the scene that starts next reads its game from the file.
void SaveLoadManager::Reload() {
    SaveGame();
    engine().LoadScene(engine().ActiveSceneIndex());
}

// The flag is set before the scene change, so whatever still runs in the old scene can no longer
// save.
void SaveLoadManager::ClearSaveAndReload() {
    ClearSave();
    saveDropped_ = true;
    engine().LoadScene(engine().ActiveSceneIndex());
}

// Wipes the preference store, not the save files. The kept value has to be read before DeleteAll
// and written back after it.
void SaveLoadManager::ClearAll() {
    // The one preference a full wipe keeps.
    IPreferenceStore& prefs = engine().prefs();
    const int kept = prefs.GetInt("SaveDropped 26.02", 0);
    prefs.DeleteAll();
    prefs.SetInt("SaveDropped 26.02", kept);
    // The settings live on across scenes: they must forget the wiped values
    // too, or their next change would write them back.
    if (SettingsManager::instance) SettingsManager::instance->ReloadSettings();
    engine().LoadScene(engine().ActiveSceneIndex());
}

// A file that is already gone is no error here, and the dated backups beside it stay. `filepath`
// must have been set, or nothing is removed.
void SaveLoadManager::ClearSave() {
    std::error_code ec;
    std::filesystem::remove(filepath, ec);
}

}  // namespace sotka
