#pragma once
// Checks a minisign signature (Ed25519) against the maker's public key, as Debian's minisign
// makes them: the legacy form over the file itself ("Ed") and the prehashed form over its
// BLAKE2b-512 hash ("ED"), each with the global signature over the trusted comment.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

class MinisignVerifier {
public:
    enum class Result { Valid, Malformed, OtherKey, BadSignature, BadTrustedComment, Unreadable };

    // The key as minisign prints it: the base64 line alone, or the public key file with its
    // comment line. nullopt when it is not a minisign Ed25519 public key.
    static std::optional<MinisignVerifier> FromPublicKey(std::string_view text);

    // signature: the text of the .minisig file.
    Result Verify(std::string_view signature, std::string_view message) const;
    // The same for a file on disk; the prehashed form is hashed as it is read.
    Result VerifyFile(const std::string& signaturePath, const std::string& filePath) const;

    static const char* Describe(Result result);

private:
    struct Parsed {
        bool prehashed = false;
        std::array<uint8_t, 8> key_id{};
        std::array<uint8_t, 64> signature{};
        std::string trusted_comment;
        std::array<uint8_t, 64> global{};
    };
    static std::optional<Parsed> Parse(std::string_view text);
    Result Check(const Parsed& parsed, const uint8_t* message, size_t length) const;

    std::array<uint8_t, 8> key_id_{};
    std::array<uint8_t, 32> key_{};
};

}  // namespace kv
