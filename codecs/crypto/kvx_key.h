// The cipher key of a KVX file, made from the caller's password.
#ifndef PX_CODECS_CRYPTO_KVX_KEY_H
#define PX_CODECS_CRYPTO_KVX_KEY_H

#include <cstdint>

// The format fixes this key schedule: 56 bits (or 128 in the long form) of an
// unsalted hash of the password. It obscures files; it does not protect them.
class KvxKey {
public:
    static constexpr unsigned kShortLength = 7;
    static constexpr unsigned kLongLength = 16;

    KvxKey() = default;
    ~KvxKey() { Wipe(); }
    KvxKey(const KvxKey &other) { Assign(other); }
    KvxKey &operator=(const KvxKey &other) {
        Assign(other);
        return *this;
    }

    // Zeroes the key; a null password leaves it so (all zero, length as it
    // was), any other is hashed into 7 (short) or 16 bytes.
    void SetPassword(const char *password, bool shortKey);
    // A fixed key in place of a hashed password (the key of a null password).
    void SetBytes(const uint8_t *bytes, unsigned length);
    void Assign(const KvxKey &other);
    void Wipe();

    const uint8_t *Bytes() const { return bytes_; }
    unsigned Length() const { return length_; }

private:
    uint8_t bytes_[kLongLength] = {};
    uint32_t length_ = kLongLength;
};

#endif
