#pragma once
// The app's private data directory: the player's saves and preferences live
// here, never beside the shipped design data. These functions only name the
// folders; whatever writes a file creates its folder on demand.

#include <filesystem>

namespace sotka {

// $SOTKA_DATA_DIR when set and non-empty (tests and scenarios point it at a
// scratch folder); else $XDG_DATA_HOME/sotka when that is an absolute path
// (the XDG rules say a relative one is invalid and must be ignored); else
// ~/.local/share/sotka, with the home folder taken from $HOME or, when that
// is unset or empty, from the password database.
std::filesystem::path AppDataDir();

// AppDataDir()/saves: one save file per game mode, and the last created farm.
std::filesystem::path SavesDir();

}  // namespace sotka
