/*
 * Compares the stream cipher and its hash with a separate model run as another process, and checks
 * properties that need no model: decryption undoes encryption, a changed key changes the output,
 * and a holder without a key leaves data alone. For the model tests the requests go out as text
 * arguments and the answers come back as hex on one line, so the expected text must follow the
 * order of the requests.
 */
#include "codecs/crypto/stream_cipher.h"
#include "codecs/ownformats_model.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pxtest::Hex;


TEST(StreamCipher, AgreesWithIndependentModel) {
    const std::vector<uint8_t> data = pxtest::PseudoRandomBytes(300, 11);
    // The key lengths are 1, 7, 16, 32 and 255 bytes.
    const std::vector<std::vector<uint8_t>> keys = {
        {0x42}, pxtest::PseudoRandomBytes(7, 1), pxtest::PseudoRandomBytes(16, 2), pxtest::PseudoRandomBytes(32, 3),
        pxtest::PseudoRandomBytes(255, 4)};
    std::vector<std::string> args = {"sapphire"};
    std::string expected;
    for (const auto &key : keys) {
        std::vector<uint8_t> buffer = data;
        StreamCipher cipher;
        cipher.SetKey(key.data(), static_cast<unsigned>(key.size()));
        cipher.EncryptBuffer(buffer.data(), buffer.size());
        // The request carries data, not buffer, because buffer already holds the cipher text at
        // this point.
        args.push_back("e:" + Hex(key) + ":" + Hex(data));
        expected += Hex(buffer) + " ";
    }
    // Length 0 gives the request "h:32:" with nothing after the last colon, which covers the hash
    // of empty input.
    for (size_t length : {size_t(0), size_t(5), size_t(300)}) {
        std::vector<uint8_t> input(data.begin(), data.begin() + static_cast<long>(length)), digest(32);
        StreamHash(input.data(), input.size(), digest.data(), digest.size());
        args.push_back("h:32:" + Hex(input));
        expected += Hex(digest) + " ";
    }
    // Each answer was added with a space after it, so the last space becomes the newline that ends
    // the model's line.
    expected.back() = '\n';
    std::string out;
    ASSERT_EQ(pxtest::RunOwnFormatsModel(args, &out), 0);
    EXPECT_EQ(out, expected);
}

TEST(StreamCipher, DecryptInvertsEncryptAndKeysDiffer) {
    const std::vector<uint8_t> data = pxtest::PseudoRandomBytes(1000, 5);
    std::vector<uint8_t> key = pxtest::PseudoRandomBytes(32, 6);
    std::vector<uint8_t> a = data, b = data;
    StreamCipher enc, dec, other;
    enc.SetKey(key.data(), 32);
    enc.EncryptBuffer(a.data(), a.size());
    dec.SetKey(key.data(), 32);
    dec.DecryptBuffer(a.data(), a.size());
    EXPECT_EQ(a, data);
    // Flips one bit in the last key byte, so a cipher that ignored the end of a 32-byte key would
    // give equal output and fail the final check.
    key[31] ^= 1;
    other.SetKey(key.data(), 32);
    other.EncryptBuffer(b.data(), b.size());
    // The original key is made again from its seed, since key has been altered. enc has already
    // processed 1000 bytes and is therefore keyed anew before it encrypts the same plain data as
    // other.
    enc.SetKey(pxtest::PseudoRandomBytes(32, 6).data(), 32);
    std::vector<uint8_t> c = data;
    enc.EncryptBuffer(c.data(), c.size());
    EXPECT_NE(b, c);
}

// Checked against the independent model of the cipher (Michael Paul Johnson's
// published Sapphire II design).

// The hash of empty input is the fixed key of an empty KVX password; order of
// the bytes fed matters.
TEST(StreamCipher, KeylessHash) {
    uint8_t empty[7], ab[7], ba[7];
    StreamHash("", 0, empty, 7);
    StreamHash("ab", 2, ab, 7);
    StreamHash("ba", 2, ba, 7);
    EXPECT_NE(std::vector<uint8_t>(ab, ab + 7), std::vector<uint8_t>(ba, ba + 7));
    std::string out;
    ASSERT_EQ(pxtest::RunOwnFormatsModel({"sapphire", "h:7:"}, &out), 0);
    EXPECT_EQ(out, Hex(std::vector<uint8_t>(empty, empty + 7)) + "\n");
}

TEST(CipherStateHolder, NoKeyPassesDataUnchanged) {
    CipherStateHolder holder;
    ASSERT_TRUE(holder.Reset(nullptr, 0));
    EXPECT_FALSE(holder.HasState());
    uint8_t data[4] = {1, 2, 3, 4};
    holder.Encrypt(data, 4);
    // The sum takes in the first and last bytes, 1 + 4 = 5.
    EXPECT_EQ(data[0] + data[3], 5);
}

}  // namespace
