#pragma once
// The local table of training records in the preference store. The record
// at table position i is kept under keys that start with the decimal text
// of i: i + "cropsCollected", i + "name", i + "dateTime", i + "sessionTime";
// "recordsAmount" holds how many there are. Keys at or beyond that count may
// linger and are never read.

#include <string>
#include <vector>

#include "platform/Preferences.h"

namespace sotka {

struct Record {
    int cropsCollected = 0;
    std::string dateTime;  // day.month.year without leading zeros, e.g. 5.3.2024
    std::string name;
    int sessionTime = 0;  // whole seconds

    Record() = default;
    Record(int crops, std::string playerName, std::string date, int seconds)
        : cropsCollected(crops), dateTime(std::move(date)), name(std::move(playerName)), sessionTime(seconds) {}
    bool operator==(const Record&) const = default;

    static inline const char* kAmountKey = "recordsAmount";
    // Missing keys read as 0 and empty text.
    static Record LoadRecord(const IPreferenceStore& prefs, const std::string& prefix);
    static void SaveRecord(IPreferenceStore& prefs, const std::string& prefix, const Record& record);
};

// Most crops first; equal counts keep their order.
void SortRecords(std::vector<Record>& records);

}  // namespace sotka
