/*
 * Expands a key into the P-array and S-boxes, then runs 64-bit blocks through sixteen Feistel
 * rounds. The constructor enciphers a running block with the same tables it is overwriting, so the
 * order of its fills is part of the result. Both directions share the block functions and differ
 * only in the order of p_.
 */
#include "codecs/crypto/blowfish.h"

#include "codecs/crypto/blowfish_tables.h"
#include "codecs/crypto/secure_wipe.h"
#include "core/byte_order.h"

#include <algorithm>
#include <cstring>

BlowfishKey::BlowfishKey(const uint8_t *key, unsigned length, bool decrypt) {
    std::memcpy(p_, kBlowfishInitP, sizeof p_);
    std::memcpy(s_, kBlowfishInitS, sizeof s_);
    unsigned k = 0;
    for (uint32_t &word : p_) {
        uint32_t data = 0;
        for (int i = 0; i < 4; ++i) {
            // The key repeats across the 72 bytes of p_: with a 7-byte key the second word takes
            // bytes 4, 5, 6 and 0.
            data = (data << 8) | key[k];
            if (++k >= length) k = 0;
        }
        word ^= data;
    }
    uint32_t left = 0, right = 0;
    for (int i = 0; i < 18; i += 2) {
        Block(left, right);
        p_[i] = left;
        p_[i + 1] = right;
    }
    for (auto &box : s_) {
        for (int i = 0; i < 256; i += 2) {
            Block(left, right);
            box[i] = left;
            box[i + 1] = right;
        }
    }
    SecureWipe(&left, sizeof left);
    SecureWipe(&right, sizeof right);
    // The reversal has to come last, because filling the S-boxes runs Block in encryption order.
    if (decrypt) std::reverse(p_, p_ + 18);
}

BlowfishKey::~BlowfishKey() {
    SecureWipe(p_, sizeof p_);
    SecureWipe(s_, sizeof s_);
}

void BlowfishKey::Block(uint32_t &left, uint32_t &right) const {
    uint32_t l = left ^ p_[0];
    uint32_t r = right;
    for (int round = 1; round <= 16; round += 2) {
        r ^= F(l) ^ p_[round];
        l ^= F(r) ^ p_[round + 1];
    }
    left = r ^ p_[17];
    right = l;
}

void BlowfishKey::Block(uint8_t *block) const {
    uint32_t l = ReadBE32(block);
    uint32_t r = ReadBE32(block + 4);
    Block(l, r);
    WriteBE32(block, l);
    WriteBE32(block + 4, r);
}
