#pragma once
// The desktop game's default farm service: when the game's farm service
// address is the default one (http://127.0.0.1:8765/api/) and nothing listens
// there when the first request is about to go, the game starts the service
// itself on that address, on farms.db in its data folder. A second game
// window on the same machine then finds it listening and shares it. Any
// other address (services.json, --farm-service, SOTKA_FARM_SERVICE) is used
// as it is.

#include <string>

namespace sotka {

// Sets the farm service address of the scenes (an empty `address` keeps
// services.json's) and arms the start of the local service.
void UseFarmService(const std::string& address);

// Stops the local service if this process started one.
void StopLocalFarmService();

}  // namespace sotka
