// Signatures made by Debian's minisign, checked by the program's own verifier.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempDir.h"
#include "update/MinisignVerifier.h"

namespace kv {
namespace {

using R = MinisignVerifier::Result;

// Two key pairs live in separate temporary folders: maker signs the content under test, and other
// supplies signatures from a wrong key.
class MinisignVerifierTest : public ::testing::Test {
protected:
    // Fails every test early when either key could not be made.
    void SetUp() override { ASSERT_TRUE(maker.Ok() && other.Ok()) << "minisign is missing (scripts/bootstrap)"; }

    test::TempDir folder{"kv-minisign"};
    test::TempDir otherFolder{"kv-minisign-other"};
    test::MinisignKey maker{folder.path()};
    test::MinisignKey other{otherFolder.path()};
    const std::string program = "#!/bin/sh\necho installed\n";
};

// Both signature forms must verify for the same content, and one appended space must turn the
// result into BadSignature.
TEST_F(MinisignVerifierTest, PrehashedAndLegacySignaturesOfTheMakerAreValid) {
    const auto key = MinisignVerifier::FromPublicKey(maker.PublicKey());
    ASSERT_TRUE(key);
    for (bool legacy : {false, true}) {
        const std::string sig = maker.Sign(program, legacy);
        ASSERT_FALSE(sig.empty());
        EXPECT_EQ(key->Verify(sig, program), R::Valid) << (legacy ? "legacy" : "prehashed");
        EXPECT_EQ(key->Verify(sig, program + " "), R::BadSignature) << (legacy ? "legacy" : "prehashed");
        // The file form reads the same bytes from the disk.
        std::ofstream(folder.path() + "/p", std::ios::binary) << program;
        std::ofstream(folder.path() + "/p.minisig", std::ios::binary) << sig;
        EXPECT_EQ(key->VerifyFile(folder.path() + "/p.minisig", folder.path() + "/p"), R::Valid);
    }
    // A missing signature file must report Unreadable, not a signature failure.
    EXPECT_EQ(key->VerifyFile(folder.path() + "/none.minisig", folder.path() + "/p"), R::Unreadable);
}

TEST_F(MinisignVerifierTest, ForgeriesAreRefused) {
    const auto key = MinisignVerifier::FromPublicKey(maker.PublicKey());
    ASSERT_TRUE(key);
    const std::string sig = maker.Sign(program);
    // Another key's signature, a changed trusted comment, a damaged or missing signature.
    EXPECT_EQ(key->Verify(other.Sign(program), program), R::OtherKey);
    std::string comment = sig;
    // "\ntrusted comment: " is 18 characters long, so at points at the first character of the
    // comment text. Inserting there changes the comment and leaves the signature line intact.
    const size_t at = comment.find("\ntrusted comment: ") + 18;
    comment.insert(at, "x");
    EXPECT_EQ(key->Verify(comment, program), R::BadTrustedComment);
    std::string damaged = sig;
    // Flips the lowest bit of the byte 20 characters into the line after the first newline. The
    // test only requires that the result is not Valid.
    damaged[damaged.find('\n') + 20] ^= 1;
    EXPECT_NE(key->Verify(damaged, program), R::Valid);
    EXPECT_EQ(key->Verify("", program), R::Malformed);
    EXPECT_EQ(key->Verify("untrusted comment: x\nnot base64\ntrusted comment: y\nzz\n", program), R::Malformed);
}

TEST_F(MinisignVerifierTest, PublicKeyForms) {
    // The line alone, the whole .pub file, blanks around it; nothing else.
    std::ifstream in(folder.path() + "/key.pub");
    // Reads maker's whole key.pub as it lies on disk.
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(MinisignVerifier::FromPublicKey(file));
    EXPECT_TRUE(MinisignVerifier::FromPublicKey("  " + maker.PublicKey() + "\n"));
    EXPECT_FALSE(MinisignVerifier::FromPublicKey(""));
    // A three-letter start and a key missing its first character must both be refused.
    EXPECT_FALSE(MinisignVerifier::FromPublicKey("RWQ"));
    EXPECT_FALSE(MinisignVerifier::FromPublicKey(maker.PublicKey().substr(1)));
}

}  // namespace
}  // namespace kv
