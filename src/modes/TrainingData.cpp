/*
 * Turns the tutorial's JSON into a TrainingData that starts out full of defaults and is
 * overwritten key by key. LoadTrainingData walks the top level and hands the results object and
 * each step object to a reader of its own; all of them report to one DataReport. A bad value costs
 * only its own entry, so loading goes on past it. Steps keep the order of the file, and only those
 * that pass the checks on name and text reach the caller.
 */
#include "modes/TrainingData.h"

#include <set>

#include <nlohmann/json.hpp>

#include "catalogue/CatalogueData.h"

namespace sotka {

namespace {

using nlohmann::json;

constexpr std::pair<const char*, Anchor> kAnchors[] = {
    {"TopLeft", Anchor::TopLeft},         {"Top", Anchor::Top},
    {"TopRight", Anchor::TopRight},       {"Left", Anchor::Left},
    {"Center", Anchor::Center},           {"Right", Anchor::Right},
    {"BottomLeft", Anchor::BottomLeft},   {"Bottom", Anchor::Bottom},
    {"BottomRight", Anchor::BottomRight},
};

// The size is checked before the elements are touched, because indexing a const json array past
// its end is undefined. On failure out is left alone, so the caller's default stays.
bool ReadVec(const json& v, Vec2& out) {
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return false;
    out = {v[0].get<float>(), v[1].get<float>()};
    return true;
}

// j must be an object: the caller checks this, since key() throws on the iterator of other kinds.
// Fields without a valid entry keep what the card came with.
void ReadCard(const json& j, const std::string& path, TrainingCardData& card, DataReport& rep) {
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        const json& v = it.value();
        const std::string at = path + "." + key;
        if (key == "name" || key == "title" || key == "text") {
            if (!v.is_string()) {
                rep.Problem(at, "expected a text");
                continue;
            }
            (key == "name" ? card.name : key == "title" ? card.title : card.text) = v.get<std::string>();
        } else if (key == "next" || key == "close") {
            if (!v.is_boolean())
                rep.Problem(at, "expected true or false");
            else
                (key == "next" ? card.next : card.close) = v.get<bool>();
        } else if (key == "highlight") {
            if (!v.is_array()) {
                rep.Problem(at, "expected a list of widget names");
                continue;
            }
            // A wrong element is reported and passed over, while the names around it are still
            // taken.
            for (const json& n : v)
                if (n.is_string())
                    card.highlight.push_back(n.get<std::string>());
                else
                    rep.Problem(at, "expected a widget name");
        } else if (key == "anchor") {
            bool found = false;
            // The type is tested before the comparison, as get<std::string>() throws on a value
            // that is not a string; a number thus ends in the report below.
            for (const auto& [name, anchor] : kAnchors)
                if (v.is_string() && v.get<std::string>() == name) {
                    card.anchor = anchor;
                    found = true;
                }
            if (!found) rep.Problem(at, "expected an anchor name (TopLeft ... BottomRight, Center)");
        } else if (key == "position") {
            if (!ReadVec(v, card.position)) rep.Problem(at, "expected [x, y]");
        } else if (key == "width") {
            // 120 itself is accepted; a width of 100 is reported and the card stays at 300.
            if (v.is_number() && v.get<float>() >= 120)
                card.width = v.get<float>();
            else
                rep.Problem(at, "expected a width of at least 120");
        } else {
            rep.Problem(at, "unknown key");
        }
    }
}

void ReadResults(const json& j, TrainingResultsData& r, DataReport& rep) {
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        const json& v = it.value();
        const std::string at = "results." + key;
        // Zero counts as wrong too: a gravity of 0 is reported and stays 900.
        auto positive = [&](float& out) {
            if (v.is_number() && v.get<float>() > 0)
                out = v.get<float>();
            else
                rep.Problem(at, "expected a positive number");
        };
        if (key == "timeSpanBetweenCropdrop") {
            positive(r.timeSpanBetweenCropdrop);
        } else if (key == "gravity") {
            positive(r.gravity);
        } else if (key == "vegetableSize") {
            positive(r.vegetableSize);
        } else if (key == "Lcorner" || key == "Rcorner") {
            if (!ReadVec(v, key == "Lcorner" ? r.Lcorner : r.Rcorner)) rep.Problem(at, "expected [x, y]");
        } else if (key == "shownRows") {
            // A number written as 6.0 is parsed as floating point and refused, even though its
            // value is whole.
            if (v.is_number_integer() && v.get<int>() >= 1)
                r.shownRows = v.get<int>();
            else
                rep.Problem(at, "expected a whole number of at least 1");
        } else {
            rep.Problem(at, "unknown key");
        }
    }
}

}  // namespace

TrainingData LoadTrainingData(const std::filesystem::path& file, ILog& log) {
    TrainingData d;
    DataReport rep(log, file.string());
    const json doc = ReadJsonFile(file, rep);
    if (!doc.is_object()) {
        if (!doc.is_null()) rep.Problem("(top)", "expected an object");
        return d;
    }
    std::set<std::string> names;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const std::string& key = it.key();
        const json& v = it.value();
        if (key == "skipLabel" || key == "nextLabel" || key == "closeLabel") {
            if (!v.is_string()) {
                rep.Problem(key, "expected a text");
                continue;
            }
            (key == "skipLabel" ? d.skipLabel : key == "nextLabel" ? d.nextLabel : d.closeLabel) = v.get<std::string>();
        } else if (key == "results") {
            if (v.is_object())
                ReadResults(v, d.results, rep);
            else
                rep.Problem(key, "expected an object");
        } else if (key == "steps") {
            if (!v.is_array()) {
                rep.Problem(key, "expected a list of steps");
                continue;
            }
            for (std::size_t i = 0; i < v.size(); ++i) {
                // i counts the entries of the file, including those left out, so the path in a
                // warning points at the right entry.
                const std::string path = "steps[" + std::to_string(i) + "]";
                if (!v[i].is_object()) {
                    rep.Problem(path, "expected an object");
                    continue;
                }
                TrainingCardData card;
                ReadCard(v[i], path, card, rep);
                if (card.name.empty() || card.text.empty()) {
                    rep.Problem(path, "a step needs a name and a text; left out");
                    continue;
                }
                // insert() tells whether the name was new, so of two steps with one name the
                // earlier stays. A step refused above never reserves its name.
                if (!names.insert(card.name).second) {
                    rep.Problem(path + ".name", "\"" + card.name + "\" is used by another step; left out");
                    continue;
                }
                d.steps.push_back(std::move(card));
            }
        } else {
            rep.Problem(key, "unknown key");
        }
    }
    return d;
}

}  // namespace sotka
