#pragma once
// Authoring of the main menu, scene 0: the menu's buttons, the logo that
// starts the crop rain, the rain's layer and ground, the encyclopedia, the
// online placeholder and the services that live for the whole run, all
// from data/scenes/menu.json.

#include <filesystem>

#include "platform/Scene.h"
#include "scenes/SceneData.h"

namespace sotka {

inline constexpr int kMenuSceneIndex = 0;
inline constexpr const char* kMenuSceneFile = "scenes/menu.json";

void BuildMenuScene(Engine& engine, Scene& scene, const MenuSceneData& data, const std::filesystem::path& dataRoot);
void RegisterMenuScene(Engine& engine, std::filesystem::path dataRoot);

}  // namespace sotka
