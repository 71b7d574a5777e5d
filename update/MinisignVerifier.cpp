/*
 * Parses a minisign public key and a .minisig text into fixed-size byte arrays and checks them
 * with libsodium's Ed25519. FromPublicKey keeps the key id and key, and Parse decodes the four
 * signature lines. Check compares the key ids, verifies the signature over the message or its
 * hash, then verifies the global signature over the trusted comment. Verify works on text in
 * memory; VerifyFile reads the signature file with a size cap and either reads the whole file or
 * hashes it in chunks.
 */
#include "update/MinisignVerifier.h"

#include <sodium.h>

#include <fstream>
#include <mutex>
#include <vector>

namespace kv {

namespace {

// These are the line prefixes of a .minisig file; the trusted one includes its space, so the
// comment Parse keeps starts after it.
constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";
// These caps bound what is read into memory: a signature file over 64 KiB, or a legacy-form
// message over 512 MiB, is refused as Unreadable.
constexpr size_t kSignatureFileMax = 64 * 1024;
constexpr uint64_t kLegacyMessageMax = 512ull * 1024 * 1024;

// FromPublicKey and Parse call this before any libsodium use, and call_once makes concurrent first
// calls run sodium_init only once.
void InitSodium() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) std::abort();  // no safe way to check anything without it
    });
}

// Splits on '\n' and drops one '\r' at a line's end, so CRLF files parse alike. A final newline
// adds no empty line, blank lines in between are kept, and empty text gives no lines.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Decodes standard base64 and skips spaces and tabs. It succeeds only when the whole text is
// consumed and exactly `expected` bytes come out: 42 is the 2-byte tag, 8-byte key id and 32-byte
// key; 74 is the tag, key id and 64-byte signature.
std::optional<std::vector<uint8_t>> Base64(std::string_view text, size_t expected) {
    std::vector<uint8_t> out(expected + 3);
    size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t", &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size() || length != expected)
        return std::nullopt;
    out.resize(length);
    return out;
}

// Reads one byte more than max so that an oversized file shows: with max 65536, a 65537-byte file
// reads 65537 bytes and is refused. An empty file gives an empty string.
std::optional<std::string> ReadSmall(const std::string& path, size_t max) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(max + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    const auto got = static_cast<size_t>(in.gcount());
    if (got > max) return std::nullopt;
    text.resize(got);
    return text;
}

}  // namespace

std::optional<MinisignVerifier> MinisignVerifier::FromPublicKey(std::string_view text) {
    InitSodium();
    for (std::string_view line : Lines(text)) {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        // Blank and untrusted-comment lines are skipped. The first other line decides: if it is
        // not a 42-byte "Ed" key, the result is nullopt and no further line is tried.
        if (line.empty() || line.starts_with(kUntrusted)) continue;
        const auto bytes = Base64(line, 42);
        if (!bytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::nullopt;
        MinisignVerifier verifier;
        std::copy(bytes->begin() + 2, bytes->begin() + 10, verifier.key_id_.begin());
        std::copy(bytes->begin() + 10, bytes->end(), verifier.key_.begin());
        return verifier;
    }
    return std::nullopt;
}

std::optional<MinisignVerifier::Parsed> MinisignVerifier::Parse(std::string_view text) {
    InitSodium();
    const std::vector<std::string_view> lines = Lines(text);
    // The layout must be exactly untrusted comment, signature, trusted comment, global signature;
    // any lines after the fourth are ignored.
    if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) return std::nullopt;
    const auto sig = Base64(lines[1], 74);
    const auto global = Base64(lines[3], 64);
    if (!sig || !global || (*sig)[0] != 'E') return std::nullopt;
    Parsed parsed;
    // The second tag byte chooses the form: 'D' is prehashed, 'd' is legacy, and anything else is
    // refused.
    if ((*sig)[1] == 'D')
        parsed.prehashed = true;
    else if ((*sig)[1] != 'd')
        return std::nullopt;
    std::copy(sig->begin() + 2, sig->begin() + 10, parsed.key_id.begin());
    std::copy(sig->begin() + 10, sig->end(), parsed.signature.begin());
    parsed.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    std::copy(global->begin(), global->end(), parsed.global.begin());
    return parsed;
}

MinisignVerifier::Result MinisignVerifier::Check(const Parsed& parsed, const uint8_t* message, size_t length) const {
    // A key id mismatch is reported before any cryptography, so a file signed with another key
    // reads as OtherKey rather than BadSignature.
    if (parsed.key_id != key_id_) return Result::OtherKey;
    if (crypto_sign_verify_detached(parsed.signature.data(), message, length, key_.data()) != 0)
        return Result::BadSignature;
    // The trusted comment is signed together with the signature: a changed comment is a forgery.
    std::vector<uint8_t> signedComment(parsed.signature.begin(), parsed.signature.end());
    signedComment.insert(signedComment.end(), parsed.trusted_comment.begin(), parsed.trusted_comment.end());
    if (crypto_sign_verify_detached(parsed.global.data(), signedComment.data(), signedComment.size(), key_.data()) != 0)
        return Result::BadTrustedComment;
    return Result::Valid;
}

MinisignVerifier::Result MinisignVerifier::Verify(std::string_view signature, std::string_view message) const {
    const auto parsed = Parse(signature);
    if (!parsed) return Result::Malformed;
    const auto* bytes = reinterpret_cast<const uint8_t*>(message.data());
    if (!parsed->prehashed) return Check(*parsed, bytes, message.size());
    // In the prehashed form, the signed message is the unkeyed 64-byte BLAKE2b hash of the
    // message, not the message itself.
    std::array<uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), bytes, message.size(), nullptr, 0);
    return Check(*parsed, hash.data(), hash.size());
}

MinisignVerifier::Result MinisignVerifier::VerifyFile(const std::string& signaturePath,
                                                      const std::string& filePath) const {
    const auto signature = ReadSmall(signaturePath, kSignatureFileMax);
    if (!signature) return Result::Unreadable;
    const auto parsed = Parse(*signature);
    if (!parsed) return Result::Malformed;
    // Opening the file here reports a missing file as Unreadable before either branch reads it.
    std::ifstream in(filePath, std::ios::binary);
    if (!in) return Result::Unreadable;
    if (!parsed->prehashed) {
        const auto text = ReadSmall(filePath, kLegacyMessageMax);
        if (!text) return Result::Unreadable;
        return Check(*parsed, reinterpret_cast<const uint8_t*>(text->data()), text->size());
    }
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<char> buffer(64 * 1024);
    // The last short read sets eof and fail but still reports its bytes in gcount, so they are
    // hashed before the loop ends; bad() then tells a read error apart from the end of the file.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<size_t>(in.gcount());
        if (got) crypto_generichash_update(&state, reinterpret_cast<const uint8_t*>(buffer.data()), got);
    }
    if (in.bad()) return Result::Unreadable;
    std::array<uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash_final(&state, hash.data(), hash.size());
    return Check(*parsed, hash.data(), hash.size());
}

const char* MinisignVerifier::Describe(Result result) {
    switch (result) {
        case Result::Valid: return "valid";
        case Result::Malformed: return "not a minisign signature";
        case Result::OtherKey: return "signed with another key";
        case Result::BadSignature: return "signature does not match";
        case Result::BadTrustedComment: return "trusted comment does not match";
        case Result::Unreadable: return "cannot be read";
    }
    return "";
}

}  // namespace kv
