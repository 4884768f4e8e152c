// The 128-byte identifier stored plain after a KVX file's magic.
#ifndef PX_CODECS_KVX_KVX_ID_H
#define PX_CODECS_KVX_KVX_ID_H

#include <cstdint>

inline constexpr unsigned kKvxIdBytes = 128;

// Fills `id` with a new identifier: the keyless hash of 16 bytes from the
// runtime's generator, seeded with the current time, and the two texts. Two
// identifiers made in the same second from the same texts are equal.
void MakeKvxId(const char *text1, const char *text2, uint8_t *id);

#endif
