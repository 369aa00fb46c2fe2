/*
 * Answers the farm service's HTTP requests for accounts, farms and scores. Handle matches the
 * route and turns exceptions into error answers, while Dispatch picks the handler and runs it on
 * the blocking pool, where store calls and password hashing may take their time. GetDates is the
 * exception: a long poll that stays on its own executor and visits the pool only to read a farm's
 * key. Handlers check credentials before they read a body, and after a store write to a farm they
 * call watch_.Changed, so that a parked poll reads the new state.
 */
#include "FarmService.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sodium.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include "Stamp.h"
#include "online/FarmRecords.h"

namespace farmd {
namespace asio = boost::asio;
namespace {

// These limits count bytes, not letters: a name of 200 bytes holds about 100 Cyrillic letters in
// UTF-8.
constexpr std::size_t kMaxPassword = 1024;
constexpr std::size_t kMaxName = 200;
constexpr std::size_t kMaxEmail = 320;
constexpr int kMaxTop = 100;
constexpr const char* kConfirmationHeader = "X-Confirmation-Code";

Response Answer(const Request& req, http::status status, std::string body) {
    Response res{status, req.version()};
    res.set(http::field::server, "sotka-farmd");
    if (!body.empty()) res.set(http::field::content_type, "application/json; charset=UTF-8");
    res.body() = std::move(body);
    // Comes after the body is set, because the length header is worked out from it.
    res.prepare_payload();
    return res;
}

Response Error(const Request& req, http::status status) {
    nlohmann::ordered_json j;
    j["Error"] = std::string(http::obsolete_reason(status));
    auto res = Answer(req, status, sotka::strict_json::Dump(j));
    // A 401 has to carry a challenge naming the scheme the client should use.
    if (status == http::status::unauthorized) res.set(http::field::www_authenticate, "Basic realm=\"sotka\"");
    return res;
}

// An account as it may be shown to its owner: never a password or hash.
std::string PlayerJson(const StoredPlayer& p) {
    sotka::Player out;
    out.Id = p.id;
    out.Email = p.email;
    out.IsConfirmed = p.isConfirmed;
    out.Name = p.name;
    out.FarmId = p.farmId;
    return out.ToJson();
}

// A farm with the password its client has just proven, since the service
// keeps only the hash.
std::string FarmJson(const StoredFarm& f, const std::string& password) {
    sotka::Farm out;
    out.Id = f.id;
    out.Name = f.name;
    out.Password = password;
    out.JsonString = f.jsonString;
    out.Coins = f.coins;
    out.Crops = f.crops;
    out.Field = f.field;
    out.FarmPostDate = FormatStamp(f.postStamp);
    out.PartsPostDate = FormatStamp(f.partsStamp);
    return out.ToJson();
}

// Sets just the id and the stamp; the other fields stay as Farm constructs them, so a poll's
// answer carries no game data.
std::string DatesJson(std::int32_t id, std::int64_t stamp) {
    sotka::Farm out;
    out.Id = id;
    out.FarmPostDate = FormatStamp(stamp);
    return out.ToJson();
}

nlohmann::ordered_json ScoreJson(const ScoreRow& r) {
    nlohmann::ordered_json j;
    j["Rank"] = r.rank;
    j["PlayerId"] = r.playerId;
    j["Name"] = r.name;
    j["Score"] = r.score;
    return j;
}

// No credential at all, or a wrong one: the two answers of the Basic routes.
Response Refused(const Request& req, bool sent) {
    // A wrong password and an account that does not exist both give 404, so the answer does not
    // tell them apart. A header that ParseBasic cannot read counts as not sent and gives 401.
    return Error(req, sent ? http::status::not_found : http::status::unauthorized);
}

bool HasNul(const std::string& s) { return s.find('\0') != std::string::npos; }

bool PlainText(const std::string& s, std::size_t max) { return s.size() <= max && !HasNul(s); }

// "Basic base64(id:password)" -> (id, password).
std::optional<std::pair<std::int32_t, std::string>> ParseBasic(const Request& req) {
    const auto it = req.find(http::field::authorization);
    if (it == req.end()) return std::nullopt;
    const std::string_view value = it->value();
    constexpr std::string_view kScheme = "Basic ";
    if (value.size() <= kScheme.size() || value.substr(0, kScheme.size()) != kScheme) return std::nullopt;
    const auto encoded = value.substr(kScheme.size());
    // Base64 turns four characters into at most three bytes, so a buffer as long as the encoded
    // text is large enough: 8 characters need 6 bytes at most. The real length is set after
    // decoding.
    std::string decoded(encoded.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), encoded.data(),
                          encoded.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    decoded.resize(length);
    // The first colon ends the id, so a password may hold colons itself: "7:a:b" is id 7 with
    // password "a:b".
    const auto colon = decoded.find(':');
    if (colon == std::string::npos) return std::nullopt;
    // ParseId yields positive numbers only, so "0:secret" is refused here and can't be mistaken
    // for the id 0 that BasicAccount takes as "any account".
    const auto id = ParseId(std::string_view(decoded).substr(0, colon));
    if (!id) return std::nullopt;
    return std::pair{*id, decoded.substr(colon + 1)};
}

// Runs f on a pool thread and resumes the caller on its own executor. The caller stays suspended
// until f returns, which is why the lambdas may hold its locals by reference. An exception from f
// is rethrown at the co_await and so reaches Handle.
template <class F>
asio::awaitable<Response> OnPool(asio::thread_pool& pool, F f) {
    co_return co_await asio::co_spawn(
        pool, [f = std::move(f)]() mutable -> asio::awaitable<Response> { co_return f(); }, asio::use_awaitable);
}

// The same hop for a result other than a Response; T can't be deduced and must be named by the
// caller.
template <class T, class F>
asio::awaitable<T> OnPoolValue(asio::thread_pool& pool, F f) {
    co_return co_await asio::co_spawn(
        pool, [f = std::move(f)]() mutable -> asio::awaitable<T> { co_return f(); }, asio::use_awaitable);
}

}  // namespace

FarmService::FarmService(Store& store, asio::thread_pool& blocking, ServiceOptions options)
    : store_(store), blocking_(blocking), options_(std::move(options)) {}

void FarmService::BeginStop() {
    // The flag goes up before the wake: a poll woken by ChangedAll must find stopping_ true and
    // answer, or it would park again until its deadline.
    stopping_ = true;
    watch_.ChangedAll();
}

asio::awaitable<Response> FarmService::Handle(const Request& req, AccessEntry& entry) {
    // The match lives in this coroutine's frame, and Dispatch and the handlers refer to it until
    // the answer is ready.
    const auto m = MatchRoute(req.method_string(), req.target());
    // Recorded before anything can throw, so the access entry names the route even when the answer
    // is an error.
    entry.route = m.route;
    try {
        co_return co_await Dispatch(req, m, entry);
    } catch (const StoreError& e) {
        std::fprintf(stderr, "sotka-farmd: storage error in %s: %s\n", RouteName(m.route), OneLine(e.what()).c_str());
        co_return Error(req, http::status::service_unavailable);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sotka-farmd: error in %s: %s\n", RouteName(m.route), e.what());
        co_return Error(req, http::status::internal_server_error);
    }
}

asio::awaitable<Response> FarmService::Dispatch(const Request& req, const RouteMatch& m, AccessEntry& entry) {
    // A player id in a path that is not a number names nobody: the answer is
    // the route's usual "wrong credentials" one.
    const auto idParam = [&](std::size_t i) { return i < m.params.size() ? ParseId(m.params[i]).value_or(0) : 0; };
    // Ids from the path go into the access entry before any credential is checked, so refused
    // requests are logged with the id they claimed.
    switch (m.route) {
        case Route::Health:
            co_return co_await OnPool(blocking_, [&] { return Health(req); });
        case Route::GetPlayer: {
            const auto id = entry.playerId = idParam(0);
            co_return co_await OnPool(blocking_, [&, id] { return GetPlayer(req, id); });
        }
        case Route::PostPlayer:
            co_return co_await OnPool(blocking_, [&] { return PostPlayer(req, entry); });
        case Route::PutPlayer: {
            const auto id = entry.playerId = idParam(0);
            co_return co_await OnPool(blocking_, [&, id] { return PutPlayer(req, id); });
        }
        case Route::DeletePlayer: {
            const auto id = entry.playerId = idParam(0);
            co_return co_await OnPool(blocking_, [&, id] { return DeletePlayer(req, id); });
        }
        case Route::GetFarm:
            co_return co_await OnPool(blocking_, [&] { return GetFarm(req, m, entry); });
        case Route::GetDates:
            // Not sent to the pool as a whole: a poll may wait for the full pollTimeout and would
            // hold a blocking thread all that time.
            co_return co_await GetDates(req, m, entry);
        case Route::PostFarm:
            co_return co_await OnPool(blocking_, [&] { return PostFarm(req, m, entry); });
        case Route::PutFarm:
            co_return co_await OnPool(blocking_, [&] { return PutFarm(req, m, entry); });
        case Route::DeleteFarm:
            co_return co_await OnPool(blocking_, [&] { return DeleteFarm(req, m, entry); });
        case Route::PostScore: {
            const auto id = entry.playerId = idParam(0);
            co_return co_await OnPool(blocking_, [&, id] { return PostScore(req, id); });
        }
        case Route::GetLeaderboard:
            co_return co_await OnPool(blocking_, [&] { return GetLeaderboard(req, m, entry); });
        case Route::MethodNotAllowed:
            co_return Error(req, http::status::method_not_allowed);
        case Route::BadTarget:
        case Route::Unread:
            co_return Error(req, http::status::bad_request);
        case Route::NotFound:
            break;
    }
    co_return Error(req, http::status::not_found);
}

// ---- credentials ----

std::optional<StoredPlayer> FarmService::AccountWithPassword(std::int32_t id, const std::string& password) {
    // An id of 0 or less skips the store, but Verify still runs with an empty hash, so a missing
    // account takes the same path as a wrong password.
    auto p = id > 0 ? store_.GetPlayer(id) : std::nullopt;
    if (!passwords_.Verify(p ? p->passwordHash : std::string(), password)) return std::nullopt;
    return p;
}

// An id of 0 accepts whichever account the header names, as GetLeaderboard needs; any other id
// must equal the header's. The flag sent reports whether a readable header came, which Refused
// uses to choose between 401 and 404.
std::optional<StoredPlayer> FarmService::BasicAccount(const Request& req, std::int32_t id, bool& sent) {
    const auto basic = ParseBasic(req);
    sent = basic.has_value();
    if (!basic || (id != 0 && basic->first != id)) {
        // Same cost as a wrong password, so a probe learns nothing from time.
        passwords_.Verify(std::string(), basic ? basic->second : std::string());
        return std::nullopt;
    }
    return AccountWithPassword(basic->first, basic->second);
}

std::optional<StoredFarm> FarmService::FarmWithPassword(std::int32_t id, const std::string& password) {
    auto f = id > 0 ? store_.GetFarm(id) : std::nullopt;
    if (!passwords_.Verify(f ? f->passwordHash : std::string(), password)) return std::nullopt;
    return f;
}

std::optional<FarmKey> FarmService::CheckedFarmKey(std::int32_t id, const std::string& password) {
    // The quick way: a cached key and a password already proven against its hash need neither the
    // store nor a full Verify.
    if (auto cached = watch_.Cached(id); cached && passwords_.KnownGood(cached->passwordHash, password)) return cached;
    // Taken before the store is read, so the number given to Fill is never newer than the key.
    // Taken afterwards, it could vouch for a key read before the latest change.
    const auto generation = watch_.Generation(id);
    auto key = id > 0 ? store_.GetFarmKey(id) : std::nullopt;
    if (!passwords_.Verify(key ? key->passwordHash : std::string(), password)) return std::nullopt;
    // Reached only after the password is proven, so wrong guesses do not fill the cache.
    // Dereferencing key relies on Verify refusing the empty hash used for a missing farm.
    watch_.Fill(id, generation, *key);
    return key;
}

// ---- accounts ----

Response FarmService::GetPlayer(const Request& req, std::int32_t id) {
    bool sent = false;
    const auto p = BasicAccount(req, id, sent);
    // The test for 0 matters: a path id of "abc" becomes 0, BasicAccount then accepts any valid
    // account, say 7, and without this test the request would be answered with account 7. The
    // other Basic routes with an id in the path repeat it.
    if (!p || id == 0) return Refused(req, sent);
    return Answer(req, http::status::ok, PlayerJson(*p));
}

Response FarmService::PostPlayer(const Request& req, AccessEntry& entry) {
    const auto in = sotka::Player::FromJson(req.body());
    // A new account must have a password; PutPlayer, by contrast, lets it be empty. All limits are
    // checked before the costly hash.
    if (!in || in->Password.empty() || !PlainText(in->Password, kMaxPassword) || !PlainText(in->Name, kMaxName) ||
        !PlainText(in->Email, kMaxEmail))
        return Error(req, http::status::bad_request);
    StoredPlayer p;
    p.email = in->Email;
    p.name = in->Name;
    p.passwordHash = passwords_.Hash(in->Password);
    // The client's own IsConfirmed is not believed: only the code proves
    // the address.
    p.isConfirmed = false;
    const auto code = Passwords::NewConfirmationCode();
    // The store gets only the digest; the code itself goes to SendConfirmation and nowhere else.
    p.confirmHash = Passwords::CodeDigest(code);
    // The store assigns the id. It is copied into p because the confirmation message and the
    // answer both need it, and if this throws no code is sent.
    p.id = store_.CreatePlayer(p);
    entry.playerId = p.id;
    SendConfirmation(p, code);
    return Answer(req, http::status::created, PlayerJson(p));
}

Response FarmService::PutPlayer(const Request& req, std::int32_t id) {
    bool sent = false;
    // Changes are made to this copy and written once by UpdatePlayer, so a request refused halfway
    // leaves the stored account as it was.
    auto p = BasicAccount(req, id, sent);
    if (!p || id == 0) return Refused(req, sent);
    const auto in = sotka::Player::FromJson(req.body());
    if (!in || !PlainText(in->Password, kMaxPassword) || !PlainText(in->Name, kMaxName) ||
        !PlainText(in->Email, kMaxEmail))
        return Error(req, http::status::bad_request);
    // A code is asked for only when an unconfirmed account wants to become confirmed. A client
    // that sends false for a confirmed account does not undo the confirmation.
    if (in->IsConfirmed && !p->isConfirmed) {
        const auto it = req.find(kConfirmationHeader);
        const std::string code = it == req.end() ? std::string() : std::string(it->value());
        if (p->confirmHash.empty() || code.empty() || Passwords::CodeDigest(code) != p->confirmHash)
            return Error(req, http::status::forbidden);
        p->isConfirmed = true;
        // The digest is dropped with its use, so the same code can't confirm twice.
        p->confirmHash.clear();
    }
    // An empty password in the record means "unchanged": answers never carry
    // the password, so a client sending back what it fetched sends none.
    if (!in->Password.empty()) p->passwordHash = passwords_.Hash(in->Password);
    // A new address is not yet confirmed; it gets a code of its own.
    std::string newCode;
    // Runs after the confirmation step on purpose: a request with a valid code for the old address
    // and a new address as well ends unconfirmed, with a fresh code. Replacing the digest also
    // voids any earlier code.
    if (in->Email != p->email) {
        p->isConfirmed = false;
        newCode = Passwords::NewConfirmationCode();
        p->confirmHash = Passwords::CodeDigest(newCode);
    }
    p->email = in->Email;
    p->name = in->Name;
    // False here means the account went away after its password was checked; the new code is then
    // not sent.
    if (!store_.UpdatePlayer(*p)) return Error(req, http::status::not_found);
    if (!newCode.empty()) SendConfirmation(*p, newCode);
    return Answer(req, http::status::ok, PlayerJson(*p));
}

Response FarmService::DeletePlayer(const Request& req, std::int32_t id) {
    bool sent = false;
    if (!BasicAccount(req, id, sent) || id == 0) return Refused(req, sent);
    std::int32_t farmId = 0;
    if (!store_.DeletePlayer(id, farmId)) return Error(req, http::status::not_found);
    // The store reports the account's farm through farmId, and 0 means there was none. Polls on
    // that farm must look again now that the deletion is done.
    if (farmId != 0) watch_.Changed(farmId);
    return Answer(req, http::status::no_content, {});
}

void FarmService::SendConfirmation(const StoredPlayer& player, const std::string& code) {
    // Stands in for a mail to the address: the operator's console and an
    // outbox file. Neither is the access log.
    std::fprintf(stderr, "sotka-farmd: confirmation code for account %d: %s\n", player.id, code.c_str());
    if (options_.outboxPath.empty()) return;
    nlohmann::ordered_json j;
    j["To"] = player.email;
    j["PlayerId"] = player.id;
    j["Subject"] = "Код подтверждения Сотки";
    j["Code"] = code;
    // Handlers run on several pool threads at once; the lock keeps their lines from mixing in the
    // file.
    std::lock_guard lock(outboxMutex_);
    std::ofstream out(options_.outboxPath, std::ios::app);
    out << sotka::strict_json::Dump(j) << '\n';
    // A file that can't be opened is only reported: the account is already stored, and the request
    // still succeeds.
    if (!out) std::fprintf(stderr, "sotka-farmd: cannot write the outbox file\n");
}

// ---- farms ----

Response FarmService::GetFarm(const Request& req, const RouteMatch& m, AccessEntry& entry) {
    const auto id = ParseId(m.params[0]).value_or(0);
    entry.farmId = id;
    // The player id is only recorded here; the farm's own password decides the answer.
    entry.playerId = ParseId(m.params[1]).value_or(0);
    const auto f = FarmWithPassword(id, m.params[2]);
    if (!f) return Error(req, http::status::not_found);
    return Answer(req, http::status::ok, FarmJson(*f, m.params[2]));
}

asio::awaitable<Response> FarmService::GetDates(const Request& req, const RouteMatch& m, AccessEntry& entry) {
    const auto id = ParseId(m.params[0]).value_or(0);
    entry.farmId = id;
    const std::string password = m.params[1];
    const auto since = QueryValue(m.query, "since");

    // A poll answered from the cache never leaves the network thread.
    auto key = watch_.Cached(id);
    // Both a cache miss and a password not yet proven go to the pool, since the store and a full
    // Verify would block the network thread.
    if (!key || !passwords_.KnownGood(key->passwordHash, password))
        key = co_await OnPoolValue<std::optional<FarmKey>>(blocking_, [&] { return CheckedFarmKey(id, password); });
    if (!key) co_return Error(req, http::status::not_found);
    // The stamp is compared as text, so the client must send back FarmPostDate exactly as it got
    // it. A missing or different value is answered at once; only an equal one makes the poll wait.
    if (!since || *since != FormatStamp(key->postStamp) || stopping_)
        co_return Answer(req, http::status::ok, DatesJson(id, key->postStamp));

    const auto waiter = std::make_shared<FarmWatch::Waiter>(co_await asio::this_coro::executor);
    // Registered before the loop reads the key again, so a change that falls between the first
    // check and this line is still seen by that read.
    FarmWatch::Parking parking(watch_, id, waiter);
    // Fixed once for the whole poll; wakes that bring no new stamp do not extend it.
    const auto deadline = asio::steady_timer::clock_type::now() + options_.pollTimeout;
    // The password is not verified again in the loop. An unchanged hash stands for it, and a
    // different one ends the poll with 404.
    const auto provenHash = key->passwordHash;
    for (;;) {
        // Noted before the key is read, because the read may suspend while no timer wait is
        // pending to be woken. If wakes goes from 3 to 4 meanwhile, the comparison below differs
        // and the loop reads again instead of sleeping through the change.
        const auto seen = waiter->wakes;
        key = watch_.Cached(id);
        if (!key) {
            const auto generation = watch_.Generation(id);
            key = co_await OnPoolValue<std::optional<FarmKey>>(blocking_, [&] {
                auto k = store_.GetFarmKey(id);
                if (k) watch_.Fill(id, generation, *k);
                return k;
            });
        }
        // Gone, or a farm of the same number that is not the one proven.
        if (!key || key->passwordHash != provenHash) co_return Error(req, http::status::not_found);
        // Running out of time is not an error: the client gets 200 with the stamp it already has
        // and can poll again.
        if (FormatStamp(key->postStamp) != *since || stopping_ || asio::steady_timer::clock_type::now() >= deadline)
            co_return Answer(req, http::status::ok, DatesJson(id, key->postStamp));
        if (waiter->wakes != seen) continue;
        waiter->timer.expires_at(deadline);
        // With as_tuple a cancelled wait returns its error code instead of throwing. A wake and a
        // timeout both lead back to the top of the loop, where the state decides.
        co_await waiter->timer.async_wait(asio::as_tuple(asio::use_awaitable));
    }
}

Response FarmService::PostFarm(const Request& req, const RouteMatch& m, AccessEntry& entry) {
    const auto playerId = ParseId(m.params[0]).value_or(0);
    entry.playerId = playerId;
    // This is the account's password; the one in the body becomes the farm's own and is what the
    // farm routes check later.
    if (!AccountWithPassword(playerId, m.params[1])) return Error(req, http::status::forbidden);
    const auto in = sotka::Farm::FromJson(req.body());
    if (!in || in->Password.empty() || !PlainText(in->Password, kMaxPassword) || !PlainText(in->Name, kMaxName) ||
        HasNul(in->JsonString) || HasNul(in->Field))
        return Error(req, http::status::bad_request);
    StoredFarm f;
    f.ownerId = playerId;
    f.name = in->Name;
    f.passwordHash = passwords_.Hash(in->Password);
    f.jsonString = in->JsonString;
    f.coins = in->Coins;
    f.crops = in->Crops;
    f.field = in->Field;
    const auto stored = store_.CreateFarm(f);
    // One farm per account: the account's FarmId names only one.
    if (!stored) return Error(req, http::status::conflict);
    entry.farmId = stored->id;
    watch_.Changed(stored->id);
    return Answer(req, http::status::ok, FarmJson(*stored, in->Password));
}

Response FarmService::PutFarm(const Request& req, const RouteMatch& m, AccessEntry& entry) {
    const auto id = ParseId(m.params[0]).value_or(0);
    entry.farmId = id;
    entry.playerId = ParseId(m.params[2]).value_or(0);
    if (!FarmWithPassword(id, m.params[1])) return Error(req, http::status::not_found);
    const auto in = sotka::Farm::FromJson(req.body());
    if (!in || !PlainText(in->Name, kMaxName) || HasNul(in->JsonString) || HasNul(in->Field))
        return Error(req, http::status::bad_request);
    // The body's Password is not used: passwordHash stays unset in this record, and the answer
    // repeats the password from the path.
    StoredFarm f;
    f.id = id;
    f.name = in->Name;
    f.jsonString = in->JsonString;
    f.coins = in->Coins;
    f.crops = in->Crops;
    f.field = in->Field;
    const auto stored = store_.UpdateFarm(f);
    // Must follow the write, or a woken poll could read the old stamp and park again. It runs even
    // when no farm was updated, so a key cached for a vanished farm is looked at afresh.
    watch_.Changed(id);
    if (!stored) return Error(req, http::status::not_found);
    return Answer(req, http::status::ok, FarmJson(*stored, m.params[1]));
}

Response FarmService::DeleteFarm(const Request& req, const RouteMatch& m, AccessEntry& entry) {
    const auto farmId = ParseId(m.params[0]).value_or(0);
    const auto playerId = ParseId(m.params[1]).value_or(0);
    entry.farmId = farmId;
    entry.playerId = playerId;
    // Deleting takes the account's password, not the farm's, and the store is given both ids to
    // match.
    if (!AccountWithPassword(playerId, m.params[2])) return Error(req, http::status::forbidden);
    if (!store_.DeleteFarm(farmId, playerId)) return Error(req, http::status::not_found);
    watch_.Changed(farmId);
    return Answer(req, http::status::no_content, {});
}

// ---- leaderboard ----

Response FarmService::PostScore(const Request& req, std::int32_t id) {
    bool sent = false;
    if (!BasicAccount(req, id, sent) || id == 0) return Refused(req, sent);
    const auto body = sotka::strict_json::ParseObject(req.body());
    // Starts at -1 so that a value never filled in fails the range test; 0 is a valid score.
    std::int32_t score = -1;
    if (!body || !body->contains("Score") || !sotka::strict_json::Read(*body, "Score", score) || score < 0)
        return Error(req, http::status::bad_request);
    const auto row = store_.ReportScore(id, score);
    if (!row) return Error(req, http::status::not_found);
    return Answer(req, http::status::ok, sotka::strict_json::Dump(ScoreJson(*row)));
}

Response FarmService::GetLeaderboard(const Request& req, const RouteMatch& m, AccessEntry& entry) {
    int top = 10;
    if (const auto t = QueryValue(m.query, "top")) {
        const auto n = ParseId(*t);
        // Out-of-range values are refused, not clamped: 100 passes, while 101, 0 and text that is
        // no number give 400.
        if (!n || *n > kMaxTop) return Error(req, http::status::bad_request);
        top = *n;
    }
    nlohmann::ordered_json j;
    j["Top"] = nlohmann::ordered_json::array();
    // Stays null when no credentials are sent or the account has no score; setting it here also
    // fixes the order of the keys.
    j["Me"] = nullptr;
    // Credentials are optional here, but when sent they must be right.
    if (req.find(http::field::authorization) != req.end()) {
        bool sent = false;
        const auto p = BasicAccount(req, 0, sent);
        if (!p) return Error(req, http::status::unauthorized);
        entry.playerId = p->id;
        if (const auto mine = store_.ScoreOf(p->id)) j["Me"] = ScoreJson(*mine);
    }
    for (const auto& row : store_.TopScores(top)) j["Top"].push_back(ScoreJson(row));
    return Answer(req, http::status::ok, sotka::strict_json::Dump(j));
}

Response FarmService::Health(const Request& req) {
    // A StoreError from the ping goes up to Handle and becomes 503, so "ok" is sent only once the
    // ping has returned.
    store_.Ping();
    return Answer(req, http::status::ok, R"({"Status":"ok"})");
}

}  // namespace farmd
