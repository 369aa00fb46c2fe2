#pragma once
// Storage of accounts, farms and scores behind one small interface, with an
// SQLite and a PostgreSQL implementation. Every method is blocking and safe
// to call from several threads at once; callers run it on the service's
// blocking pool, never on a network thread. A method that changes data
// returns only after the change is durable. Failures of the database itself
// throw StoreError; "no such record" is an empty optional or false.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace farmd {

struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct StoredPlayer {
    std::int32_t id = 0;
    std::string email;
    std::string passwordHash;  // Argon2id, libsodium's string form
    bool isConfirmed = false;
    std::string name;
    std::int32_t farmId = 0;  // derived from the farm the account owns
    std::string confirmHash;  // keyless BLAKE2b of the pending confirmation code
};

struct StoredFarm {
    std::int32_t id = 0;
    std::int32_t ownerId = 0;
    std::string name;
    std::string passwordHash;
    std::string jsonString;
    std::int32_t coins = 0;
    std::int32_t crops = 0;
    std::string field;
    std::int64_t postStamp = 0;   // microseconds, see Stamp.h
    std::int64_t partsStamp = 0;  // when the farm was created
};

// What a poll needs of a farm, without its game.
struct FarmKey {
    std::string passwordHash;
    std::int64_t postStamp = 0;
};

struct ScoreRow {
    std::int32_t rank = 0;  // 1 + the number of accounts with a higher best score
    std::int32_t playerId = 0;
    std::string name;
    std::int32_t score = 0;
};

class Store {
public:
    virtual ~Store() = default;

    // Cheap round trip, for the health route.
    virtual void Ping() = 0;

    virtual std::optional<StoredPlayer> GetPlayer(std::int32_t id) = 0;
    // Returns the new account's id.
    virtual std::int32_t CreatePlayer(const StoredPlayer& player) = 0;
    // Writes email, password hash, confirmation state and name.
    virtual bool UpdatePlayer(const StoredPlayer& player) = 0;
    // Removes the account with its farm and score; `farmId` receives the
    // removed farm's number (0 for none), so its pollers can be woken.
    virtual bool DeletePlayer(std::int32_t id, std::int32_t& farmId) = 0;

    virtual std::optional<StoredFarm> GetFarm(std::int32_t id) = 0;
    virtual std::optional<FarmKey> GetFarmKey(std::int32_t id) = 0;
    // Stores a new farm for `farm.ownerId`, stamping it; empty when that
    // account does not exist or already owns a farm.
    virtual std::optional<StoredFarm> CreateFarm(const StoredFarm& farm) = 0;
    // Writes name, game, coins, crops and field and moves the stamp on;
    // returns the farm as stored, empty when it does not exist.
    virtual std::optional<StoredFarm> UpdateFarm(const StoredFarm& farm) = 0;
    // Removes farm `id` when `ownerId` owns it.
    virtual bool DeleteFarm(std::int32_t id, std::int32_t ownerId) = 0;

    // Keeps the best score of the account; returns its row afterwards.
    virtual std::optional<ScoreRow> ReportScore(std::int32_t playerId, std::int32_t score) = 0;
    virtual std::vector<ScoreRow> TopScores(int count) = 0;
    virtual std::optional<ScoreRow> ScoreOf(std::int32_t playerId) = 0;

    // Changes stored by other processes sharing the database. `farmChanged`
    // gets a farm number; `allChanged` is called when changes may have been
    // missed (the listening connection was lost and is back). Both run on a
    // thread of the store's own. Stores that are not shared do nothing.
    virtual void WatchChanges(std::function<void(std::int32_t)> farmChanged, std::function<void()> allChanged) {
        (void)farmChanged;
        (void)allChanged;
    }
    virtual void StopWatching() {}
};

// Opens "sqlite:PATH" or "postgresql://..." and brings its schema up to date.
// Throws StoreError with a one-line reason (no password in it).
std::unique_ptr<Store> OpenStore(const std::string& target, int connections);

// The target as it may be shown: the password of a database address removed.
std::string RedactTarget(const std::string& target);

// A database message on one line: libpq's run over several.
std::string OneLine(const std::string& text);

}  // namespace farmd
