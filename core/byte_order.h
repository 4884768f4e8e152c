// Reading and writing file fields byte by byte, whatever the host's order.
#ifndef PX_CORE_BYTE_ORDER_H
#define PX_CORE_BYTE_ORDER_H

#include <cstdint>

inline uint16_t ReadLE16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t ReadLE32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t ReadBE16(const uint8_t *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t ReadBE32(const uint8_t *p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) | (static_cast<uint32_t>(p[2]) << 8) |
           static_cast<uint32_t>(p[3]);
}
inline void WriteLE16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void WriteLE32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void WriteBE16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void WriteBE32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Rewrite a big-endian value in place as a host value (the PSD code reads
// whole header structures and then fixes each field).
inline void BigEndianToHost32(uint32_t *value) {
    uint8_t b[4];
    for (int i = 0; i < 4; ++i) b[i] = reinterpret_cast<const uint8_t *>(value)[i];
    *value = ReadBE32(b);
}
inline void BigEndianToHost16(uint16_t *value) {
    uint8_t b[2] = {reinterpret_cast<const uint8_t *>(value)[0], reinterpret_cast<const uint8_t *>(value)[1]};
    *value = ReadBE16(b);
}

#endif
