#include "backend/headless/ScenarioRunner.h"

#include <charconv>
#include <istream>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "field/SmartTilemap.h"
#include "scenes/PlayScene.h"
#include "tiles/SmartTile.h"

namespace sotka {

namespace {

// A bad line: the message is printed with the line's number.
struct ScenarioError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

int ParseInt(const std::string& s) {
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) throw ScenarioError("not an integer: " + s);
    return v;
}

std::string CoordKey(Vector3Int c) { return std::to_string(c.x) + "," + std::to_string(c.y); }

constexpr std::pair<const char*, Capability> kTests[] = {
    {"hoe", Capability::Hoe},         {"seed", Capability::Seed},         {"water", Capability::Water},
    {"collect", Capability::Collect}, {"newday", Capability::NewDay},     {"erosion", Capability::Erosion},
    {"click", Capability::Click},     {"building", Capability::Building},
};

}  // namespace

ScenarioRunner::ScenarioRunner(std::filesystem::path gameData, std::ostream& out)
    : gameData_(std::move(gameData)), out_(out), engine_(std::make_unique<Engine>()) {
    loop_ = std::make_unique<VirtualLoop>(*engine_);
    RegisterGameScenes(*engine_, gameData_);
    engine_->LoadScene(3);
    engine_->Step(0);

    auto field = [] {
        if (!SmartTilemap::instance) throw ScenarioError("the scene has no field");
        return SmartTilemap::instance;
    };
    auto cellAt = [field](const Args& a) {
        const Vector3Int c{ParseInt(a[1]), ParseInt(a[2]), 0};
        SmartTile* t = field()->GetTile(c);
        if (!t) throw ScenarioError("no cell at " + CoordKey(c));
        return t;
    };

    Register("field", 1, [field](const Args& a) {
        if (a[1] != "new") throw ScenarioError("expected: field new");
        field()->GenerateTiles();
    });
    Register("set", 3, [cellAt](const Args& a) {
        auto type = ParseEnum<TileType>(a[3]);
        if (!type) throw ScenarioError("unknown tile type: " + a[3]);
        cellAt(a)->SwitchType(*type, AnimationType::None);
    });
    Register("can", 3, [this, cellAt](const Args& a) {
        for (const auto& [name, cap] : kTests)
            if (a[3] == name) {
                out_ << (cellAt(a)->Test(cap) ? "true" : "false") << "\n";
                return;
            }
        throw ScenarioError("unknown test: " + a[3]);
    });
    Register("dump", 0, [this, field](const Args&) {
        nlohmann::ordered_json j;
        j["field"] = field()->GetTilesData();
        nlohmann::ordered_json cells = nlohmann::ordered_json::object();
        for (const auto& e : field()->tiles) cells[CoordKey(e.coord)] = NameOrNumber(e.tile->type);
        j["cells"] = std::move(cells);
        out_ << j.dump() << "\n";
    });
}

ScenarioRunner::~ScenarioRunner() = default;

void ScenarioRunner::Register(const std::string& name, std::size_t argc, std::function<void(const Args&)> handler) {
    commands_[name] = Command{argc, std::move(handler)};
}

void ScenarioRunner::Execute(const Args& words) {
    auto it = commands_.find(words[0]);
    if (it == commands_.end()) throw ScenarioError("unknown command: " + words[0]);
    if (words.size() - 1 != it->second.argc)
        throw ScenarioError(words[0] + " takes " + std::to_string(it->second.argc) + " argument(s)");
    it->second.handler(words);
}

int ScenarioRunner::Run(std::istream& script, std::ostream& err) {
    std::string line;
    for (int number = 1; std::getline(script, line); ++number) {
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        Args args;
        for (std::string w; words >> w;) args.push_back(w);
        if (args.empty()) continue;
        try {
            Execute(args);
        } catch (const ScenarioError& e) {
            out_.flush();
            err << "line " << number << ": " << e.what() << "\n";
            return 1;
        }
    }
    return 0;
}

}  // namespace sotka
