/*
 * Moves one training result between a Record and the preference store and ranks lists of them;
 * both directions must spell the four keys alike.
 */
#include "modes/Records.h"

#include <algorithm>

namespace sotka {

Record Record::LoadRecord(const IPreferenceStore& prefs, const std::string& prefix) {
    Record r;
    r.cropsCollected = prefs.GetInt(prefix + "cropsCollected", 0);
    r.name = prefs.GetString(prefix + "name", "");
    r.dateTime = prefs.GetString(prefix + "dateTime", "");
    r.sessionTime = prefs.GetInt(prefix + "sessionTime", 0);
    return r;
}

void Record::SaveRecord(IPreferenceStore& prefs, const std::string& prefix, const Record& record) {
    prefs.SetInt(prefix + "cropsCollected", record.cropsCollected);
    prefs.SetString(prefix + "dateTime", record.dateTime);
    prefs.SetString(prefix + "name", record.name);
    prefs.SetInt(prefix + "sessionTime", record.sessionTime);
}

void SortRecords(std::vector<Record>& records) {
    // The comparison must stay strict: with >=, two equal counts would each come before the other,
    // which the sort forbids.
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.cropsCollected > b.cropsCollected; });
}

}  // namespace sotka
