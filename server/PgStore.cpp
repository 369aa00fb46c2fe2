// The shared store: PostgreSQL through libpqxx, for several service instances
// behind one address. Commits wait for the server's WAL flush (the default
// synchronous_commit), and every change of a farm sends a notification inside
// its transaction, so it reaches the other instances exactly when it is
// visible to them.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <type_traits>

#include <pqxx/pqxx>

#include "ConnectionPool.h"
#include "SqlSchema.h"
#include "Stamp.h"
#include "StoreFactories.h"

namespace farmd {
namespace {

// Notify sends on this channel and Receiver listens on it, so instances sharing a database wake
// each other only while they agree on the name.
constexpr const char* kChannel = "sotka_farm_changed";
// ReadFarm reads these columns by position, so the order here and the indexes there must change
// together.
constexpr const char* kFarmColumns =
    "id, owner_id, name, password_hash, json_string, coins, crops, field, post_stamp, parts_stamp";
// The advisory lock excludes only sessions that ask for the same number, so instances starting
// side by side must share this value.
constexpr long kMigrationLock = 7242011;

// Expects a row selected with kFarmColumns. as<T>() without a default throws on NULL, so a missing
// value surfaces as an error and not as a zero or an empty string.
StoredFarm ReadFarm(const pqxx::row& r) {
    StoredFarm f;
    f.id = r[0].as<std::int32_t>();
    f.ownerId = r[1].as<std::int32_t>();
    f.name = r[2].as<std::string>();
    f.passwordHash = r[3].as<std::string>();
    f.jsonString = r[4].as<std::string>();
    f.coins = r[5].as<std::int32_t>();
    f.crops = r[6].as<std::int32_t>();
    f.field = r[7].as<std::string>();
    f.postStamp = r[8].as<std::int64_t>();
    f.partsStamp = r[9].as<std::int64_t>();
    return f;
}

// The positions follow kScoreQuery: rank, player id, name, score.
ScoreRow ReadScore(const pqxx::row& r) {
    return ScoreRow{r[0].as<std::int32_t>(), r[1].as<std::int32_t>(), r[2].as<std::string>(), r[3].as<std::int32_t>()};
}

// Call it before the commit of the transaction that changes the farm; a rollback drops the
// notification too. The payload is the decimal id that Receiver parses back. pg_notify is used
// because the NOTIFY statement takes no bound parameters.
void Notify(pqxx::work& w, std::int32_t farmId) {
    w.exec_params("SELECT pg_notify($1, $2)", kChannel, std::to_string(farmId));
}

// The rank is one more than the number of strictly higher scores, so ties share a rank and leave a
// gap after it: 50, 40, 40, 30 rank as 1, 2, 2, 4. Callers append their own WHERE or ORDER BY,
// hence the trailing space.
constexpr const char* kScoreQuery =
    "SELECT (SELECT count(*) FROM scores h WHERE h.score > s.score)::integer + 1, p.id, p.name, s.score "
    "FROM scores s JOIN players p ON p.id = s.player_id ";

class PgStore final : public Store {
public:
    // The pool's factory calls Open, which reads url_, so url_ has to be initialized before pool_.
    // The schema is brought up to date here, before a caller can run a query.
    PgStore(std::string url, int connections) : url_(std::move(url)), pool_(connections, [this] { return Open(); }) {
        Run([](pqxx::connection& c) {
            pqxx::work w(c);
            // Held until this transaction ends. A second instance starting meanwhile waits here
            // and then reads the version the first one committed. It comes before the CREATE TABLE
            // because IF NOT EXISTS alone can still fail when two sessions run it together.
            w.exec_params("SELECT pg_advisory_xact_lock($1)", kMigrationLock);
            w.exec("CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)");
            const auto version = w.exec("SELECT coalesce(max(version), 0) FROM schema_version")[0][0].as<long>();
            const auto& steps = PostgresMigrations();
            // A higher number means that a newer service has already changed the tables, so
            // starting is refused before anything is altered.
            if (version > static_cast<long>(steps.size()))
                throw StoreError("database schema version " + std::to_string(version) + " is newer than this service");
            // Step v takes the schema from version v to v + 1: with version 2 stored and 4 steps
            // known, steps[2] and steps[3] run and 3 and 4 are recorded. Steps are identified by
            // position alone, so new ones belong at the end. One transaction covers the loop, and
            // a failing step undoes the earlier ones as well.
            for (auto v = version; v < static_cast<long>(steps.size()); ++v) {
                w.exec(steps[static_cast<std::size_t>(v)]);
                w.exec_params("INSERT INTO schema_version (version) VALUES ($1)", v + 1);
            }
            w.commit();
            return 0;
        });
    }

    // The listener thread uses members of this object, and destroying a std::thread that is still
    // joinable ends the process, so it is joined before the members go.
    ~PgStore() override { StopWatching(); }

    void Ping() override {
        Run([](pqxx::connection& c) {
            // A lone statement is its own transaction in PostgreSQL, so the reading methods use
            // nontransaction and save the BEGIN and COMMIT.
            pqxx::nontransaction n(c);
            n.exec("SELECT 1");
            return 0;
        });
    }

    // farmId is not a column of players but looked up through the farm's owner_id; 0 means the
    // player has no farm.
    std::optional<StoredPlayer> GetPlayer(std::int32_t id) override {
        return Run([&](pqxx::connection& c) -> std::optional<StoredPlayer> {
            pqxx::nontransaction n(c);
            const auto r = n.exec_params(
                "SELECT p.id, p.email, p.password_hash, p.is_confirmed, p.name, p.confirm_hash, "
                "coalesce((SELECT f.id FROM farms f WHERE f.owner_id = p.id), 0) FROM players p WHERE p.id = $1",
                id);
            if (r.empty()) return std::nullopt;
            StoredPlayer p;
            p.id = r[0][0].as<std::int32_t>();
            p.email = r[0][1].as<std::string>();
            p.passwordHash = r[0][2].as<std::string>();
            p.isConfirmed = r[0][3].as<bool>();
            p.name = r[0][4].as<std::string>();
            p.confirmHash = r[0][5].as<std::string>();
            p.farmId = r[0][6].as<std::int32_t>();
            return p;
        });
    }

    // The id and farmId in p are ignored: the database assigns the id, which is returned once the
    // commit has succeeded.
    std::int32_t CreatePlayer(const StoredPlayer& p) override {
        return Run([&](pqxx::connection& c) {
            pqxx::work w(c);
            const auto r = w.exec_params(
                "INSERT INTO players (email, password_hash, is_confirmed, name, confirm_hash) "
                "VALUES ($1, $2, $3, $4, $5) RETURNING id",
                p.email, p.passwordHash, p.isConfirmed, p.name, p.confirmHash);
            w.commit();
            return r[0][0].as<std::int32_t>();
        });
    }

    bool UpdatePlayer(const StoredPlayer& p) override {
        return Run([&](pqxx::connection& c) {
            pqxx::work w(c);
            const auto r = w.exec_params(
                "UPDATE players SET email = $1, password_hash = $2, is_confirmed = $3, name = $4, confirm_hash = $5 "
                "WHERE id = $6",
                p.email, p.passwordHash, p.isConfirmed, p.name, p.confirmHash, p.id);
            w.commit();
            // PostgreSQL counts matched rows even if no value differs, so false means that the id
            // does not exist.
            return r.affected_rows() > 0;
        });
    }

    bool DeletePlayer(std::int32_t id, std::int32_t& farmId) override {
        return Run([&](pqxx::connection& c) {
            pqxx::work w(c);
            // The farm id is read while the owner's row still exists, since the notification needs
            // it afterwards. FOR UPDATE keeps other transactions from changing or deleting that
            // farm before this one commits.
            const auto f = w.exec_params("SELECT id FROM farms WHERE owner_id = $1 FOR UPDATE", id);
            farmId = f.empty() ? 0 : f[0][0].as<std::int32_t>();
            const auto r = w.exec_params("DELETE FROM players WHERE id = $1", id);
            if (farmId != 0) Notify(w, farmId);
            w.commit();
            return r.affected_rows() > 0;
        });
    }

    std::optional<StoredFarm> GetFarm(std::int32_t id) override {
        return Run([&](pqxx::connection& c) -> std::optional<StoredFarm> {
            pqxx::nontransaction n(c);
            const auto r = n.exec_params(std::string("SELECT ") + kFarmColumns + " FROM farms WHERE id = $1", id);
            if (r.empty()) return std::nullopt;
            return ReadFarm(r[0]);
        });
    }

    // Fetches just the hash and the stamp, which spares loading json_string and field when a
    // caller needs no more than these.
    std::optional<FarmKey> GetFarmKey(std::int32_t id) override {
        return Run([&](pqxx::connection& c) -> std::optional<FarmKey> {
            pqxx::nontransaction n(c);
            const auto r = n.exec_params("SELECT password_hash, post_stamp FROM farms WHERE id = $1", id);
            if (r.empty()) return std::nullopt;
            return FarmKey{r[0][0].as<std::string>(), r[0][1].as<std::int64_t>()};
        });
    }

    std::optional<StoredFarm> CreateFarm(const StoredFarm& f) override {
        return Run([&](pqxx::connection& c) -> std::optional<StoredFarm> {
            pqxx::work w(c);
            // The owner's row lock keeps two concurrent creations for one
            // account from both passing the check; the unique owner_id
            // column is the last guard.
            if (w.exec_params("SELECT 1 FROM players WHERE id = $1 FOR UPDATE", f.ownerId).empty()) return std::nullopt;
            // Returning without a commit rolls back and releases the owner's lock. The caller gets
            // the same empty result for an unknown owner and for one who already has a farm.
            if (!w.exec_params("SELECT 1 FROM farms WHERE owner_id = $1", f.ownerId).empty()) return std::nullopt;
            // Both stamps of a new farm start from this one value, bound as $8 and used twice.
            const auto now = NowMicros();
            const auto r =
                w.exec_params(std::string("INSERT INTO farms (owner_id, name, password_hash, json_string, "
                                          "coins, crops, field, post_stamp, parts_stamp) VALUES ($1, $2, "
                                          "$3, $4, $5, $6, $7, $8, $8) RETURNING ") +
                                  kFarmColumns,
                              f.ownerId, f.name, f.passwordHash, f.jsonString, f.coins, f.crops, f.field, now);
            auto stored = ReadFarm(r[0]);
            w.commit();
            return stored;
        });
    }

    // Leaves the owner, the password hash and parts_stamp alone. GREATEST makes post_stamp grow
    // with each update even if the clock steps back or another instance's clock runs ahead: with
    // 1000 stored, a clock at 990 gives 1001 and a clock at 1500 gives 1500.
    std::optional<StoredFarm> UpdateFarm(const StoredFarm& f) override {
        return Run([&](pqxx::connection& c) -> std::optional<StoredFarm> {
            pqxx::work w(c);
            const auto r = w.exec_params(
                std::string("UPDATE farms SET name = $1, json_string = $2, coins = $3, crops = $4, field = $5, "
                            "post_stamp = GREATEST($6, farms.post_stamp + 1) WHERE id = $7 RETURNING ") +
                    kFarmColumns,
                f.name, f.jsonString, f.coins, f.crops, f.field, NowMicros(), f.id);
            if (r.empty()) return std::nullopt;
            auto stored = ReadFarm(r[0]);
            Notify(w, f.id);
            w.commit();
            return stored;
        });
    }

    // The owner is part of the condition, so a farm of someone else gives false just like a
    // missing one, and neither case sends a notification.
    bool DeleteFarm(std::int32_t id, std::int32_t ownerId) override {
        return Run([&](pqxx::connection& c) {
            pqxx::work w(c);
            const auto r = w.exec_params("DELETE FROM farms WHERE id = $1 AND owner_id = $2", id, ownerId);
            if (r.affected_rows() > 0) Notify(w, id);
            w.commit();
            return r.affected_rows() > 0;
        });
    }

    // Keeps the best score: after 120, a report of 90 changes nothing and the returned row still
    // says 120. An equal score does not replace the row either, so the earlier time stays and
    // keeps its place among ties in TopScores.
    std::optional<ScoreRow> ReportScore(std::int32_t playerId, std::int32_t score) override {
        return Run([&](pqxx::connection& c) -> std::optional<ScoreRow> {
            pqxx::work w(c);
            w.exec_params(
                "INSERT INTO scores (player_id, score, achieved) VALUES ($1, $2, $3) ON CONFLICT (player_id) DO "
                "UPDATE SET score = excluded.score, achieved = excluded.achieved WHERE excluded.score > scores.score",
                playerId, score, NowMicros());
            const auto r = w.exec_params(std::string(kScoreQuery) + "WHERE s.player_id = $1", playerId);
            w.commit();
            if (r.empty()) return std::nullopt;
            return ReadScore(r[0]);
        });
    }

    // Equal scores are listed by who reached them first and then by id, which keeps the order
    // stable between calls although their rank is the same.
    std::vector<ScoreRow> TopScores(int count) override {
        return Run([&](pqxx::connection& c) {
            pqxx::nontransaction n(c);
            const auto r =
                n.exec_params(std::string(kScoreQuery) + "ORDER BY s.score DESC, s.achieved, p.id LIMIT $1", count);
            std::vector<ScoreRow> rows;
            for (const auto& row : r) rows.push_back(ReadScore(row));
            return rows;
        });
    }

    std::optional<ScoreRow> ScoreOf(std::int32_t playerId) override {
        return Run([&](pqxx::connection& c) -> std::optional<ScoreRow> {
            pqxx::nontransaction n(c);
            const auto r = n.exec_params(std::string(kScoreQuery) + "WHERE s.player_id = $1", playerId);
            if (r.empty()) return std::nullopt;
            return ReadScore(r[0]);
        });
    }

    void WatchChanges(std::function<void(std::int32_t)> farmChanged, std::function<void()> allChanged) override {
        // The old thread has to be joined before stop_ is cleared, or it could miss the request
        // and run on; assigning over a joinable thread would also end the process.
        StopWatching();
        stop_ = false;
        // The callbacks move into the thread's own function object, which outlives Listen, so
        // Listen and Receiver can hold plain references. They are called on the listener thread.
        listener_ = std::thread([this, farmChanged = std::move(farmChanged), allChanged = std::move(allChanged)] {
            Listen(farmChanged, allChanged);
        });
    }

    // Harmless when nothing is watching. It can block until the current wait, connection attempt
    // or backoff sleep ends. A callback must not call it, because the thread would then join
    // itself.
    void StopWatching() override {
        stop_ = true;
        if (listener_.joinable()) listener_.join();
    }

private:
    class Receiver final : public pqxx::notification_receiver {
    public:
        Receiver(pqxx::connection_base& c, const std::function<void(std::int32_t)>& f)
            : pqxx::notification_receiver(c, kChannel), f_(f) {}
        void operator()(const std::string& payload, int) override {
            // The try covers the callback as well as the parsing, so an exception from either
            // leaves the connection listening.
            try {
                f_(static_cast<std::int32_t>(std::stoi(payload)));
            } catch (const std::exception&) {
                // Not one of ours; nothing to wake.
            }
        }

    private:
        const std::function<void(std::int32_t)>& f_;
    };

    // Runs on its own thread with its own connection. A notification sent
    // while the connection is down is lost, so once it is back every waiter
    // is woken to look at its farm again.
    void Listen(const std::function<void(std::int32_t)>& farmChanged, const std::function<void()>& allChanged) {
        // False at first, so a first connection that succeeds wakes nobody; a failure before or
        // after that makes the next success call allChanged.
        bool lost = false;
        auto backoff = std::chrono::milliseconds(50);
        while (!stop_) {
            try {
                pqxx::connection c(url_);
                {
                    // The inner scope ends the transaction before the waiting starts, because
                    // libpqxx does not deliver notifications while one is open.
                    pqxx::nontransaction n(c);
                    n.exec("SET application_name = 'sotka-farmd-listener'");
                }
                // Declared after the connection so that it is destroyed, and unregistered, before
                // the connection closes.
                Receiver receiver(c, farmChanged);
                c.await_notification(0, 0);  // LISTEN is sent before the first wait
                // Waking must follow LISTEN: if the waiters looked first, a change committed
                // between their look and the LISTEN would go unnoticed.
                if (lost) {
                    std::fprintf(stderr, "sotka-farmd: change notifications are back; waking every poll\n");
                    allChanged();
                }
                // Cleared only after allChanged has returned; if it throws, the outage counts as
                // still open and the next connection wakes the waiters again.
                lost = false;
                backoff = std::chrono::milliseconds(50);
                while (!stop_) c.await_notification(0, 200'000);
            } catch (const std::exception& e) {
                if (stop_) break;
                // One message for an outage, not one for each failed attempt.
                if (!lost)
                    std::fprintf(stderr, "sotka-farmd: change notifications lost (%s); reconnecting\n",
                                 OneLine(e.what()).c_str());
                lost = true;
                std::this_thread::sleep_for(backoff);
                // Repeated failures wait 50, 100, 200, 400, 800 and then 1000 ms.
                backoff = std::min(backoff * 2, std::chrono::milliseconds(1000));
            }
        }
    }

    // The query methods go through here: f runs once on a leased connection, is not retried, and
    // failures reach the caller as StoreError. The lease outlives f, so a transaction opened
    // inside it has ended before the connection is given back.
    template <class F>
    auto Run(F&& f) -> std::invoke_result_t<F&, pqxx::connection&> {
        auto lease = pool_.Acquire();
        try {
            return f(*lease);
        } catch (const pqxx::broken_connection& e) {
            lease.Broken();
            throw StoreError(std::string("database connection lost: ") + e.what());
        } catch (const StoreError&) {
            // Passed on unchanged; the last handler would otherwise discard a healthy connection,
            // for example over a schema version that is too new.
            throw;
        } catch (const pqxx::failure& e) {
            // A rejected statement leaves the session usable: the transaction was rolled back
            // during unwinding, so the connection is kept.
            throw StoreError(e.what());
        } catch (const std::exception& e) {
            // For other exceptions the state of the session is unknown, so the connection is
            // discarded.
            lease.Broken();
            throw StoreError(e.what());
        }
    }

    std::unique_ptr<pqxx::connection> Open() {
        try {
            auto c = std::make_unique<pqxx::connection>(url_);
            // An answer promises a durable change: a server set up with
            // synchronous_commit off would break that promise, so this
            // service's sessions turn it back on (stricter settings stay).
            pqxx::nontransaction n(*c);
            if (n.exec("SHOW synchronous_commit")[0][0].as<std::string>() == "off")
                n.exec("SET synchronous_commit = on");
            // n is destroyed after c has moved to the caller, but it refers to the connection on
            // the heap, which stays where it is.
            return c;
        } catch (const std::exception& e) {
            throw StoreError(std::string("cannot connect: ") + e.what());
        }
    }

    std::string url_;
    ConnectionPool<pqxx::connection> pool_;
    // Written by the thread that starts or stops the watching and read by the listener, hence
    // atomic.
    std::atomic<bool> stop_{false};
    std::thread listener_;
};

}  // namespace

// The constructor connects and migrates, so a store that is returned has a current schema;
// otherwise an exception leaves here.
std::unique_ptr<Store> OpenPostgresStore(const std::string& url, int connections) {
    return std::make_unique<PgStore>(url, connections);
}

}  // namespace farmd
