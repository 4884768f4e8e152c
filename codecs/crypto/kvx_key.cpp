/*
 * Fills, copies and wipes a fixed 16-byte key buffer. Both setters clear all of it before writing,
 * so the bytes past length_ are zero.
 */
#include "codecs/crypto/kvx_key.h"

#include "codecs/crypto/secure_wipe.h"
#include "codecs/crypto/stream_cipher.h"

#include <cstring>

void KvxKey::SetPassword(const char *password, bool shortKey) {
    SecureWipe(bytes_, sizeof bytes_);
    if (!password) return;
    length_ = shortKey ? kShortLength : kLongLength;
    StreamHash(password, std::strlen(password), bytes_, length_);
}

void KvxKey::SetBytes(const uint8_t *bytes, unsigned length) {
    SecureWipe(bytes_, sizeof bytes_);
    length_ = length > kLongLength ? kLongLength : length;
    std::memcpy(bytes_, bytes, length_);
}

void KvxKey::Assign(const KvxKey &other) {
    // Copies the whole buffer, not just length_ bytes, so no tail of a longer earlier key remains.
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    length_ = other.length_;
}

void KvxKey::Wipe() { SecureWipe(bytes_, sizeof bytes_); }
