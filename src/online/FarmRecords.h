#pragma once
// The farm service's account and farm records, exactly as they travel: a
// JSON object whose keys are the field names, in the order declared here.
// The device keeps the same records too (persistence/DeviceRecords.h).
//
// Reading is forgiving about what may be left out and strict about what is
// there: a missing key or a null leaves the field at its default (0, false,
// empty text), since the service answers some requests with a part of the
// record only; a key holding another JSON type makes the whole text
// unreadable, so a damaged answer never turns into a half-filled record.
// Keys the record does not know are ignored.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/JsonRead.h"

namespace sotka {

// An account of the farm service. Id 0 stands for no account.
struct Player {
    std::int32_t Id = 0;
    std::string Email;
    std::string Password;
    bool IsConfirmed = false;
    std::string Name;
    std::int32_t FarmId = 0;  // the farm the account created; 0 for none

    bool operator==(const Player&) const = default;

    nlohmann::ordered_json ToJsonObject() const {
        nlohmann::ordered_json j;
        j["Id"] = Id;
        j["Email"] = Email;
        j["Password"] = Password;
        j["IsConfirmed"] = IsConfirmed;
        j["Name"] = Name;
        j["FarmId"] = FarmId;
        return j;
    }
    // Compact, the form of a request body.
    std::string ToJson() const { return strict_json::Dump(ToJsonObject()); }

    static std::optional<Player> FromJsonObject(const nlohmann::json& j) {
        if (!j.is_object()) return std::nullopt;
        Player p;
        using strict_json::Read;
        if (!Read(j, "Id", p.Id) || !Read(j, "Email", p.Email) || !Read(j, "Password", p.Password) ||
            !Read(j, "IsConfirmed", p.IsConfirmed) || !Read(j, "Name", p.Name) || !Read(j, "FarmId", p.FarmId))
            return std::nullopt;
        return p;
    }
    static std::optional<Player> FromJson(std::string_view text) {
        const auto j = strict_json::ParseObject(text);
        return j ? FromJsonObject(*j) : std::nullopt;
    }
};

// A shared farm. Id 0 stands for no farm. Name, Coins, Crops and Field are
// the service's own and go back to it as they came.
struct Farm {
    std::int32_t Id = 0;
    std::string Name;
    std::string Password;    // what other players type to join
    std::string JsonString;  // the farm's saved game as JSON text; empty before the first upload
    std::int32_t Coins = 0;
    std::int32_t Crops = 0;
    std::string Field;
    std::string FarmPostDate;  // the service's change stamp; only ever compared for equality
    std::string PartsPostDate;

    bool operator==(const Farm&) const = default;

    nlohmann::ordered_json ToJsonObject() const {
        nlohmann::ordered_json j;
        j["Id"] = Id;
        j["Name"] = Name;
        j["Password"] = Password;
        j["JsonString"] = JsonString;
        j["Coins"] = Coins;
        j["Crops"] = Crops;
        j["Field"] = Field;
        j["FarmPostDate"] = FarmPostDate;
        j["PartsPostDate"] = PartsPostDate;
        return j;
    }
    std::string ToJson() const { return strict_json::Dump(ToJsonObject()); }

    static std::optional<Farm> FromJsonObject(const nlohmann::json& j) {
        if (!j.is_object()) return std::nullopt;
        Farm f;
        using strict_json::Read;
        if (!Read(j, "Id", f.Id) || !Read(j, "Name", f.Name) || !Read(j, "Password", f.Password) ||
            !Read(j, "JsonString", f.JsonString) || !Read(j, "Coins", f.Coins) || !Read(j, "Crops", f.Crops) ||
            !Read(j, "Field", f.Field) || !Read(j, "FarmPostDate", f.FarmPostDate) ||
            !Read(j, "PartsPostDate", f.PartsPostDate))
            return std::nullopt;
        return f;
    }
    static std::optional<Farm> FromJson(std::string_view text) {
        const auto j = strict_json::ParseObject(text);
        return j ? FromJsonObject(*j) : std::nullopt;
    }
};

// A chat message of a farm. No request of the game sends or reads one yet;
// the record is kept so that the wire format stays in one place.
struct Message {
    std::int32_t Id = 0;
    std::int32_t FarmId = 0;
    std::string PlayerName;
    std::string Text;
    std::string PostDate;

    bool operator==(const Message&) const = default;
};

}  // namespace sotka
