/*
 * Picks the data folder by trying sources in a fixed order, and reads whole files as unchanged
 * bytes.
 */
#include "platform/DataFiles.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#ifndef SOTKA_SOURCE_DATA_DIR
#define SOTKA_SOURCE_DATA_DIR ""
#endif

namespace sotka {

std::filesystem::path GameDataRoot() {
    if (const char* env = std::getenv("SOTKA_GAME_DATA"); env && *env) return env;
    std::error_code ec;
    const std::filesystem::path built(SOTKA_SOURCE_DATA_DIR);
    // A configured folder that no longer exists falls through to the next choice.
    if (!built.empty() && std::filesystem::is_directory(built, ec)) return built;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return exe.parent_path() / "data";
    return "data";
}

std::optional<std::string> ReadTextFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    // An empty file sets the fail state on ss, not on in, so it yields an empty string.
    if (in.bad()) return std::nullopt;
    return ss.str();
}

}  // namespace sotka
