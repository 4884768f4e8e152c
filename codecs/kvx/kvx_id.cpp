/*
 * Fills the 128-byte identifier, either by hashing sixteen generated bytes and two texts or by
 * copying stored bytes.
 */
#include "codecs/kvx/kvx_id.h"

#include "codecs/crypto/stream_cipher.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

void KvxIdObject::Make(const char *text1, const char *text2) {
    std::memset(bytes_, 0, kKvxIdBytes);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    StreamCipher hash;
    hash.HashInit();
    for (int i = 0; i < 16; ++i) {
        // Values 0-254: the format's generator never feeds 255.
        const uint8_t byte = static_cast<uint8_t>((std::rand() & 255) % 255);
        hash.HashData(&byte, 1);
    }
    // Neither terminator nor separator is hashed, so "ab", "c" and "a", "bc" feed the same bytes.
    hash.HashData(text1, std::strlen(text1));
    hash.HashData(text2, std::strlen(text2));
    hash.HashFinal(bytes_, kKvxIdBytes);
}

void KvxIdObject::Set(const uint8_t *raw) { std::memcpy(bytes_, raw, kKvxIdBytes); }
