#include "Passwords.h"

#include <cstring>
#include <sodium.h>
#include <stdexcept>

namespace farmd {
namespace {
// Enough for every account and farm in use at once; past it the set starts
// over and each password pays for one more full check.
constexpr std::size_t kMaxAccepted = 200'000;
}  // namespace

Passwords::Passwords() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
    randombytes_buf(key_.data(), key_.size());
    dummyHash_ = Hash("not a password of anyone");
}

std::string Passwords::Hash(std::string_view password) const {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return out;
}

bool Passwords::Verify(const std::string& storedHash, std::string_view password) {
    if (storedHash.empty()) {
        // Spent only so that an unknown id costs what a wrong password does.
        if (crypto_pwhash_str_verify(dummyHash_.c_str(), password.data(), password.size()) == 0) return false;
        return false;
    }
    const auto digest = Keyed(storedHash, password);
    {
        std::lock_guard lock(m_);
        if (accepted_.count(digest)) return true;
    }
    if (crypto_pwhash_str_verify(storedHash.c_str(), password.data(), password.size()) != 0) return false;
    std::lock_guard lock(m_);
    if (accepted_.size() >= kMaxAccepted) accepted_.clear();
    accepted_.insert(digest);
    return true;
}

bool Passwords::KnownGood(const std::string& storedHash, std::string_view password) const {
    if (storedHash.empty()) return false;
    const auto digest = Keyed(storedHash, password);
    std::lock_guard lock(m_);
    return accepted_.count(digest) != 0;
}

Passwords::Digest Passwords::Keyed(const std::string& storedHash, std::string_view password) const {
    Digest d{};
    crypto_generichash_state state;
    crypto_generichash_init(&state, key_.data(), key_.size(), d.size());
    // The stored hash never holds a NUL, so the separator keeps the two apart.
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(storedHash.data()), storedHash.size() + 1);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(password.data()), password.size());
    crypto_generichash_final(&state, d.data(), d.size());
    return d;
}

std::size_t Passwords::DigestHash::operator()(const Digest& d) const noexcept {
    std::size_t h;
    std::memcpy(&h, d.data(), sizeof h);
    return h;
}

std::string Passwords::NewConfirmationCode() {
    // Eight digits: typed by hand from a mail, and useless without the
    // account's own password, which the confirming request also needs.
    std::string code;
    for (int i = 0; i < 8; ++i) code.push_back(static_cast<char>('0' + randombytes_uniform(10)));
    return code;
}

std::string Passwords::CodeDigest(std::string_view code) {
    unsigned char d[32];
    crypto_generichash(d, sizeof d, reinterpret_cast<const unsigned char*>(code.data()), code.size(), nullptr, 0);
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, d, sizeof d);
    return hex;
}

}  // namespace farmd
