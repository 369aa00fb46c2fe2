/*
 * Turns parsed design JSON into catalogue records, sending problems to the DataReport passed in. A
 * Fields table maps JSON keys to readers that each check a value and store it in one member. The
 * four record readers build such a table once and hand it to ReadArray, which runs Fields::Read on
 * every array entry. Tile data takes a second path: ReadTileGroups calls ReadGroups, which checks
 * group keys by hand and uses a Fields table just for the tile records inside.
 */
#include "catalogue/CatalogueData.h"

#include <functional>
#include <limits>
#include <map>

#include "platform/DataFiles.h"

namespace sotka {

using nlohmann::json;

// Only counts and logs; the caller decides whether the value, the record or the whole file is
// dropped.
void DataReport::Problem(const std::string& keyPath, const std::string& what) {
    ++problems_;
    log_.Warning(file_ + ": " + keyPath + ": " + what);
}

namespace {

// Reads one JSON object into a record through a table of named fields.
// Unknown keys are reported, so a misspelt field does not go unnoticed.
template <class R>
class Fields {
public:
    using Reader = std::function<bool(const json&, R&, DataReport&, const std::string&)>;

    // The reader holds a member pointer, not an object, so one table serves any number of records.
    // The comma expression reports the problem and still yields false, and the member then keeps
    // what it had.
    Fields& Text(const char* key, std::string R::*m) {
        return Add(key, [m](const json& v, R& r, DataReport& rep, const std::string& path) {
            if (!v.is_string()) return rep.Problem(path, "expected a text"), false;
            r.*m = v.get<std::string>();
            return true;
        });
    }
    // Here the member pointer belongs to a base of R, so the record is viewed as that base before
    // the store.
    template <class Base>
    Fields& BaseText(const char* key, std::string Base::*m) {
        return Add(key, [m](const json& v, R& r, DataReport& rep, const std::string& path) {
            if (!v.is_string()) return rep.Problem(path, "expected a text"), false;
            static_cast<Base&>(r).*m = v.get<std::string>();
            return true;
        });
    }
    Fields& Bool(const char* key, bool R::*m) {
        return Add(key, [m](const json& v, R& r, DataReport& rep, const std::string& path) {
            if (!v.is_boolean()) return rep.Problem(path, "expected true or false"), false;
            r.*m = v.get<bool>();
            return true;
        });
    }
    Fields& Int(const char* key, std::int32_t R::*m) {
        return Add(key, [m](const json& v, R& r, DataReport& rep, const std::string& path) {
            // Tested at 64 bits, before narrowing: 2147483648 is refused instead of turning
            // negative. 3.0 is refused too, because the parser keeps it as floating point.
            if (!v.is_number_integer() || v.get<std::int64_t>() < std::numeric_limits<std::int32_t>::min() ||
                v.get<std::int64_t>() > std::numeric_limits<std::int32_t>::max())
                return rep.Problem(path, "expected a 32-bit integer"), false;
            r.*m = static_cast<std::int32_t>(v.get<std::int64_t>());
            return true;
        });
    }
    template <class E>
    Fields& Enum(const char* key, E R::*m) {
        return Add(key, [m](const json& v, R& r, DataReport& rep, const std::string& path) {
            // Only a name is accepted, matched with its case; the number of a valid enumeration
            // value is refused.
            if (!v.is_string()) return rep.Problem(path, "expected a name"), false;
            auto e = ParseEnum<E>(v.get<std::string>());
            if (!e) return rep.Problem(path, "unknown name \"" + v.get<std::string>() + "\""), false;
            r.*m = *e;
            return true;
        });
    }

    // False when a required key is missing or unreadable: the record is then
    // left out.
    bool Read(const json& obj, R& out, DataReport& rep, const std::string& path,
              std::initializer_list<const char*> required) const {
        if (!obj.is_object()) return rep.Problem(path, "expected an object"), false;
        // Stops at the first missing required key, before any member is written, so a record
        // lacking several gets a single problem line.
        for (const char* key : required)
            if (!obj.contains(key)) return rep.Problem(path + "." + key, "missing"), false;
        bool ok = true;
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            auto f = readers_.find(it.key());
            const std::string keyPath = path + "." + it.key();
            if (f == readers_.end()) {
                rep.Problem(keyPath, "unknown key");
                continue;
            }
            // A failed optional key leaves the member's default and the record stands: a text in
            // Crops[2].cost logs that path and cost stays 0. An unreadable type, being required,
            // makes the result false, yet the loop goes on so the remaining keys are checked too.
            const bool read = f->second(it.value(), out, rep, keyPath);
            for (const char* key : required)
                if (!read && it.key() == key) ok = false;
        }
        return ok;
    }

private:
    Fields& Add(const char* key, Reader r) {
        readers_[key] = std::move(r);
        return *this;
    }
    std::map<std::string, Reader> readers_;
};

// Adds the page keys shared by records derived from SOWithCroponomPage and hands the same table
// back, so the caller's chain can go on.
template <class R>
Fields<R>& PageFields(Fields<R>& f) {
    return f.template BaseText<SOWithCroponomPage>("header", &SOWithCroponomPage::header)
        .template BaseText<SOWithCroponomPage>("firstText", &SOWithCroponomPage::firstText)
        .template BaseText<SOWithCroponomPage>("firstSprite", &SOWithCroponomPage::firstSprite)
        .template BaseText<SOWithCroponomPage>("secondText", &SOWithCroponomPage::secondText)
        .template BaseText<SOWithCroponomPage>("secondSprite", &SOWithCroponomPage::secondSprite);
}

template <class R>
std::vector<R> ReadArray(const json& doc, const char* arrayKey, const Fields<R>& fields, DataReport& rep) {
    std::vector<R> out;
    // A null document, which ReadJsonFile answers on failure, ends here as one more problem and an
    // empty result. The checks must precede doc[arrayKey], since on a const document that operator
    // needs the key to exist.
    if (!doc.is_object() || !doc.contains(arrayKey) || !doc[arrayKey].is_array()) {
        rep.Problem(arrayKey, "expected an array");
        return out;
    }
    const json& arr = doc[arrayKey];
    // The index is the position in the file, so paths stay right after a dropped entry: if entry 1
    // fails, the next is still Crops[2] in the log though it lands at out[1].
    for (std::size_t i = 0; i < arr.size(); ++i) {
        R r;
        if (fields.Read(arr[i], r, rep, std::string(arrayKey) + "[" + std::to_string(i) + "]", {"type"}))
            out.push_back(std::move(r));
    }
    return out;
}

}  // namespace

std::vector<CropSO> ReadCrops(const json& doc, DataReport& rep) {
    // Built on the first call and reused; it holds no record data, so nothing carries over between
    // documents.
    static const Fields<CropSO> fields = [] {
        Fields<CropSO> f;
        PageFields(f)
            .Text("name", &CropSO::name)
            .Enum("type", &CropSO::type)
            .Text("VegSprite", &CropSO::VegSprite)
            .Bool("CanBeBought", &CropSO::CanBeBought)
            .Text("SeedSprite", &CropSO::SeedSprite)
            .Int("cost", &CropSO::cost)
            .Text("explainText", &CropSO::explainText)
            .Int("buyAmount", &CropSO::buyAmount)
            .Int("Rarity", &CropSO::Rarity);
        return f;
    }();
    return ReadArray(doc, "Crops", fields, rep);
}

std::vector<ToolSO> ReadTools(const json& doc, DataReport& rep) {
    static const Fields<ToolSO> fields = [] {
        Fields<ToolSO> f;
        // Keys other than type may be absent, and ToolSO's initialisers then apply: no cost means
        // 0, no toolUIType means Hoe.
        PageFields(f)
            .Text("name", &ToolSO::name)
            .Enum("type", &ToolSO::type)
            .Int("cost", &ToolSO::cost)
            .Text("explainText", &ToolSO::explainText)
            .Int("buyAmount", &ToolSO::buyAmount)
            .Enum("toolUIType", &ToolSO::toolUIType)
            .Text("buffedIcon", &ToolSO::buffedIcon)
            .Bool("isAlwaysAvailable", &ToolSO::isAlwaysAvailable)
            .Text("FoodMarketSprite", &ToolSO::FoodMarketSprite);
        return f;
    }();
    return ReadArray(doc, "ToolsSO", fields, rep);
}

std::vector<BuildingSO> ReadBuildings(const json& doc, DataReport& rep) {
    static const Fields<BuildingSO> fields = [] {
        Fields<BuildingSO> f;
        // BuildingSO has its own page members instead of the SOWithCroponomPage base, so
        // PageFields does not fit and they are registered one by one.
        f.Text("name", &BuildingSO::name)
            .Bool("IsFakeBuilding", &BuildingSO::IsFakeBuilding)
            .Enum("type", &BuildingSO::type)
            .Text("BuildingPanelTile", &BuildingSO::BuildingPanelTile)
            .Text("offerSprite", &BuildingSO::offerSprite)
            .Text("offerHeader", &BuildingSO::offerHeader)
            .Text("offerText", &BuildingSO::offerText)
            .Text("header", &BuildingSO::header)
            .Text("firstText", &BuildingSO::firstText)
            .Text("firstSprite", &BuildingSO::firstSprite)
            .Text("secondText", &BuildingSO::secondText)
            .Text("secondSprite", &BuildingSO::secondSprite);
        return f;
    }();
    return ReadArray(doc, "Buildings", fields, rep);
}

std::vector<WeatherSO> ReadWeathers(const json& doc, DataReport& rep) {
    static const Fields<WeatherSO> fields = [] {
        Fields<WeatherSO> f;
        PageFields(f)
            .Enum("type", &WeatherSO::type)
            .Text("icon", &WeatherSO::icon)
            .Text("DaySprite", &WeatherSO::DaySprite);
        return f;
    }();
    return ReadArray(doc, "WeathersSO", fields, rep);
}

namespace {

TileData AuthoredTileDefaults() {
    // What an omitted key means in the data files: nothing allowed, no
    // switch, no crop. (The all-zero record of a lookup miss is different.)
    TileData t;
    // TileData's own initialisers give Tomato and Biogen, the values numbered 0; left so, a tile
    // without CropCollected would claim to yield tomatoes.
    t.CropCollected = CropsType::None;
    t.CropType = CropsType::None;
    t.BuildingType = BuildingType::None;
    return t;
}

// CropType, IsBuilding and BuildingType are accepted per tile, but TilesTable::CreateDictionary
// later overwrites them from the group.
const Fields<TileData>& TileFields() {
    static const Fields<TileData> fields = [] {
        Fields<TileData> f;
        f.Enum("type", &TileData::type)
            .Text("tileGraphic", &TileData::tileGraphic)
            .Bool("CanBeHoed", &TileData::CanBeHoed)
            .Bool("CanBeSeeded", &TileData::CanBeSeeded)
            .Bool("CanBeWatered", &TileData::CanBeWatered)
            .Enum("WaterSwitch", &TileData::WaterSwitch)
            .Bool("CanBeCollected", &TileData::CanBeCollected)
            .Enum("CropCollected", &TileData::CropCollected)
            .Int("collectAmount", &TileData::collectAmount)
            .Enum("CropType", &TileData::CropType)
            .Bool("CanBeNewDayed", &TileData::CanBeNewDayed)
            .Enum("NewDaySwitch", &TileData::NewDaySwitch)
            .Bool("CanBeErosioned", &TileData::CanBeErosioned)
            .Bool("CanBeClicked", &TileData::CanBeClicked)
            .Int("TIndex", &TileData::TIndex)
            .Bool("IsBuilding", &TileData::IsBuilding)
            .Enum("BuildingType", &TileData::BuildingType);
        return f;
    }();
    return fields;
}

std::vector<Group> ReadGroups(const json& doc, const char* key, bool buildings, DataReport& rep) {
    std::vector<Group> out;
    // A missing list is no problem and gives no groups; a key holding something other than an
    // array is reported below.
    if (!doc.is_object() || !doc.contains(key)) return out;
    const json& arr = doc[key];
    if (!arr.is_array()) {
        rep.Problem(key, "expected an array");
        return out;
    }
    for (std::size_t i = 0; i < arr.size(); ++i) {
        const std::string path = std::string(key) + "[" + std::to_string(i) + "]";
        const json& g = arr[i];
        if (!g.is_object()) {
            rep.Problem(path, "expected an object");
            continue;
        }
        Group group;
        for (auto it = g.begin(); it != g.end(); ++it) {
            const std::string k = it.key();
            const json& v = it.value();
            // Each branch tests key and value together, so a known key with a bad value falls
            // through to the list of names near the end and is told apart from an unknown key. The
            // group's default then stays.
            if (k == "name" && v.is_string()) {
                group.name = v.get<std::string>();
            } else if (k == "isBuilding" && v.is_boolean()) {
                group.isBuilding = v.get<bool>();
            } else if (k == "CropType" && v.is_string() && ParseEnum<CropsType>(v.get<std::string>())) {
                group.CropType = *ParseEnum<CropsType>(v.get<std::string>());
            } else if (k == "BuildingType" && v.is_string() && ParseEnum<BuildingType>(v.get<std::string>())) {
                group.BuildingType = *ParseEnum<BuildingType>(v.get<std::string>());
            } else if (k == "tiledatas" && v.is_array()) {
                for (std::size_t j = 0; j < v.size(); ++j) {
                    // Each tile starts from fresh defaults; one without a readable type is left
                    // out while the rest of its group stays.
                    TileData t = AuthoredTileDefaults();
                    if (TileFields().Read(v[j], t, rep, path + ".tiledatas[" + std::to_string(j) + "]", {"type"}))
                        group.tiledatas.push_back(std::move(t));
                }
            } else if (k == "name" || k == "isBuilding" || k == "CropType" || k == "BuildingType" || k == "tiledatas") {
                rep.Problem(path + "." + k, "unreadable value");
            } else {
                rep.Problem(path + "." + k, "unknown key");
            }
        }
        // Tested after the loop, since a missing key never comes up in it. An unreadable
        // BuildingType therefore gives two problems, and the group is kept with None.
        if (buildings && group.BuildingType == BuildingType::None)
            rep.Problem(path + ".BuildingType", "a building group needs its building");
        out.push_back(std::move(group));
    }
    return out;
}

}  // namespace

// Replaces both lists, a missing one becoming empty, but leaves the table untouched when the
// document is no object. The flattened tileDatas does not change until CreateDictionary runs.
void ReadTileGroups(const json& doc, TilesTable& table, DataReport& rep) {
    if (!doc.is_object()) {
        rep.Problem("(top)", "expected an object");
        return;
    }
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "groups" && it.key() != "BuildingGroups") rep.Problem(it.key(), "unknown key");
    table.groups = ReadGroups(doc, "groups", false, rep);
    table.BuildingGroups = ReadGroups(doc, "BuildingGroups", true, rep);
}

json ReadJsonFile(const std::filesystem::path& path, DataReport& rep) {
    auto text = ReadTextFile(path);
    if (!text) {
        rep.Problem("(file)", "cannot be read");
        return nullptr;
    }
    // The false turns off exceptions, so bad syntax comes back as a discarded value to test for. A
    // file containing just null also answers null, but with no problem counted.
    json doc = json::parse(*text, nullptr, false);
    if (doc.is_discarded()) {
        rep.Problem("(file)", "is not valid JSON");
        return nullptr;
    }
    return doc;
}

}  // namespace sotka
