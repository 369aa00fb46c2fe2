#include "scenes/SceneData.h"

#include <set>

#include <nlohmann/json.hpp>

#include "catalogue/CatalogueData.h"

namespace sotka {

using nlohmann::json;

namespace {

// Small typed readers over one JSON object that report through DataReport.
class ObjectReader {
public:
    ObjectReader(const json& obj, std::string path, DataReport& rep) : obj_(obj), path_(std::move(path)), rep_(rep) {}

    void Text(const char* key, std::string& out) {
        if (auto* v = Get(key)) v->is_string() ? void(out = v->get<std::string>()) : Bad(key, "expected a text");
    }
    void Bool(const char* key, bool& out) {
        if (auto* v = Get(key)) v->is_boolean() ? void(out = v->get<bool>()) : Bad(key, "expected true or false");
    }
    void Int(const char* key, int& out) {
        if (auto* v = Get(key)) v->is_number_integer() ? void(out = v->get<int>()) : Bad(key, "expected an integer");
    }
    void Float(const char* key, float& out) {
        if (auto* v = Get(key)) v->is_number() ? void(out = v->get<float>()) : Bad(key, "expected a number");
    }
    template <class E>
    void Enum(const char* key, E& out) {
        std::string name;
        if (!Get(key)) return;
        Text(key, name);
        if (auto e = ParseEnum<E>(name))
            out = *e;
        else
            Bad(key, "unknown name \"" + name + "\"");
    }
    const json* Object(const char* key) {
        const json* v = Get(key);
        if (v && !v->is_object()) {
            Bad(key, "expected an object");
            return nullptr;
        }
        return v;
    }
    // Reports every key that no reader asked for.
    void ReportUnknown() {
        for (auto it = obj_.begin(); it != obj_.end(); ++it)
            if (!seen_.count(it.key())) rep_.Problem(Path(it.key().c_str()), "unknown key");
    }
    std::string Path(const char* key) const { return path_.empty() ? key : path_ + "." + key; }

private:
    const json* Get(const char* key) {
        seen_.insert(key);
        auto it = obj_.find(key);
        return it == obj_.end() ? nullptr : &*it;
    }
    void Bad(const char* key, const std::string& what) { rep_.Problem(Path(key), what); }

    const json& obj_;
    std::string path_;
    DataReport& rep_;
    std::set<std::string> seen_;
};

}  // namespace

std::optional<PlaySceneData> LoadPlaySceneData(const std::filesystem::path& file, ILog& log) {
    DataReport rep(log, file.string());
    const json doc = ReadJsonFile(file, rep);
    if (!doc.is_object()) {
        if (!doc.is_null()) rep.Problem("(top)", "expected an object");
        return std::nullopt;
    }
    PlaySceneData d;
    ObjectReader top(doc, "", rep);
    top.Text("name", d.name);
    top.Int("index", d.index);
    top.Enum("GameMode", d.mode.GameMode);
    if (const json* sw = top.Object("switches")) {
        ObjectReader r(*sw, "switches", rep);
        for (const char* name : GameModeData::kSwitchNames) r.Bool(name, *d.mode.SwitchByName(name));
        r.ReportUnknown();
    }
    if (const json* cat = top.Object("catalogue")) {
        ObjectReader r(*cat, "catalogue", rep);
        r.Text("tiles", d.tilesFile);
        r.Text("crops", d.cropsFile);
        r.Text("tools", d.toolsFile);
        r.Text("buildings", d.buildingsFile);
        r.Text("weather", d.weatherFile);
        r.ReportUnknown();
    }
    if (const json* field = top.Object("field")) {
        ObjectReader r(*field, "field", rep);
        r.Float("animtime", d.animtime);
        r.Float("cellWidth", d.cellWidth);
        r.ReportUnknown();
    }
    if (const json* anim = top.Object("toolsAnimation")) {
        ObjectReader r(*anim, "toolsAnimation", rep);
        r.Text("hoeAnimation", d.hoeAnimation);
        r.Text("watercanAnimation", d.watercanAnimation);
        r.Float("animationTime", d.animationTime);
        r.ReportUnknown();
    }
    if (const json* player = top.Object("player")) {
        ObjectReader r(*player, "player", rep);
        r.Int("maxEnergy", d.maxEnergy);
        r.Float("clickDistance", d.clickDistance);
        r.ReportUnknown();
    }
    if (const json* inv = top.Object("inventory")) {
        ObjectReader r(*inv, "inventory", rep);
        r.Int("startCoins", d.startCoins);
        r.ReportUnknown();
    }
    if (const json* shops = top.Object("shops")) {
        ObjectReader r(*shops, "shops", rep);
        r.Int("seedChangeCost", d.seedChangeCost);
        r.Int("toolChangeCost", d.toolChangeCost);
        r.ReportUnknown();
    }
    top.Text("audio", d.audioFile);
    top.Text("tutorial", d.tutorialFile);
    top.ReportUnknown();
    return d;
}

}  // namespace sotka
