// The 128-byte identifier stored plain after a KVX file's magic.
#ifndef PX_CODECS_KVX_KVX_ID_H
#define PX_CODECS_KVX_KVX_ID_H

#include <cstdint>

inline constexpr unsigned kKvxIdBytes = 128;

// Any 128 bytes; zero in a new object.
class KvxIdObject {
public:
    // A new identifier: the keyless hash of 16 bytes from the runtime's
    // generator, seeded with the current time, and the two texts. Two
    // identifiers made in the same second from the same texts are equal.
    void Make(const char *text1, const char *text2);
    void Set(const uint8_t *raw);
    const uint8_t *Bytes() const { return bytes_; }
    uint8_t *Data() { return bytes_; }

private:
    uint8_t bytes_[kKvxIdBytes] = {};
};

#endif
