// The buffer ciphers of KVX files: Blowfish-ECB, Blowfish-CBC and the stream
// cipher, and the six modes that combine them. Each call starts afresh (new
// schedule, new chaining value, new stream state), so buffers enciphered by
// separate calls are independent. All work in place; the block routines leave
// bytes after the last whole 8-byte block untouched. Each returns false, the
// buffer untouched, when its schedule or state cannot be allocated.
#ifndef PX_CODECS_CRYPTO_KVX_CIPHER_H
#define PX_CODECS_CRYPTO_KVX_CIPHER_H

#include "codecs/crypto/kvx_key.h"

#include <cstddef>
#include <cstdint>

bool KvxBlockEncryptECB(uint8_t *data, size_t length, const KvxKey &key);
bool KvxBlockDecryptECB(uint8_t *data, size_t length, const KvxKey &key);
bool KvxBlockEncryptCBC(uint8_t *data, size_t length, const KvxKey &key);
bool KvxBlockDecryptCBC(uint8_t *data, size_t length, const KvxKey &key);
bool KvxStreamEncrypt(uint8_t *data, size_t length, const KvxKey &key);
bool KvxStreamDecrypt(uint8_t *data, size_t length, const KvxKey &key);

// KvxCipherMode values: 1 ECB, 2 CBC, 3 stream, 4 ECB then stream, 5 stream
// then ECB, 6 CBC then stream. Deciphering runs the inverses in reverse order.
inline constexpr int kKvxModeFirst = 1;
inline constexpr int kKvxModeLast = 6;
bool KvxEncipher(int mode, uint8_t *data, size_t length, const KvxKey &key);
bool KvxDecipher(int mode, uint8_t *data, size_t length, const KvxKey &key);

#endif
