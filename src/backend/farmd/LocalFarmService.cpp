#include "backend/farmd/LocalFarmService.h"

#include <iostream>
#include <memory>

#include "backend/farmd/EmbeddedFarmService.h"
#include "online/DBManager.h"
#include "platform/AppData.h"
#include "scenes/PlayScene.h"

namespace sotka {

namespace {

std::unique_ptr<EmbeddedFarmService>& Local() {
    static std::unique_ptr<EmbeddedFarmService> service;
    return service;
}

void StartWhenNobodyListens() {
    DBManager* db = DBManager::instance;
    if (!db || db->baseAddress != DBManager::kDefaultAddress || Local()) return;
    if (EmbeddedFarmService::SomeoneListens("127.0.0.1", 8765)) return;
    EmbeddedFarmService::Options o;
    o.database = AppDataDir() / "farms.db";
    o.outbox = AppDataDir() / "farm-outbox.jsonl";
    o.port = 8765;
    std::string error;
    Local() = EmbeddedFarmService::Start(o, &error);
    if (!Local()) {
        db->engine().log().Warning("The local farm service could not start: " + error);
        return;
    }
    db->engine().log().Info("The farm service runs in this game on 127.0.0.1:8765");
    db->confirmationHint = "Сервис ферм запущен в этой игре: код подтверждения записан в файл " + o.outbox.string();
}

}  // namespace

void UseFarmService(const std::string& address) {
    if (!address.empty()) farmServiceOverride = address;
    farmServiceHook = StartWhenNobodyListens;
}

void StopLocalFarmService() { Local().reset(); }

}  // namespace sotka
