/*
 * Enciphers and deciphers buffers in place with Blowfish, chained or not, and with a stream
 * cipher, singly or in pairs. Each routine builds its schedule or stream state from the KvxKey and
 * drops it on return. KvxEncipher and KvxDecipher choose the steps by mode number, and the && in a
 * pair keeps the second step from running when the first fails.
 */
#include "codecs/crypto/kvx_cipher.h"

#include "codecs/crypto/blowfish.h"
#include "codecs/crypto/secure_wipe.h"
#include "codecs/crypto/stream_cipher.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr size_t kBlock = 8;

std::unique_ptr<BlowfishKey> MakeSchedule(const KvxKey &key, bool decrypt) {
    // The nothrow form turns a failed allocation into a null pointer, which the callers test
    // before they touch the data.
    return std::unique_ptr<BlowfishKey>(new (std::nothrow) BlowfishKey(key.Bytes(), key.Length(), decrypt));
}

bool BlockECB(uint8_t *data, size_t length, const KvxKey &key, bool decrypt) {
    auto schedule = MakeSchedule(key, decrypt);
    if (!schedule) return false;
    // With a length of 20 this transforms the blocks at 0 and 8, and the 4 bytes from 16 on stay
    // as they are.
    for (size_t at = 0; at + kBlock <= length; at += kBlock) schedule->Block(data + at);
    return true;
}

// The format's CBC chaining value: the first key bytes, zero-padded to a block.
void InitialChain(const KvxKey &key, uint8_t (&chain)[kBlock]) {
    std::memset(chain, 0, kBlock);
    // A 7-byte key gives its 7 bytes and one zero; a 16-byte key gives its first 8 bytes.
    std::memcpy(chain, key.Bytes(), key.Length() < kBlock ? key.Length() : kBlock);
}

bool StreamRun(uint8_t *data, size_t length, const KvxKey &key, bool decrypt) {
    CipherStateHolder holder;
    // Bytes() points at the key's own array and is not null, so false here means that the state
    // could not be allocated.
    if (!holder.Reset(key.Bytes(), key.Length())) return false;
    if (decrypt)
        holder.Decrypt(data, length);
    else
        holder.Encrypt(data, length);
    return true;
}

}  // namespace

bool KvxBlockEncryptECB(uint8_t *data, size_t length, const KvxKey &key) {
    return BlockECB(data, length, key, false);
}

bool KvxBlockDecryptECB(uint8_t *data, size_t length, const KvxKey &key) {
    return BlockECB(data, length, key, true);
}

bool KvxBlockEncryptCBC(uint8_t *data, size_t length, const KvxKey &key) {
    auto schedule = MakeSchedule(key, false);
    if (!schedule) return false;
    uint8_t chain[kBlock];
    InitialChain(key, chain);
    for (size_t at = 0; at + kBlock <= length; at += kBlock) {
        // On entry chain holds the previous ciphertext block (or the initial value). After the XOR
        // and Block it holds the new ciphertext, so it is both the output and the next chaining
        // value.
        for (size_t i = 0; i < kBlock; ++i) chain[i] ^= data[at + i];
        schedule->Block(chain);
        std::memcpy(data + at, chain, kBlock);
    }
    SecureWipe(chain, sizeof chain);
    return true;
}

bool KvxBlockDecryptCBC(uint8_t *data, size_t length, const KvxKey &key) {
    auto schedule = MakeSchedule(key, true);
    if (!schedule) return false;
    uint8_t chain[kBlock];
    uint8_t saved[kBlock];
    InitialChain(key, chain);
    for (size_t at = 0; at + kBlock <= length; at += kBlock) {
        // Block overwrites the ciphertext in place, yet the next round needs it as its chaining
        // value, so a copy is taken first.
        std::memcpy(saved, data + at, kBlock);
        schedule->Block(data + at);
        for (size_t i = 0; i < kBlock; ++i) data[at + i] ^= chain[i];
        std::memcpy(chain, saved, kBlock);
    }
    SecureWipe(chain, sizeof chain);
    SecureWipe(saved, sizeof saved);
    return true;
}

bool KvxStreamEncrypt(uint8_t *data, size_t length, const KvxKey &key) { return StreamRun(data, length, key, false); }

bool KvxStreamDecrypt(uint8_t *data, size_t length, const KvxKey &key) { return StreamRun(data, length, key, true); }

bool KvxEncipher(int mode, uint8_t *data, size_t length, const KvxKey &key) {
    switch (mode) {
    case 1: return KvxBlockEncryptECB(data, length, key);
    case 2: return KvxBlockEncryptCBC(data, length, key);
    case 3: return KvxStreamEncrypt(data, length, key);
    // The stream pass covers the whole length, including the tail the block pass skips: of 20
    // bytes, 16 get both layers and the last 4 the stream alone.
    case 4: return KvxBlockEncryptECB(data, length, key) && KvxStreamEncrypt(data, length, key);
    case 5: return KvxStreamEncrypt(data, length, key) && KvxBlockEncryptECB(data, length, key);
    case 6: return KvxBlockEncryptCBC(data, length, key) && KvxStreamEncrypt(data, length, key);
    default: return false;
    }
}

bool KvxDecipher(int mode, uint8_t *data, size_t length, const KvxKey &key) {
    switch (mode) {
    case 1: return KvxBlockDecryptECB(data, length, key);
    case 2: return KvxBlockDecryptCBC(data, length, key);
    case 3: return KvxStreamDecrypt(data, length, key);
    // The stream layer went on last and has to come off first, since the block step can only
    // invert the exact bytes its counterpart produced.
    case 4: return KvxStreamDecrypt(data, length, key) && KvxBlockDecryptECB(data, length, key);
    case 5: return KvxBlockDecryptECB(data, length, key) && KvxStreamDecrypt(data, length, key);
    case 6: return KvxStreamDecrypt(data, length, key) && KvxBlockDecryptCBC(data, length, key);
    default: return false;
    }
}
