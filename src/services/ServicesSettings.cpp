/*
 * Reads a JSON settings file into a struct that starts with its defaults, so a refused or absent
 * key simply leaves the default standing. Keys are judged one by one, and a bad one is reported
 * without stopping the rest.
 */
#include "services/ServicesSettings.h"

#include <nlohmann/json.hpp>

#include "catalogue/CatalogueData.h"

namespace sotka {

ServicesSettings LoadServicesSettings(const std::filesystem::path& file, ILog& log) {
    ServicesSettings s;
    DataReport rep(log, file.string());
    const nlohmann::json doc = ReadJsonFile(file, rep);
    if (!doc.is_object()) {
        // A null document returns the defaults with no message from here; another non-object, such
        // as an array, is reported.
        if (!doc.is_null()) rep.Problem("(top)", "expected an object");
        return s;
    }
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const std::string& key = it.key();
        const nlohmann::json& v = it.value();
        if (key == "farmServiceAddress") {
            // The type test must come first: get<std::string>() throws on a value that is not a
            // string.
            const bool web = v.is_string() && (v.get<std::string>().starts_with("http://") ||
                                               v.get<std::string>().starts_with("https://"));
            if (web && v.get<std::string>().ends_with("/"))
                s.farmServiceAddress = v.get<std::string>();
            else
                rep.Problem(key, "expected an http:// or https:// address ending in /");
        } else if (key == "tutorialLeaderboard") {
            if (v.is_string() && !v.get<std::string>().empty())
                s.tutorialLeaderboard = v.get<std::string>();
            else
                rep.Problem(key, "expected a text");
        } else if (key == "leaderboardTop") {
            // Fractions are refused by type, so 10.5 is reported rather than cut to 10.
            if (v.is_number_integer() && v.get<int>() >= 1 && v.get<int>() <= 100)
                s.leaderboardTop = v.get<int>();
            else
                rep.Problem(key, "expected an integer from 1 to 100");
        } else {
            rep.Problem(key, "unknown key");
        }
    }
    return s;
}

}  // namespace sotka
