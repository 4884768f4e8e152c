// Clearing key material so that it does not outlive the call that used it.
#ifndef PX_CODECS_CRYPTO_SECURE_WIPE_H
#define PX_CODECS_CRYPTO_SECURE_WIPE_H

#include <cstddef>

// Zeroes `size` bytes through a volatile pointer, which the compiler may not
// drop as a dead store before the memory is freed.
inline void SecureWipe(void *data, size_t size) {
    volatile unsigned char *p = static_cast<volatile unsigned char *>(data);
    while (size--) *p++ = 0;
}

#endif
