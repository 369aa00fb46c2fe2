#pragma once
// What the fuzz targets share: a scratch data folder for the whole run, so
// that no target ever touches the player's saves, and the shipped design
// data of the checkout.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/DataFiles.h"

namespace sotka::fuzz {

inline const std::filesystem::path& ScratchDir() {
    static const std::filesystem::path dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "sotka-fuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        setenv("SOTKA_DATA_DIR", tmpl.c_str(), 1);
        // Kept on the heap: the static path is gone when exit handlers run.
        static const std::string* folder = new std::string(tmpl);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*folder, ec);
        });
        return std::filesystem::path(tmpl);
    }();
    return dir;
}

}  // namespace sotka::fuzz
