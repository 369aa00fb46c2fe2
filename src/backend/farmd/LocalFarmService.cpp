/*
 * Holds at most one farm service for the process, in a function static, and starts it when the
 * hook is asked about the default address and nobody answers there. The hook's text tells the
 * player where the confirmation codes land; it is empty when this process runs no service for that
 * address.
 */
#include "backend/farmd/LocalFarmService.h"

#include <iostream>
#include <memory>

#include "backend/farmd/EmbeddedFarmService.h"
#include "platform/AppData.h"
#include "platform/Log.h"
#include "scenes/PlayScene.h"

namespace sotka {

namespace {

std::unique_ptr<EmbeddedFarmService>& Local() {
    static std::unique_ptr<EmbeddedFarmService> service;
    return service;
}

std::string Hint() {
    return "Сервис ферм работает внутри этой игры: код подтверждения записан в файл " +
           Local()->options().outbox.string();
}

constexpr const char* kDefaultAddress = "http://127.0.0.1:8765/api/";

std::string StartWhenNobodyListens(const std::string& address, ILog& log) {
    if (address != kDefaultAddress) return {};
    // Comes before the probe, since this game's own service would answer the probe and the hint
    // would be lost from the second call on.
    if (Local()) return Hint();
    if (EmbeddedFarmService::SomeoneListens("127.0.0.1", 8765)) return {};
    EmbeddedFarmService::Options o;
    o.database = AppDataDir() / "farms.db";
    o.outbox = AppDataDir() / "farm-outbox.jsonl";
    o.port = 8765;
    std::string error;
    Local() = EmbeddedFarmService::Start(o, &error);
    if (!Local()) {
        log.Warning("The local farm service could not start: " + error);
        return {};
    }
    log.Info("The farm service runs in this game on 127.0.0.1:8765");
    return Hint();
}

}  // namespace

void UseFarmService(const std::string& address) {
    if (!address.empty()) farmServiceOverride = address;
    farmServiceHook = StartWhenNobodyListens;
}

void StopLocalFarmService() { Local().reset(); }

}  // namespace sotka
