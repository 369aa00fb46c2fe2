// The embedded store: one SQLite file in WAL mode with synchronous=FULL, so a
// commit is on disk before the service answers. One service process owns a
// file; several processes on one farm base use PostgreSQL instead.

#include <sqlite3.h>
#include <string>

#include "ConnectionPool.h"
#include "SqlSchema.h"
#include "Stamp.h"
#include "StoreFactories.h"

namespace farmd {
namespace {

// Owns one connection. Closing a null handle does nothing, and a handle left by a failed open is
// closed here too.
struct Db {
    sqlite3* handle = nullptr;
    ~Db() { sqlite3_close_v2(handle); }
};

// Call it right after the failing SQLite call, because the message belongs to the latest call on
// the connection. The handle is null if SQLite could not even allocate it.
[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
    throw StoreError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// For SQL whose rows do not matter. sqlite3_exec runs several statements from one string, so a
// migration step may hold more than one.
void Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // Copied first, since the message buffer is released before the exception is thrown.
        const std::string text = error ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        throw StoreError(text);
    }
}

// One prepared statement for a single use: bind the values in the order of the question marks,
// then step. The binding position is not reset, so a loop needs a new Stmt on each pass.
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) : db_(db) {
        // The destructor does not run if this throws, but SQLite leaves the statement null on a
        // failed prepare, so nothing leaks.
        if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) Fail(db, "prepare");
    }
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& Bind(std::int64_t v) {
        // SQLite numbers parameters from 1, hence the increment first; the columns read below are
        // numbered from 0.
        sqlite3_bind_int64(s_, ++bound_, v);
        return *this;
    }
    Stmt& Bind(const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the string may go away before the step.
        // Passing the size keeps bytes after an embedded NUL.
        sqlite3_bind_text(s_, ++bound_, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // True while there is a row.
    bool Step() {
        const int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        // Other results, such as a broken constraint or a busy timeout, become a StoreError, so
        // false means that the statement has finished.
        Fail(db_, "step");
    }
    std::int64_t Int(int col) { return sqlite3_column_int64(s_, col); }
    std::string Text(int col) {
        // The text is asked for before its length, because the conversion to text can change the
        // byte count. The pointer is valid until the next step, so the result is copied; NULL
        // becomes an empty string.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s_, col))) : std::string();
    }

private:
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
    int bound_ = 0;
};

// BEGIN IMMEDIATE takes the write lock at once, so two writers never both
// read and then fail to upgrade; the busy timeout makes the second one wait.
class Txn {
public:
    Txn(sqlite3* db, bool write) : db_(db) { Exec(db, write ? "BEGIN IMMEDIATE" : "BEGIN"); }
    ~Txn() {
        // Covers early returns and exceptions alike. The result is ignored because SQLite may
        // already have rolled back by itself, and a destructor should not throw.
        if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Commit() {
        Exec(db_, "COMMIT");
        // Set after the COMMIT succeeded, so that a failed one is still rolled back.
        done_ = true;
    }

private:
    sqlite3* db_;
    bool done_ = false;
};

// ReadFarm reads these by position; keep the two in step.
constexpr const char* kFarmColumns =
    "id, owner_id, name, password_hash, json_string, coins, crops, field, post_stamp, parts_stamp";

// The statement must stand on a row selected or returned with kFarmColumns. The values are copied,
// so the result stays valid after the next step.
StoredFarm ReadFarm(Stmt& s) {
    StoredFarm f;
    f.id = static_cast<std::int32_t>(s.Int(0));
    f.ownerId = static_cast<std::int32_t>(s.Int(1));
    f.name = s.Text(2);
    f.passwordHash = s.Text(3);
    f.jsonString = s.Text(4);
    f.coins = static_cast<std::int32_t>(s.Int(5));
    f.crops = static_cast<std::int32_t>(s.Int(6));
    f.field = s.Text(7);
    f.postStamp = s.Int(8);
    f.partsStamp = s.Int(9);
    return f;
}

class SqliteStore final : public Store {
public:
    // The factory reads path_, so path_ must be initialized before pool_. One leased connection
    // then migrates the file before the store is handed out.
    SqliteStore(std::string path, int connections)
        : path_(std::move(path)), pool_(connections, [this] { return Open(); }) {
        auto db = pool_.Acquire();
        Migrate(db->handle);
    }

    void Ping() override {
        auto db = pool_.Acquire();
        Stmt s(db->handle, "SELECT 1");
        s.Step();
    }

    std::optional<StoredPlayer> GetPlayer(std::int32_t id) override {
        // Here and below the lease is declared first, so that statements are finalized and
        // transactions closed before the connection goes back to the pool.
        auto db = pool_.Acquire();
        Stmt s(db->handle,
               "SELECT p.id, p.email, p.password_hash, p.is_confirmed, p.name, p.confirm_hash, "
               "coalesce((SELECT f.id FROM farms f WHERE f.owner_id = p.id), 0) FROM players p WHERE p.id = ?");
        s.Bind(id);
        if (!s.Step()) return std::nullopt;
        StoredPlayer p;
        p.id = static_cast<std::int32_t>(s.Int(0));
        p.email = s.Text(1);
        p.passwordHash = s.Text(2);
        p.isConfirmed = s.Int(3) != 0;
        p.name = s.Text(4);
        p.confirmHash = s.Text(5);
        p.farmId = static_cast<std::int32_t>(s.Int(6));
        return p;
    }

    std::int32_t CreatePlayer(const StoredPlayer& p) override {
        auto db = pool_.Acquire();
        // Declared before the statement, so on an early exit the statement is finalized first and
        // the rollback follows.
        Txn t(db->handle, true);
        Stmt s(db->handle,
               "INSERT INTO players (email, password_hash, is_confirmed, name, confirm_hash) VALUES (?, ?, ?, ?, ?) "
               "RETURNING id");
        s.Bind(p.email).Bind(p.passwordHash).Bind(p.isConfirmed ? 1 : 0).Bind(p.name).Bind(p.confirmHash);
        if (!s.Step()) Fail(db->handle, "insert");
        const auto id = static_cast<std::int32_t>(s.Int(0));
        // RETURNING leaves the statement on its row; stepping to the end finishes it, as SQLite
        // refuses a COMMIT while a writing statement is still in progress.
        s.Step();
        t.Commit();
        return id;
    }

    bool UpdatePlayer(const StoredPlayer& p) override {
        auto db = pool_.Acquire();
        Txn t(db->handle, true);
        Stmt s(db->handle,
               "UPDATE players SET email = ?, password_hash = ?, is_confirmed = ?, name = ?, confirm_hash = ? "
               "WHERE id = ?");
        s.Bind(p.email).Bind(p.passwordHash).Bind(p.isConfirmed ? 1 : 0).Bind(p.name).Bind(p.confirmHash).Bind(p.id);
        s.Step();
        // sqlite3_changes speaks of the latest finished write on this connection, so it is read
        // before another one can run. It counts matched rows even if the values stay the same.
        const bool changed = sqlite3_changes(db->handle) > 0;
        t.Commit();
        return changed;
    }

    bool DeletePlayer(std::int32_t id, std::int32_t& farmId) override {
        auto db = pool_.Acquire();
        Txn t(db->handle, true);
        farmId = 0;
        {
            // The farm id has to be read before the delete takes the farm away. The write lock is
            // already held, so no other connection can add or remove a farm in between.
            Stmt f(db->handle, "SELECT id FROM farms WHERE owner_id = ?");
            f.Bind(id);
            if (f.Step()) farmId = static_cast<std::int32_t>(f.Int(0));
        }
        // Farm and score go with the account through their foreign keys.
        Stmt s(db->handle, "DELETE FROM players WHERE id = ?");
        s.Bind(id);
        s.Step();
        const bool removed = sqlite3_changes(db->handle) > 0;
        t.Commit();
        return removed;
    }

    std::optional<StoredFarm> GetFarm(std::int32_t id) override {
        auto db = pool_.Acquire();
        Stmt s(db->handle, (std::string("SELECT ") + kFarmColumns + " FROM farms WHERE id = ?").c_str());
        s.Bind(id);
        if (!s.Step()) return std::nullopt;
        return ReadFarm(s);
    }

    std::optional<FarmKey> GetFarmKey(std::int32_t id) override {
        auto db = pool_.Acquire();
        Stmt s(db->handle, "SELECT password_hash, post_stamp FROM farms WHERE id = ?");
        s.Bind(id);
        if (!s.Step()) return std::nullopt;
        return FarmKey{s.Text(0), s.Int(1)};
    }

    std::optional<StoredFarm> CreateFarm(const StoredFarm& f) override {
        auto db = pool_.Acquire();
        Txn t(db->handle, true);
        {
            // One query checks that the owner exists and has no farm; either failure gives the
            // same empty result. The write lock taken by the transaction keeps the answer true
            // until the insert.
            Stmt owner(db->handle,
                       "SELECT 1 FROM players p WHERE p.id = ? AND NOT EXISTS "
                       "(SELECT 1 FROM farms f WHERE f.owner_id = p.id)");
            owner.Bind(f.ownerId);
            if (!owner.Step()) return std::nullopt;
        }
        const auto now = NowMicros();
        Stmt s(db->handle, (std::string("INSERT INTO farms (owner_id, name, password_hash, json_string, coins, crops, "
                                        "field, post_stamp, parts_stamp) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
                                        "RETURNING ") +
                            kFarmColumns)
                               .c_str());
        s.Bind(f.ownerId).Bind(f.name).Bind(f.passwordHash).Bind(f.jsonString).Bind(f.coins).Bind(f.crops);
        s.Bind(f.field).Bind(now).Bind(now);
        if (!s.Step()) Fail(db->handle, "insert");
        // Read before the next step, which leaves the row.
        auto stored = ReadFarm(s);
        s.Step();
        t.Commit();
        return stored;
    }

    // The password hash, the owner and parts_stamp stay as they are. max with two arguments picks
    // the larger, so post_stamp grows with each update even if the clock goes back: 500 stored and
    // a clock at 480 give 501.
    std::optional<StoredFarm> UpdateFarm(const StoredFarm& f) override {
        auto db = pool_.Acquire();
        Txn t(db->handle, true);
        Stmt s(db->handle, (std::string("UPDATE farms SET name = ?, json_string = ?, coins = ?, crops = ?, field = ?, "
                                        "post_stamp = max(?, post_stamp + 1) WHERE id = ? RETURNING ") +
                            kFarmColumns)
                               .c_str());
        s.Bind(f.name).Bind(f.jsonString).Bind(f.coins).Bind(f.crops).Bind(f.field).Bind(NowMicros()).Bind(f.id);
        // An unknown id returns no row, and the transaction is rolled back without a change.
        if (!s.Step()) return std::nullopt;
        auto stored = ReadFarm(s);
        s.Step();
        t.Commit();
        return stored;
    }

    // False both for a missing farm and for one with another owner.
    bool DeleteFarm(std::int32_t id, std::int32_t ownerId) override {
        auto db = pool_.Acquire();
        Txn t(db->handle, true);
        Stmt s(db->handle, "DELETE FROM farms WHERE id = ? AND owner_id = ?");
        s.Bind(id).Bind(ownerId);
        s.Step();
        const bool removed = sqlite3_changes(db->handle) > 0;
        t.Commit();
        return removed;
    }

    // Just a higher score replaces the stored one, so the row returned may show a better score
    // than the one reported. A tie keeps the earlier time, which TopScores uses to order equals.
    std::optional<ScoreRow> ReportScore(std::int32_t playerId, std::int32_t score) override {
        auto db = pool_.Acquire();
        Txn t(db->handle, true);
        Stmt s(db->handle,
               "INSERT INTO scores (player_id, score, achieved) VALUES (?, ?, ?) ON CONFLICT (player_id) DO UPDATE "
               "SET score = excluded.score, achieved = excluded.achieved WHERE excluded.score > scores.score");
        s.Bind(playerId).Bind(score).Bind(NowMicros());
        s.Step();
        // Read on the same connection, since another one would not see the row before the commit.
        auto row = ScoreOfLocked(db->handle, playerId);
        t.Commit();
        return row;
    }

    // Ties share a rank, one more than the number of strictly higher scores, and are listed by the
    // earlier time and then by id.
    std::vector<ScoreRow> TopScores(int count) override {
        auto db = pool_.Acquire();
        Stmt s(db->handle,
               "SELECT (SELECT count(*) FROM scores h WHERE h.score > s.score) + 1, p.id, p.name, s.score "
               "FROM scores s JOIN players p ON p.id = s.player_id ORDER BY s.score DESC, s.achieved, p.id LIMIT ?");
        s.Bind(count);
        std::vector<ScoreRow> rows;
        while (s.Step())
            rows.push_back({static_cast<std::int32_t>(s.Int(0)), static_cast<std::int32_t>(s.Int(1)), s.Text(2),
                            static_cast<std::int32_t>(s.Int(3))});
        return rows;
    }

    std::optional<ScoreRow> ScoreOf(std::int32_t playerId) override {
        auto db = pool_.Acquire();
        return ScoreOfLocked(db->handle, playerId);
    }

private:
    // Takes no lease of its own: the caller passes the connection it already holds, inside a
    // transaction or not. The rank counts strictly higher scores, as in TopScores.
    static std::optional<ScoreRow> ScoreOfLocked(sqlite3* db, std::int32_t playerId) {
        Stmt s(db,
               "SELECT (SELECT count(*) FROM scores h WHERE h.score > s.score) + 1, p.id, p.name, s.score "
               "FROM scores s JOIN players p ON p.id = s.player_id WHERE s.player_id = ?");
        s.Bind(playerId);
        if (!s.Step()) return std::nullopt;
        return ScoreRow{static_cast<std::int32_t>(s.Int(0)), static_cast<std::int32_t>(s.Int(1)), s.Text(2),
                        static_cast<std::int32_t>(s.Int(3))};
    }

    std::unique_ptr<Db> Open() {
        auto db = std::make_unique<Db>();
        // The handle goes straight into Db, so it is closed even if opening fails. NOMUTEX turns
        // off SQLite's own locking of the connection, which therefore must not be used by two
        // threads at a time.
        const int rc = sqlite3_open_v2(path_.c_str(), &db->handle,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) Fail(db->handle, "open " + path_);
        // Set before the first statement, so that the switch to WAL can wait for a lock too. After
        // five seconds of waiting the call fails with a StoreError.
        sqlite3_busy_timeout(db->handle, 5000);
        Exec(db->handle, "PRAGMA journal_mode = WAL");
        Exec(db->handle, "PRAGMA synchronous = FULL");
        // SQLite keeps this setting per connection and commonly leaves it off; without it
        // DeletePlayer would leave the farm and the score behind.
        Exec(db->handle, "PRAGMA foreign_keys = ON");
        return db;
    }

    static void Migrate(sqlite3* db) {
        // Schema changes are transactional in SQLite, so the steps and their version rows are
        // committed together or not at all. The write lock also makes a second opener wait and
        // then see the finished version.
        Txn t(db, true);
        Exec(db, "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        std::int64_t version = 0;
        {
            Stmt s(db, "SELECT max(version) FROM schema_version");
            // max over an empty table still returns a row, holding NULL, which Int reads as 0.
            if (s.Step()) version = s.Int(0);
        }
        const auto& steps = SqliteMigrations();
        if (version > static_cast<std::int64_t>(steps.size()))
            throw StoreError("database schema version " + std::to_string(version) + " is newer than this service");
        // Step v leads from version v to v + 1: at version 1 with 3 steps, steps[1] and steps[2]
        // run and record 2 and 3. The position is a step's identity, so new steps go at the end.
        for (auto v = version; v < static_cast<std::int64_t>(steps.size()); ++v) {
            Exec(db, steps[static_cast<std::size_t>(v)]);
            Stmt s(db, "INSERT INTO schema_version (version) VALUES (?)");
            s.Bind(v + 1);
            s.Step();
        }
        t.Commit();
    }

    std::string path_;
    ConnectionPool<Db> pool_;
};

}  // namespace

// Opens and migrates the file in the constructor, so failures there leave this call as exceptions.
std::unique_ptr<Store> OpenSqliteStore(const std::string& path, int connections) {
    return std::make_unique<SqliteStore>(path, connections);
}

}  // namespace farmd
