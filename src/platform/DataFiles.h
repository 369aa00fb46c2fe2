#pragma once
// Where the game's shipped design data lives and how text files are read.
// The data folder is $SOTKA_GAME_DATA when set, else the folder the build
// was configured with (a checkout), else data/ beside the executable.

#include <filesystem>
#include <optional>
#include <string>

namespace sotka {

std::filesystem::path GameDataRoot();
std::optional<std::string> ReadTextFile(const std::filesystem::path& path);

}  // namespace sotka
