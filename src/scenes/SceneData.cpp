/*
 * Turns the JSON files of the play scenes, the menu and the encyclopedia into plain data structs.
 * Each loader starts from a struct with its defaults and lets ObjectReader overwrite the fields
 * whose keys are present and well typed, so a bad entry costs one setting, not the whole file.
 * Problems go through DataReport with a dotted path to the key. Only a document that is not an
 * object makes a scene loader return nothing. The play and menu loaders then check ranges that the
 * types alone do not cover.
 */
#include "scenes/SceneData.h"

#include <cmath>
#include <limits>
#include <set>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "catalogue/CatalogueData.h"

namespace sotka {

using nlohmann::json;

namespace {

// Small typed readers over one JSON object that report through DataReport.
class ObjectReader {
public:
    // Keeps references to the object and the report, so both must outlive the reader. `path` is
    // the prefix put before keys in reports, empty for the top level of a file.
    ObjectReader(const json& obj, std::string path, DataReport& rep) : obj_(obj), path_(std::move(path)), rep_(rep) {}

    // The pattern of the typed readers: a missing key leaves `out` alone without a report, and a
    // wrong type is reported and also leaves it alone. The cast to void gives both branches of the
    // conditional the same type, as Bad returns void.
    void Text(const char* key, std::string& out) {
        if (auto* v = Get(key)) v->is_string() ? void(out = v->get<std::string>()) : Bad(key, "expected a text");
    }
    void Bool(const char* key, bool& out) {
        if (auto* v = Get(key)) v->is_boolean() ? void(out = v->get<bool>()) : Bad(key, "expected true or false");
    }
    void Int(const char* key, int& out) {
        // Takes only numbers written as integers: 5 passes, 5.0 is reported. Float below accepts
        // both forms.
        if (auto* v = Get(key)) v->is_number_integer() ? void(out = v->get<int>()) : Bad(key, "expected an integer");
    }
    void Float(const char* key, float& out) {
        if (auto* v = Get(key)) v->is_number() ? void(out = v->get<float>()) : Bad(key, "expected a number");
    }
    template <class E>
    void Enum(const char* key, E& out) {
        std::string name;
        // Without this return a missing key would go on to ParseEnum with an empty name and be
        // reported as unknown.
        if (!Get(key)) return;
        Text(key, name);
        if (auto e = ParseEnum<E>(name))
            out = *e;
        else
            Bad(key, "unknown name \"" + name + "\"");
    }
    // Both coordinates are set or neither: a list of one or three numbers, or one with a text in
    // it, leaves the point as it was.
    void Point(const char* key, Vec2& out) {
        if (auto* v = Get(key)) {
            if (v->is_array() && v->size() == 2 && (*v)[0].is_number() && (*v)[1].is_number())
                out = {(*v)[0].get<float>(), (*v)[1].get<float>()};
            else
                Bad(key, "expected [x, y]");
        }
    }
    // Returns null both for a missing key and for a wrong type, so the caller needs one test; only
    // the wrong type is reported. Object works the same way.
    const json* Array(const char* key) {
        const json* v = Get(key);
        if (v && !v->is_array()) {
            Bad(key, "expected a list");
            return nullptr;
        }
        return v;
    }
    void IntList(const char* key, std::vector<int>& out) {
        const json* v = Get(key);
        if (!v) return;
        if (!v->is_array()) return Bad(key, "expected an array of integers");
        // Collected aside and moved over at the end, so one bad element leaves the whole default
        // list in place: [100, "x", 300] changes nothing. An empty list is valid and does replace
        // the default.
        std::vector<int> list;
        for (const json& e : *v) {
            if (!e.is_number_integer()) return Bad(key, "expected an array of integers");
            list.push_back(e.get<int>());
        }
        out = std::move(list);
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
        // Works from the keys recorded by Get, so call it after the last read on this reader; a
        // key read later would be reported as unknown.
        for (auto it = obj_.begin(); it != obj_.end(); ++it)
            if (!seen_.count(it.key())) rep_.Problem(Path(it.key().c_str()), "unknown key");
    }
    // Joins prefix and key with a dot: "market" and "cropPrice" give "market.cropPrice". At the
    // top level the key stands alone, without a leading dot.
    std::string Path(const char* key) const { return path_.empty() ? key : path_ + "." + key; }

private:
    const json* Get(const char* key) {
        // Recorded before the lookup and whatever the type turns out to be, so a key with a bad
        // value gets its type report but is not called unknown as well.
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

// Reads the sections one by one, each with a reader of its own that reports its unknown keys under
// the section's name. A missing section keeps its defaults. Range checks come last, once the
// values are in place.
std::optional<PlaySceneData> LoadPlaySceneData(const std::filesystem::path& file, ILog& log) {
    DataReport rep(log, file.string());
    const json doc = ReadJsonFile(file, rep);
    if (!doc.is_object()) {
        // A null document gets no line here, while a list or a bare number does. Either way the
        // caller receives no data, and RegisterGameScenes then builds the refusal scene.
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
        // The names come from GameModeData itself, and the result of SwitchByName is dereferenced
        // unchecked, so every name in kSwitchNames must be one that SwitchByName knows.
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
    if (const json* market = top.Object("market")) {
        ObjectReader r(*market, "market", rep);
        r.IntList("buildingPriceProgression", d.buildingPriceProgression);
        r.Int("cropPrice", d.cropPrice);
        r.Int("toolPrice", d.toolPrice);
        r.ReportUnknown();
        // A price of 0 would read as moving a building already owned, and
        // nothing would be bought.
        for (int price : d.buildingPriceProgression)
            if (price <= 0) {
                rep.Problem("market.buildingPriceProgression", "every price must be above 0");
                // One line is enough for the whole list: 100, 0, -5 gives a single report.
                break;
            }
        if (d.cropPrice < 0) rep.Problem("market.cropPrice", "must not be below 0");
        if (d.toolPrice < 0) rep.Problem("market.toolPrice", "must not be below 0");
    }

    top.Text("audio", d.audioFile);
    top.Text("tutorial", d.tutorialFile);
    top.Text("encyclopedia", d.encyclopediaFile);
    top.Text("tutorial", d.tutorialFile);
    top.ReportUnknown();

    // Values the scene runs on every frame: out of range, they are reported
    // like any bad entry and the default holds.
    const PlaySceneData defaults;
    // Keeps `value` if it lies between `low` and the largest finite value of its type, otherwise
    // reports it and puts the fallback back. For a float this also turns away infinity, and NaN,
    // which fails every comparison. For an int the upper bound always holds. A maxEnergy of 0 with
    // a low of 1 ends up as the default.
    auto atLeast = [&rep](const char* key, auto& value, auto low, auto fallback, const char* what) {
        if (value >= low && value <= std::numeric_limits<std::decay_t<decltype(value)>>::max()) return;
        rep.Problem(key, what);
        value = fallback;
    };
    // Differs from atLeast in refusing 0 itself, which a lower bound of 0 would let through.
    auto positive = [&rep](const char* key, float& value, float fallback) {
        if (std::isfinite(value) && value > 0) return;
        rep.Problem(key, "expected a number above 0");
        value = fallback;
    };
    // BuildPlayScene divides the screen size by 26 cell widths to scale the camera, so a width of
    // 0 would leave no usable scale.
    positive("field.cellWidth", d.cellWidth, defaults.cellWidth);
    atLeast("field.animtime", d.animtime, 0.0f, defaults.animtime, "expected a number of 0 or more");
    atLeast("toolsAnimation.animationTime", d.animationTime, 0.0f, defaults.animationTime,
            "expected a number of 0 or more");
    atLeast("player.clickDistance", d.clickDistance, 0.0f, defaults.clickDistance, "expected a number of 0 or more");
    atLeast("player.maxEnergy", d.maxEnergy, 1, defaults.maxEnergy, "expected an integer of 1 or more");
    atLeast("inventory.startCoins", d.startCoins, 0, defaults.startCoins, "expected an integer of 0 or more");
    atLeast("shops.seedChangeCost", d.seedChangeCost, 0, defaults.seedChangeCost, "expected an integer of 0 or more");
    atLeast("shops.toolChangeCost", d.toolChangeCost, 0, defaults.toolChangeCost, "expected an integer of 0 or more");
    return d;
}

// Follows the same scheme as LoadPlaySceneData, but out-of-range rain values are replaced by fixed
// numbers written here, not by the struct's defaults.
std::optional<MenuSceneData> LoadMenuSceneData(const std::filesystem::path& file, ILog& log) {
    DataReport rep(log, file.string());
    const json doc = ReadJsonFile(file, rep);
    if (!doc.is_object()) {
        if (!doc.is_null()) rep.Problem("(top)", "expected an object");
        return std::nullopt;
    }
    MenuSceneData d;
    ObjectReader top(doc, "", rep);
    top.Text("name", d.name);
    top.Int("index", d.index);
    if (const json* cat = top.Object("catalogue")) {
        ObjectReader r(*cat, "catalogue", rep);
        r.Text("crops", d.cropsFile);
        r.Text("tools", d.toolsFile);
        r.Text("weather", d.weatherFile);
        r.ReportUnknown();
    }
    top.Text("audio", d.audioFile);
    top.Text("encyclopedia", d.encyclopediaFile);
    top.Text("title", d.title);
    if (const json* logo = top.Object("logo")) {
        ObjectReader r(*logo, "logo", rep);
        r.Text("label", d.logoLabel);
        r.Text("hint", d.logoHint);
        r.ReportUnknown();
    }
    // The complete list of actions a button may have, compared exactly and with case, so "Quit" is
    // unknown. A new action has to be added here or its buttons are dropped.
    static const std::set<std::string> kActions = {"scene", "online", "settings", "encyclopedia",
                                                   "chat",  "quit",   "fakeGame"};
    if (const json* buttons = top.Array("buttons")) {
        for (std::size_t i = 0; i < buttons->size(); ++i) {
            // Uses the position in the file, counting dropped buttons too, so "buttons[2]" is the
            // third entry of the list even if the first was refused.
            const std::string path = "buttons[" + std::to_string(i) + "]";
            if (!(*buttons)[i].is_object()) {
                rep.Problem(path, "expected an object");
                continue;
            }
            ObjectReader r((*buttons)[i], path, rep);
            MenuButtonData b;
            r.Text("name", b.name);
            r.Text("label", b.label);
            r.Text("hint", b.hint);
            r.Text("action", b.action);
            r.Int("scene", b.scene);
            r.Bool("danger", b.danger);
            // Comes before the checks that may drop the button, so its unknown keys are reported
            // in any case.
            r.ReportUnknown();
            if (!kActions.count(b.action)) {
                rep.Problem(r.Path("action"), "unknown action \"" + b.action + "\"");
                continue;
            }
            // Only these two actions have their index checked; a "quit" button with a negative
            // scene is kept. Whether the scene is registered is not checked here.
            if ((b.action == "scene" || b.action == "fakeGame") && b.scene < 0) {
                rep.Problem(r.Path("scene"), "a scene button needs a scene index");
                continue;
            }
            // Buttons that passed keep their order from the file; a refused one leaves no gap.
            d.buttons.push_back(std::move(b));
        }
    }
    if (const json* online = top.Object("online")) {
        ObjectReader r(*online, "online", rep);
        r.Text("title", d.onlineTitle);
        r.Text("text", d.onlineText);
        r.Text("close", d.onlineClose);
        r.ReportUnknown();
    }
    if (const json* chat = top.Object("chat")) {
        ObjectReader r(*chat, "chat", rep);
        r.Text("link", d.chatLink);
        // Both hide switches belong to the "chat" object. Written at the top level, they would
        // have no effect and be reported as unknown keys.
        r.Bool("hideDiscordButton", d.hideDiscordButton);
        r.Bool("hideExitButton", d.hideExitButton);
        r.ReportUnknown();
    }
    if (const json* rain = top.Object("rain")) {
        ObjectReader r(*rain, "rain", rep);
        r.Point("Lcorner", d.Lcorner);
        r.Point("Rcorner", d.Rcorner);
        r.Float("impulseMultiplier", d.impulseMultiplier);
        r.Float("secondsWait", d.secondsWait);
        r.Int("cropMax", d.cropMax);
        r.Point("vegSize", d.veg.size);
        r.Float("vegRadius", d.veg.radius);
        r.Float("vegMass", d.veg.mass);
        r.Float("blowImpulse", d.veg.blowImpulse);
        r.Float("pixelsPerMeter", d.veg.pixelsPerMeter);
        r.Float("floorY", d.floorY);
        r.Float("wallLeftX", d.wallLeftX);
        r.Float("wallRightX", d.wallRightX);
        r.ReportUnknown();
        // These three checks run only when the file has a "rain" object; without it the struct's
        // defaults are used as they stand.
        if (d.veg.pixelsPerMeter <= 0) {
            rep.Problem("rain.pixelsPerMeter", "must be positive; 100 is used");
            d.veg.pixelsPerMeter = 100;
        }
        // Exactly 0 is allowed here and for secondsWait, whereas pixelsPerMeter has to be above 0.
        if (d.cropMax < 0) {
            rep.Problem("rain.cropMax", "must not be negative; 0 is used");
            d.cropMax = 0;
        }
        if (d.secondsWait < 0) {
            rep.Problem("rain.secondsWait", "must not be negative; 0 is used");
            d.secondsWait = 0;
        }
    }
    top.ReportUnknown();
    return d;
}

// Returns texts in every case, unlike the scene loaders: if the file gives no object, the defaults
// of the struct come back, so the caller has no failure to handle. A single missing or mistyped
// text likewise keeps its default.
EncyclopediaTexts LoadEncyclopediaTexts(const std::filesystem::path& file, ILog& log) {
    EncyclopediaTexts t;
    DataReport rep(log, file.string());
    const json doc = ReadJsonFile(file, rep);
    if (!doc.is_object()) {
        if (!doc.is_null()) rep.Problem("(top)", "expected an object");
        return t;
    }
    ObjectReader r(doc, "", rep);
    r.Text("title", t.title);
    r.Text("cropsTab", t.cropsTab);
    r.Text("weatherTab", t.weatherTab);
    r.Text("toolsTab", t.toolsTab);
    r.Text("close", t.close);
    r.Text("hudButton", t.hudButton);
    r.ReportUnknown();
    return t;
}

}  // namespace sotka
