/*
 * Seals passwords for storage and opens them again with a random key that is read from, or written
 * to, a file of its own. Protect and Reveal both go through LoadKey, which notes the outcome in
 * state_: Ready and Unusable settle later calls, while Missing and Damaged make the next call look
 * at the file again. Protect alone goes on to MakeKey, since a new key could not open what Reveal
 * is given.
 */
#include "persistence/SecretBox.h"

#include <algorithm>
#include <sodium.h>
#include <system_error>
#include <vector>

#include "platform/AppData.h"
#include "platform/AtomicFile.h"
#include "platform/DataFiles.h"

namespace sotka {
namespace {

// The header sizes key_ as 32 without including libsodium, and secretbox reads exactly this many
// bytes from it.
static_assert(crypto_secretbox_KEYBYTES == 32);

constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL;

bool SodiumReady() {
    // sodium_init is safe to call more than once; 1 means it already ran.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Wipes the bytes of a buffer that held a key or a password.
void Wipe(std::string& text) {
    // sodium_memzero is not optimised away, as a plain memset just before the buffer is freed
    // could be.
    if (!text.empty()) sodium_memzero(text.data(), text.size());
    text.clear();
}

}  // namespace

SecretBox::SecretBox(std::filesystem::path keyFile, ILog& log) : keyFile_(std::move(keyFile)), log_(log) {}

SecretBox::~SecretBox() { sodium_memzero(key_.data(), key_.size()); }

std::filesystem::path SecretBox::DefaultKeyFile() { return AppDataDir() / "device.key"; }

bool SecretBox::LoadKey() {
    if (state_ == KeyState::Ready) return true;
    if (state_ == KeyState::Unusable) return false;
    if (!SodiumReady()) {
        log_.Warning("The cryptography library could not start; passwords cannot be protected");
        state_ = KeyState::Unusable;
        return false;
    }
    std::error_code ec;
    // A lookup that fails with an error is not taken for a missing file; it falls through to the
    // read, and a failed read counts as Damaged.
    if (!std::filesystem::exists(keyFile_, ec) && !ec) {
        state_ = KeyState::Missing;
        return false;
    }
    std::optional<std::string> bytes = ReadTextFile(keyFile_);
    // Exactly 32 bytes are accepted, so the copy below fills key_ without running past it.
    if (!bytes || bytes->size() != key_.size()) {
        state_ = KeyState::Damaged;
        if (bytes) Wipe(*bytes);
        return false;
    }
    std::copy(bytes->begin(), bytes->end(), key_.begin());
    Wipe(*bytes);
    state_ = KeyState::Ready;
    return true;
}

bool SecretBox::MakeKey() {
    if (state_ == KeyState::Unusable) return false;
    if (state_ == KeyState::Damaged)
        log_.Warning("The device key " + keyFile_.string() +
                     " is damaged; a new one is made and passwords kept with the old one can no longer be read");
    randombytes_buf(key_.data(), key_.size());
    std::string bytes(key_.begin(), key_.end());
    std::string error;
    bool kept = WriteFileAtomically(keyFile_, bytes, &error);
    // A key that does not read back would seal passwords nobody can open.
    if (kept) {
        std::optional<std::string> back = ReadTextFile(keyFile_);
        kept = back && *back == bytes;
        if (!kept) error = "it does not read back";
        if (back) Wipe(*back);
    }
    Wipe(bytes);
    if (!kept) {
        log_.Warning("The device key could not be kept in " + keyFile_.string() + ": " + error);
        // state_ keeps its Missing or Damaged value here, so the next call tries the file again
        // instead of sealing with this key.
        sodium_memzero(key_.data(), key_.size());
        return false;
    }
    state_ = KeyState::Ready;
    return true;
}

std::optional<std::string> SecretBox::Protect(std::string_view plain) {
    if (plain.empty()) return std::string();
    if (!LoadKey() && !MakeKey()) {
        log_.Warning("A password could not be protected, so it is not kept on this device");
        return std::nullopt;
    }
    // The nonce lies in front of the ciphertext, as Reveal needs it to open the text. A 10-byte
    // password takes 24 + 16 + 10 = 50 bytes, which is 68 characters of base64 after the prefix.
    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    unsigned char* nonce = sealed.data();
    // A fresh nonce for each sealing is required: secretbox loses its secrecy when one repeats
    // under the same key.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                          plain.size(), nonce, key_.data());
    std::string text(sodium_base64_encoded_len(sealed.size(), kBase64), '\0');
    sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(), kBase64);
    text.resize(text.find('\0'));  // the length counts the terminating zero
    return std::string(kPrefix) + text;
}

std::optional<std::string> SecretBox::Reveal(std::string_view stored) {
    if (!IsProtected(stored)) return std::string(stored);
    if (!LoadKey()) {
        log_.Warning("A protected password cannot be read: the device key " + keyFile_.string() +
                     " is missing or damaged");
        return std::nullopt;
    }
    const std::string_view encoded = stored.substr(kPrefix.size());
    std::vector<unsigned char> sealed(encoded.size());
    std::size_t length = 0;
    const char* end = nullptr;
    // An empty text would hand libsodium a null buffer; it is damaged anyway.
    const bool decoded = !encoded.empty() &&
                         sodium_base642bin(sealed.data(), sealed.size(), encoded.data(), encoded.size(), nullptr,
                                           &length, &end, kBase64) == 0 &&
                         end == encoded.data() + encoded.size();
    constexpr std::size_t overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Without the length check the unsigned subtraction below would wrap: 39 - 40 would ask for a
    // huge string.
    if (!decoded || length < overhead) {
        log_.Warning("A protected password is damaged and cannot be read");
        return std::nullopt;
    }
    std::string plain(length - overhead, '\0');
    const unsigned char* nonce = sealed.data();
    // The tag is checked as part of opening, so altered text or another key ends here and no
    // garbled password is returned.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   length - crypto_secretbox_NONCEBYTES, nonce, key_.data()) != 0) {
        log_.Warning("A protected password cannot be read with this device's key");
        return std::nullopt;
    }
    return plain;
}

}  // namespace sotka
