#include "online/OnlineFarm.h"

#include <algorithm>

#include "online/DBManager.h"
#include "persistence/SaveLoadManager.h"
#include "player/PlayerController.h"
#include "ui/DebugManager.h"

namespace sotka {

namespace {

void InGameLog(Engine& engine, const std::string& line) {
    if (DebugManager::instance)
        DebugManager::instance->Log(line);
    else
        engine.log().Info(line);
}

std::string Reason(int status) {
    if (status == 0) return "сервис не отвечает";
    if (status == 404) return "ферма не найдена или пароль изменён";
    return "ошибка " + std::to_string(status);
}

}  // namespace

void OnlineFarm::Awake() {
    if (!instance) instance = this;
}

void OnlineFarm::OnDestroy() { Unregister(this); }

void OnlineFarm::Start() {
    if (DBManager* db = DBManager::instance) {
        curPlayer = db->tmpPlayer;
        curFarm = db->tmpFarm;
    }
    if (curPlayer.Id == -1) engine().log().Info("Player is not loaded");
    if (ChatText) ChatText->text.clear();
    if (FarmIdText) FarmIdText->text = "Ферма номер #" + std::to_string(curFarm.Id);
    // Until the first fetch has restored the farm's game there is nothing to
    // play, and nothing that may be uploaded over the shared farm.
    PlayerController::canInteract = false;
    SetSync(Sync::Waiting);
    StartRoutine(FarmUpdater());
}

void OnlineFarm::Update(float) {
    if (ChatInput && !ChatInput->text.empty() && engine().input().GetKeyDown(Key::Escape)) ChatInput->SetText("");
}

Routine OnlineFarm::FetchFarm() {
    DBManager* db = DBManager::instance;
    if (!db) co_return;
    ++fetches;
    co_await db->GetFarm(curFarm.Id, curFarm.Password, curPlayer, [this](const Farm& f) { UpdateLocalFarm(f); });
}

Routine OnlineFarm::FarmUpdater() {
    co_await FetchFarm();
    double backoff = kFirstBackoff;
    for (;;) {
        DBManager* db = DBManager::instance;
        if (!db) co_return;
        // The last seen stamp parks the poll on the service until the farm
        // changes; a fetch still owed asks without it, for a quick answer.
        std::optional<std::string> since;
        if (lastFetchOk_ && !curFarm.FarmPostDate.empty()) since = curFarm.FarmPostDate;
        ++polls;
        pollInFlight = true;
        co_await db->GetDates(
            curFarm.Id, curFarm.Password, [this](const Farm& f) { IsNeedToUpdate(f); }, since);
        pollInFlight = false;
        if (!lastPollOk_) {
            co_await WaitSeconds{backoff};
            backoff = std::min(backoff * 2, kMaxBackoff);
        } else if (lastFetchOk_) {
            backoff = kFirstBackoff;
        }
        const bool idle = !isPutting && PlayerController::canInteract;
        if (lastPollOk_ && uploadPending && idle && SaveLoadManager::instance) {
            // The change that did not reach the service goes again; it is the
            // newest state of this player, and the last upload wins.
            PlayerController::canInteract = false;
            ChangeFarmAndPut(SaveLoadManager::instance->GenerateJsonString());
            co_await EndOfFrame{};
        } else if ((NeedToUpdateFarm || !lastFetchOk_) && !isPutting && !uploadPending) {
            // A change still owed to the service is never overwritten by a
            // fetch: it goes first, once the service answers again.
            co_await FetchFarm();
            // A refused fetch (a farm gone, a password changed) is not asked
            // again at once either.
            if (!lastFetchOk_) {
                co_await WaitSeconds{backoff};
                backoff = std::min(backoff * 2, kMaxBackoff);
            }
        } else {
            co_await EndOfFrame{};
        }
    }
}

void OnlineFarm::IsNeedToUpdate(const Farm& datesHolder) {
    NeedToUpdateFarm = curFarm.FarmPostDate != datesHolder.FarmPostDate;
    curFarm.FarmPostDate = datesHolder.FarmPostDate;
    lastPollOk_ = !datesHolder.FarmPostDate.empty();
    if (!lastPollOk_)
        SetSync(Sync::Offline, Reason(DBManager::instance ? DBManager::instance->lastDatesStatus : 0));
    else if (sync == Sync::Offline && !uploadPending && lastFetchOk_)
        SetSync(Sync::InStep);
}

void OnlineFarm::UpdateLocalFarm(const Farm& newFarm) {
    NeedToUpdateFarm = false;
    if (newFarm.Id == 0) {
        // No answer, or a refusal: this is not a farm without a game. The
        // local game stays, and the next round fetches again.
        lastFetchOk_ = false;
        SetSync(Sync::Offline, Reason(DBManager::instance ? DBManager::instance->lastFarmStatus : 0));
        return;
    }
    lastFetchOk_ = true;
    const std::string password = curFarm.Password;
    curFarm = newFarm;
    if (curFarm.Password.empty()) curFarm.Password = password;
    SaveLoadManager* save = SaveLoadManager::instance;
    const bool first = !gameLoaded_;
    if (!newFarm.JsonString.empty()) {
        if (save) save->LoadGame(newFarm.JsonString);
        gameLoaded_ = true;
        InGameLog(engine(), "Synchronizing local Farm");
        if (!isPutting) SetSync(uploadPending ? Sync::Offline : Sync::InStep, syncReason);
    } else {
        if (save) save->GenerateGame();
        gameLoaded_ = true;
        InGameLog(engine(), "Posting generated online Farm");
        ChangeFarmAndPut(save ? save->GenerateJsonString() : std::string());
    }
    if (first && !isPutting) PlayerController::canInteract = true;
}

void OnlineFarm::ChangeFarmAndPut(const std::string& JsonString) {
    DBManager* db = DBManager::instance;
    if (!gameLoaded_ || !db) {
        // Nothing of the farm is here yet: an empty game must never go over
        // the shared one.
        PlayerController::canInteract = gameLoaded_;
        return;
    }
    isPutting = true;
    ++putsInFlight_;
    curFarm.JsonString = JsonString;
    SetSync(Sync::Uploading);
    StartRoutine(db->PutFarm(curFarm, curPlayer, [this](const Farm& f) { EndPutting(f); }));
}

void OnlineFarm::EndPutting(const Farm& farm) {
    putsInFlight_ = std::max(0, putsInFlight_ - 1);
    isPutting = putsInFlight_ > 0;
    PlayerController::canInteract = true;
    if (farm.Id == 0) {
        uploadPending = true;
        SetSync(Sync::Offline, "изменения не отправлены (" +
                                   Reason(DBManager::instance ? DBManager::instance->lastPutStatus : 0) +
                                   "), повторим");
        return;
    }
    uploadPending = false;
    // The service's stamp of this very upload: the poll that it wakes then
    // does not fetch our own game back.
    if (!farm.FarmPostDate.empty()) curFarm.FarmPostDate = farm.FarmPostDate;
    if (!isPutting) SetSync(Sync::InStep);
}

void OnlineFarm::ToMenu() { engine().LoadScene(0); }

void OnlineFarm::SetSync(Sync state, std::string reason) {
    sync = state;
    syncReason = state == Sync::Offline ? std::move(reason) : std::string();
    if (SyncText) SyncText->text = SyncLine();
}

std::string OnlineFarm::SyncLine() const {
    switch (sync) {
        case Sync::Waiting:
            return "Загружаем ферму…";
        case Sync::InStep:
            return "<color=#2E7D32>●</color> Ферма синхронизирована";
        case Sync::Uploading:
            return "<color=#F9A825>●</color> Отправляем изменения…";
        case Sync::Offline:
            return "<color=#C62828>●</color> Нет связи с сервисом ферм: " + syncReason;
    }
    return {};
}

}  // namespace sotka
