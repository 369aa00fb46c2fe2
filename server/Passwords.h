#pragma once
// Passwords of accounts and farms are kept only as Argon2id hashes. Checking
// one costs tens of milliseconds on purpose, while a client sends the farm
// password with every poll; so a password once accepted is remembered as a
// keyed BLAKE2b digest of (stored hash, password) under a key drawn at start
// and never written anywhere. A changed password has a new stored hash (new
// salt), which makes every digest of the old one useless at once.

#include <array>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

namespace farmd {

class Passwords {
public:
    Passwords();

    // Argon2id in libsodium's self-describing string form.
    std::string Hash(std::string_view password) const;

    // Blocking: may run Argon2id. An empty stored hash (no such record)
    // still costs one hash check, so a miss looks like a wrong password.
    bool Verify(const std::string& storedHash, std::string_view password);

    // Non-blocking: true only when this exact pair was accepted before.
    bool KnownGood(const std::string& storedHash, std::string_view password) const;

    // A confirmation code and its keyless digest, for storage.
    static std::string NewConfirmationCode();
    static std::string CodeDigest(std::string_view code);

private:
    using Digest = std::array<unsigned char, 32>;
    struct DigestHash {
        std::size_t operator()(const Digest& d) const noexcept;
    };
    Digest Keyed(const std::string& storedHash, std::string_view password) const;

    std::array<unsigned char, 32> key_{};
    std::string dummyHash_;
    mutable std::mutex m_;
    std::unordered_set<Digest, DigestHash> accepted_;
};

}  // namespace farmd
