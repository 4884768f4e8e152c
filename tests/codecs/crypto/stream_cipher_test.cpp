#include "codecs/crypto/stream_cipher.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string ToHex(const std::vector<uint8_t> &v) {
    static const char *d = "0123456789abcdef";
    std::string s;
    for (uint8_t b : v) {
        s += d[b >> 4];
        s += d[b & 15];
    }
    return s;
}

// An independent model of Sapphire II written from its published description
// (Michael Paul Johnson's reference code), in Python.
const char *kSapphireModel = R"(
import sys
class S:
    def key(self, k):
        self.c = list(range(256)); self.rsum = 0; self.kp = 0
        for i in range(255, 0, -1):
            j = self.keyrand(i, k); self.c[i], self.c[j] = self.c[j], self.c[i]
        c = self.c
        self.rotor, self.ratchet, self.aval, self.lp, self.lc = c[1], c[3], c[5], c[7], c[self.rsum]
    def keyrand(self, limit, k):
        mask = 1
        while mask < limit: mask = 2 * mask + 1
        tries = 0
        while True:
            self.rsum = (self.c[self.rsum] + k[self.kp]) & 255; self.kp += 1
            if self.kp >= len(k): self.kp = 0; self.rsum = (self.rsum + len(k)) & 255
            u = mask & self.rsum; tries += 1
            if tries > 11: u %= limit
            if u <= limit: return u
    def hinit(self):
        self.c = [255 - i for i in range(256)]
        self.rotor, self.ratchet, self.aval, self.lp, self.lc = 1, 3, 5, 7, 11
    def enc(self, b):
        c = self.c
        self.ratchet = (self.ratchet + c[self.rotor]) & 255; self.rotor = (self.rotor + 1) & 255
        t = c[self.lc]; c[self.lc] = c[self.ratchet]; c[self.ratchet] = c[self.lp]; c[self.lp] = c[self.rotor]; c[self.rotor] = t
        self.aval = (self.aval + c[t]) & 255
        x = b ^ c[(c[self.ratchet] + c[self.rotor]) & 255] ^ c[c[(c[self.lp] + c[self.lc] + c[self.aval]) & 255]]
        self.lp = b; self.lc = x
        return x
out = []
for a in sys.argv[1:]:
    kind, key, data = a.split(':')
    s = S()
    if kind == 'h':
        s.hinit(); [s.enc(b) for b in bytes.fromhex(data)]; [s.enc(i) for i in range(255, -1, -1)]
        out.append(bytes(s.enc(0) for _ in range(int(key))).hex())
    else:
        s.key(bytes.fromhex(key)); out.append(bytes(s.enc(b) for b in bytes.fromhex(data)).hex())
print(' '.join(out))
)";

TEST(StreamCipher, AgreesWithIndependentModel) {
    const std::vector<uint8_t> data = pxtest::PseudoRandomBytes(300, 11);
    const std::vector<std::vector<uint8_t>> keys = {
        {0x42}, pxtest::PseudoRandomBytes(7, 1), pxtest::PseudoRandomBytes(16, 2), pxtest::PseudoRandomBytes(32, 3),
        pxtest::PseudoRandomBytes(255, 4)};
    std::vector<std::string> args;
    std::string expected;
    for (const auto &key : keys) {
        std::vector<uint8_t> buffer = data;
        StreamCipher cipher;
        cipher.SetKey(key.data(), static_cast<unsigned>(key.size()));
        cipher.EncryptBuffer(buffer.data(), buffer.size());
        args.push_back("e:" + ToHex(key) + ":" + ToHex(data));
        expected += ToHex(buffer) + " ";
    }
    for (size_t length : {size_t(0), size_t(5), size_t(300)}) {
        std::vector<uint8_t> input(data.begin(), data.begin() + static_cast<long>(length)), digest(32);
        StreamHash(input.data(), input.size(), digest.data(), digest.size());
        args.push_back("h:32:" + ToHex(input));
        expected += ToHex(digest) + " ";
    }
    expected.back() = '\n';
    std::string out;
    ASSERT_EQ(pxtest::RunPython(kSapphireModel, args, &out), 0);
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
    key[31] ^= 1;
    other.SetKey(key.data(), 32);
    other.EncryptBuffer(b.data(), b.size());
    enc.SetKey(pxtest::PseudoRandomBytes(32, 6).data(), 32);
    std::vector<uint8_t> c = data;
    enc.EncryptBuffer(c.data(), c.size());
    EXPECT_NE(b, c);
}

// The hash of empty input is the fixed key of an empty KVX password; order of
// the bytes fed matters.
TEST(StreamCipher, KeylessHash) {
    uint8_t empty[7], ab[7], ba[7];
    StreamHash("", 0, empty, 7);
    StreamHash("ab", 2, ab, 7);
    StreamHash("ba", 2, ba, 7);
    EXPECT_NE(std::vector<uint8_t>(ab, ab + 7), std::vector<uint8_t>(ba, ba + 7));
    std::string out;
    ASSERT_EQ(pxtest::RunPython(kSapphireModel, {"h:7:"}, &out), 0);
    EXPECT_EQ(out, ToHex(std::vector<uint8_t>(empty, empty + 7)) + "\n");
}

TEST(CipherStateHolder, NoKeyPassesDataUnchanged) {
    CipherStateHolder holder;
    ASSERT_TRUE(holder.Reset(nullptr, 0));
    EXPECT_FALSE(holder.HasState());
    uint8_t data[4] = {1, 2, 3, 4};
    holder.Encrypt(data, 4);
    EXPECT_EQ(data[0] + data[3], 5);
}

}  // namespace
