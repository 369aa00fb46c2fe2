/*
 * Turns a JSON document into a HudData by starting from the defaults and overwriting the fields
 * whose values pass their checks. LoadHudData reads the file and hands the document to
 * ReadHudData, which goes through slots, texts, weekdays and layout with one small reader per kind
 * of value. They share one DataReport, so a bad value is reported and the reading goes on with the
 * next.
 */
#include "ui/HudData.h"

#include <algorithm>

#include "catalogue/CatalogueData.h"
#include "platform/JsonRead.h"

namespace sotka {

namespace {

void ReadText(const nlohmann::json& obj, const char* key, const std::string& path, std::string& out,
              DataReport& report) {
    if (!strict_json::Read(obj, key, out)) report.Problem(path + key, "expected a text");
}

void ReadNumber(const nlohmann::json& obj, const char* key, float& out, float min, float max, DataReport& report) {
    const auto it = obj.find(key);
    if (it == obj.end()) return;
    // Whole and fractional numbers both pass, so 112 and 112.0 read the same; a quoted "112" is
    // reported.
    if (!it->is_number()) {
        report.Problem(std::string("layout.") + key, "not a number");
        return;
    }
    const float v = it->get<float>();
    // The range includes both ends. With 48 to 200 for slotWidth, 48 is taken, while 47 is
    // reported and the width stays 112. Testing for "not inside" also refuses a NaN, for which
    // both comparisons are false.
    if (!(v >= min && v <= max)) {
        report.Problem(std::string("layout.") + key,
                       "out of range " + std::to_string(min) + " to " + std::to_string(max));
        return;
    }
    out = v;
}

void ReadSlot(const nlohmann::json& obj, const std::string& path, HudSlotData& slot, DataReport& report) {
    if (!obj.is_object()) {
        report.Problem(path, "not an object");
        return;
    }
    ReadText(obj, "label", path + ".", slot.label, report);
    ReadText(obj, "sprite", path + ".", slot.sprite, report);
    ReadText(obj, "hint", path + ".", slot.hint, report);
}

}  // namespace

HudData ReadHudData(const nlohmann::json& doc, DataReport& report) {
    HudData d;
    if (!doc.is_object()) {
        report.Problem("(top)", "not an object");
        return d;
    }
    if (const auto it = doc.find("slots"); it != doc.end()) {
        // The list is taken by position, so a wrong count drops it whole. With four entries, a bad
        // one costs just its own slot or text.
        if (!it->is_array() || it->size() != d.slots.size())
            report.Problem("slots", "needs four entries: hoe, watering can, seeds, scythe");
        else
            for (std::size_t i = 0; i < d.slots.size(); ++i)
                ReadSlot((*it)[i], "slots[" + std::to_string(i) + "]", d.slots[i], report);
    }
    if (const auto it = doc.find("calendarSlot"); it != doc.end())
        ReadSlot(*it, "calendarSlot", d.calendarSlot, report);
    // Pairs a JSON key with the field it fills. The pointers lead into the local d and are used
    // before it is returned. A new text needs its field in HudData and a row here.
    const std::pair<const char*, std::string*> texts[] = {
        {"battery", &d.battery},
        {"coins", &d.coins},
        {"backpack", &d.backpack},
        {"backpackHint", &d.backpackHint},
        {"backpackEmpty", &d.backpackEmpty},
        {"seedShop", &d.seedShop},
        {"seedShopHint", &d.seedShopHint},
        {"toolShop", &d.toolShop},
        {"toolShopHint", &d.toolShopHint},
        {"endDay", &d.endDay},
        {"endDayHint", &d.endDayHint},
        {"settings", &d.settings},
        {"records", &d.records},
        {"recordsHint", &d.recordsHint},
        {"calendarTitle", &d.calendarTitle},
        {"close", &d.close},
        {"timeHint", &d.timeHint},
        {"timeHintClose", &d.timeHintClose},
        {"helloClose", &d.helloClose},
        {"catchUp", &d.catchUp},
        {"summaryTitle", &d.summaryTitle},
        {"summaryContinue", &d.summaryContinue},
    };
    for (const auto& [key, out] : texts) ReadText(doc, key, "", *out, report);
    if (const auto it = doc.find("weekdays"); it != doc.end()) {
        // Seven texts or none: one wrong entry keeps the whole default week. Because the types are
        // checked first, the get calls below cannot throw on a wrong type.
        if (!it->is_array() || it->size() != 7 ||
            !std::all_of(it->begin(), it->end(), [](const nlohmann::json& v) { return v.is_string(); }))
            report.Problem("weekdays", "needs seven texts, Monday first");
        else
            for (std::size_t i = 0; i < 7; ++i) d.weekdays[i] = (*it)[i].get<std::string>();
    }
    if (const auto it = doc.find("layout"); it != doc.end()) {
        if (!it->is_object()) {
            report.Problem("layout", "not an object");
        } else {
            ReadNumber(*it, "slotWidth", d.slotWidth, 48, 200, report);
            ReadNumber(*it, "slotHeight", d.slotHeight, 40, 140, report);
            ReadNumber(*it, "sideButtonWidth", d.sideButtonWidth, 100, 300, report);
            ReadNumber(*it, "sideButtonHeight", d.sideButtonHeight, 32, 90, report);
            ReadNumber(*it, "barGap", d.barGap, 0, 32, report);
            ReadNumber(*it, "cardOffset", d.cardOffset, 0, 80, report);
            ReadNumber(*it, "cardWidth", d.cardWidth, 120, 480, report);
            ReadNumber(*it, "dropSeconds", d.dropSeconds, 0, 5, report);
            ReadNumber(*it, "fallSpeed", d.fallSpeed, 10, 2000, report);
        }
    }
    return d;
}

HudData LoadHudData(const std::filesystem::path& root, const std::string& file, ILog& log) {
    DataReport report(log, file);
    const nlohmann::json doc = ReadJsonFile(root / file, report);
    if (doc.is_null()) return {};
    return ReadHudData(doc, report);
}

}  // namespace sotka
