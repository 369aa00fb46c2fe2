#pragma once
// Keeps the passwords that the game must send to the farm service again
// unreadable at rest: the account password in the preferences and the farm
// password in online.txt. They are sealed with a random key of this install
// (XSalsa20-Poly1305, libsodium's secretbox), kept in a file of its own that
// only the player may read. Anyone who can read both files can still open
// them; what this stops is a password lying in the clear in a file that is
// copied, backed up or shown.
//
// Sealed text is "enc1:" followed by the base64 of nonce and ciphertext.
// Text without that prefix is taken for a password stored in the clear by
// an older version and answered as it is.
//
// The key is read on first use and kept for the life of the object. When
// the key file is missing or damaged, sealing makes and writes a new key;
// whatever was sealed with the old one can no longer be opened, which is
// logged and answered as nothing (the player types the password again).
// Main thread only.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Log.h"

namespace sotka {

class SecretBox {
public:
    static constexpr std::string_view kPrefix = "enc1:";

    // `log` must outlive the box.
    SecretBox(std::filesystem::path keyFile, ILog& log);
    ~SecretBox();
    SecretBox(const SecretBox&) = delete;
    SecretBox& operator=(const SecretBox&) = delete;

    // AppDataDir()/"device.key", beside the preferences.
    static std::filesystem::path DefaultKeyFile();

    // The sealed form of `plain`; empty text stays empty, as there is nothing
    // to hide. Nothing, with a warning, when no key could be kept on disk:
    // a value sealed with a key that is then lost could never be opened.
    std::optional<std::string> Protect(std::string_view plain);
    // The password in `stored`: opened when sealed, as it is otherwise.
    // Nothing, with a warning, when sealed text cannot be opened.
    std::optional<std::string> Reveal(std::string_view stored);

    static bool IsProtected(std::string_view stored) { return stored.starts_with(kPrefix); }

private:
    enum class KeyState { Unread, Ready, Missing, Damaged, Unusable };
    bool LoadKey();
    bool MakeKey();

    std::filesystem::path keyFile_;
    ILog& log_;
    KeyState state_ = KeyState::Unread;
    std::array<unsigned char, 32> key_{};
};

}  // namespace sotka
