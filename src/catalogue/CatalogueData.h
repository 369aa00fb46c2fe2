#pragma once
// Reading the catalogue from the design data's JSON. A bad entry is reported
// as a warning naming the file and the key, and the rest still loads: a typo
// in a data file must never take the game down.

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalogue/CatalogueTables.h"
#include "catalogue/TilesTable.h"
#include "platform/Log.h"

namespace sotka {

// Collects the problems of one file; each becomes one warning line
// "<file>: <key path>: <problem>".
class DataReport {
public:
    DataReport(ILog& log, std::string file) : log_(log), file_(std::move(file)) {}
    void Problem(const std::string& keyPath, const std::string& what);
    int problems() const { return problems_; }
    const std::string& file() const { return file_; }

private:
    ILog& log_;
    std::string file_;
    int problems_ = 0;
};

std::vector<CropSO> ReadCrops(const nlohmann::json& doc, DataReport& report);
std::vector<ToolSO> ReadTools(const nlohmann::json& doc, DataReport& report);
std::vector<BuildingSO> ReadBuildings(const nlohmann::json& doc, DataReport& report);
std::vector<WeatherSO> ReadWeathers(const nlohmann::json& doc, DataReport& report);
// Fills `groups` and `BuildingGroups` of the table.
void ReadTileGroups(const nlohmann::json& doc, TilesTable& table, DataReport& report);

// Parses a whole data file; a missing file or bad JSON is one problem and
// answers null.
nlohmann::json ReadJsonFile(const std::filesystem::path& path, DataReport& report);

}  // namespace sotka
