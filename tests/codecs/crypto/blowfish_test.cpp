/*
 * Checks the Blowfish block cipher against known vectors, then the KVX functions that run a cipher
 * over whole buffers. Single blocks are tested in both directions, ECB and CBC are compared with
 * an outside implementation, and the last two tests cover the accepted mode numbers, the bytes
 * past the given length and the start of a CBC chain. The ciphers overwrite their input, so the
 * tests work on copies wherever the plain bytes are needed again.
 */
#include "codecs/crypto/blowfish.h"
#include "codecs/crypto/kvx_cipher.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Hex(const std::string &h) { return pxtest::BytesOfHex(h); }

std::string ToHex(const uint8_t *p, size_t n) { return pxtest::HexOf(std::vector<uint8_t>(p, p + n)); }

// Some callers pass a temporary vector that is gone before the key is used, so this relies on the
// key keeping no pointer into bytes.
KvxKey KeyOf(const std::vector<uint8_t> &bytes) {
    KvxKey key;
    key.SetBytes(bytes.data(), static_cast<unsigned>(bytes.size()));
    return key;
}

// Eric Young's published Blowfish vectors: fixed 8-byte keys, then the key
// F0E1D2C3B4A5968778695A4B3C2D1E0F of growing length over FEDCBA9876543210.
TEST(Blowfish, PublishedVectors) {
    struct Case {
        const char *key, *plain, *cipher;
    } cases[] = {
        {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
        {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
        {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
        {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
        {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
        {"f0", "fedcba9876543210", "f9ad597c49db005e"},
        {"f0e1d2", "fedcba9876543210", "e9c2b70a1bc65cf3"},
        {"f0e1d2c3b4a596", "fedcba9876543210", "8bb77032f960629d"},
        {"f0e1d2c3b4a59687", "fedcba9876543210", "e87a244e2cc85e82"},
        {"f0e1d2c3b4a5968778695a4b3c2d1e0f", "fedcba9876543210", "93142887ee3be15c"},
    };
    // Decryption starts from the block that encryption has just produced, not from c.cipher, so
    // the second check is a true round trip. The comparison is between hex strings, so the table
    // has to stay in lower case.
    for (const Case &c : cases) {
        std::vector<uint8_t> key = Hex(c.key), block = Hex(c.plain);
        BlowfishKey enc(key.data(), static_cast<unsigned>(key.size()), false);
        enc.Block(block.data());
        EXPECT_EQ(ToHex(block.data(), 8), c.cipher) << c.key;
        BlowfishKey dec(key.data(), static_cast<unsigned>(key.size()), true);
        dec.Block(block.data());
        EXPECT_EQ(ToHex(block.data(), 8), c.plain) << c.key;
    }
}

// ECB and CBC against python3-cryptography. The format's CBC chain starts from
// the key bytes padded with zeros to 8, which is the IV given to the oracle.
TEST(Blowfish, MatchesPythonCryptographyEcbAndCbc) {
    if (!pxtest::PythonHas({"cryptography"})) GTEST_SKIP() << "python3-cryptography missing";
    // 64 bytes are eight whole 8-byte blocks, so no padding is involved and the script can take
    // its full output from update() alone.
    const std::vector<uint8_t> data = pxtest::PseudoRandomBytes(64, 7);
    for (const char *keyHex : {"0badc0ffee1234", "00112233445566778899aabbccddeeff"}) {
        const std::vector<uint8_t> keyBytes = Hex(keyHex);
        const KvxKey key = KeyOf(keyBytes);
        std::vector<uint8_t> ecb = data, cbc = data;
        ASSERT_TRUE(KvxBlockEncryptECB(ecb.data(), ecb.size(), key));
        ASSERT_TRUE(KvxBlockEncryptCBC(cbc.data(), cbc.size(), key));
        // Two hex digits make a byte, so 16 digits are the 8-byte IV. The 7-byte key
        // 0badc0ffee1234 gives 0badc0ffee123400, while the 16-byte key is cut to 0011223344556677.
        std::string iv = std::string(keyHex).substr(0, 16);
        iv.resize(16, '0');
        const std::string script = R"(
import sys, warnings
warnings.simplefilter('ignore')
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
key, iv, data = (bytes.fromhex(a) for a in sys.argv[1:4])
e = Cipher(algorithms.Blowfish(key), modes.ECB()).encryptor()
c = Cipher(algorithms.Blowfish(key), modes.CBC(iv)).encryptor()
print(e.update(data).hex(), c.update(data).hex())
)";
        std::string out;
        ASSERT_EQ(pxtest::RunPython(script, {keyHex, iv, ToHex(data.data(), data.size())}, &out), 0);
        EXPECT_EQ(out, ToHex(ecb.data(), ecb.size()) + " " + ToHex(cbc.data(), cbc.size()) + "\n") << keyHex;
    }
}

TEST(KvxCipherModes, EveryModeRoundTripsAndLeavesTailBytes) {
    const KvxKey key = KeyOf(Hex("01020304050607"));
    std::vector<uint8_t> data = pxtest::PseudoRandomBytes(43, 3);  // 5 blocks and a 3-byte tail
    for (int mode = kKvxModeFirst; mode <= kKvxModeLast; ++mode) {
        std::vector<uint8_t> buffer = data;
        // Only 40 of the 43 bytes are passed, so the check on the tail shows that nothing is
        // written past the given length.
        ASSERT_TRUE(KvxEncipher(mode, buffer.data(), 40, key));
        // Without this check a mode that changed nothing would still pass the round trip below.
        EXPECT_NE(buffer, data) << mode;
        EXPECT_TRUE(std::equal(data.begin() + 40, data.end(), buffer.begin() + 40)) << mode;
        ASSERT_TRUE(KvxDecipher(mode, buffer.data(), 40, key));
        EXPECT_EQ(buffer, data) << mode;
    }
    // The same key worked in the loop and 8 bytes are a whole block, which leaves the mode number
    // as the reason for the refusal.
    EXPECT_FALSE(KvxEncipher(0, data.data(), 8, key));
    EXPECT_FALSE(KvxEncipher(7, data.data(), 8, key));
}

// Two equal blocks encrypt alike in ECB but not in CBC. The separate 8-byte call must then match
// the first block of the 16-byte call, although the same key object has been used in between, so
// no chain state may stay in the key.
TEST(KvxCipherModes, ChainingRestartsForEachBuffer) {
    const KvxKey key = KeyOf(Hex("a1a2a3a4a5a6a7"));
    std::vector<uint8_t> twice(16, 0x5A);
    std::vector<uint8_t> ecb = twice, cbc = twice, first(8, 0x5A);
    KvxBlockEncryptECB(ecb.data(), 16, key);
    KvxBlockEncryptCBC(cbc.data(), 16, key);
    KvxBlockEncryptCBC(first.data(), 8, key);
    EXPECT_TRUE(std::equal(ecb.begin(), ecb.begin() + 8, ecb.begin() + 8));
    EXPECT_FALSE(std::equal(cbc.begin(), cbc.begin() + 8, cbc.begin() + 8));
    EXPECT_TRUE(std::equal(first.begin(), first.end(), cbc.begin()));
}

}  // namespace
