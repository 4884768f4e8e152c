// Blowfish (16 rounds, 64-bit blocks, keys of 1 to 72 bytes), as its designer
// published it: big-endian words, P-array and S-boxes from the digits of pi.
#ifndef PX_CODECS_CRYPTO_BLOWFISH_H
#define PX_CODECS_CRYPTO_BLOWFISH_H

#include <cstddef>
#include <cstdint>

class BlowfishKey {
public:
    // The schedule of `key`; a decryption schedule holds the P-array reversed,
    // so one block function serves both directions.
    BlowfishKey(const uint8_t *key, unsigned length, bool decrypt);
    ~BlowfishKey();
    BlowfishKey(const BlowfishKey &) = delete;
    BlowfishKey &operator=(const BlowfishKey &) = delete;

    void Block(uint32_t &left, uint32_t &right) const;
    // Transforms the 8 bytes at `block` in place.
    void Block(uint8_t *block) const;

private:
    uint32_t F(uint32_t x) const {
        return ((s_[0][x >> 24] + s_[1][(x >> 16) & 255]) ^ s_[2][(x >> 8) & 255]) + s_[3][x & 255];
    }

    uint32_t p_[18];
    uint32_t s_[4][256];
};

#endif
