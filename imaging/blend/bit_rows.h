// Combining runs of packed one-bit pixels (most significant bit first) that
// start at any bit offset: 64-bit words where they fit, bytes, then bits.
#ifndef PX_IMAGING_BLEND_BIT_ROWS_H
#define PX_IMAGING_BLEND_BIT_ROWS_H

#include "pexilar_win.h"

#include <cstdint>
#include <cstring>

namespace bitrows {

// Word access through memcpy: the rows carry no alignment.
inline uint64_t Load64BE(const BYTE *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_bswap64(v);
#else
    uint64_t r = 0;
    for (int k = 0; k < 8; ++k) r = (r << 8) | p[k];
    return r;
#endif
}

inline void Store64BE(BYTE *p, uint64_t v) {
#if defined(__GNUC__) || defined(__clang__)
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
#else
    for (int k = 7; k >= 0; --k, v >>= 8) p[k] = static_cast<BYTE>(v);
#endif
}

// The 64 bits from bit offset `bit` on. Reads only bytes that hold some of
// those bits.
inline uint64_t LoadBits64(const BYTE *p, int64_t bit) {
    const BYTE *q = p + (bit >> 3);
    const int sh = static_cast<int>(bit & 7);
    uint64_t w = Load64BE(q);
    if (sh) w = (w << sh) | (q[8] >> (8 - sh));
    return w;
}

inline unsigned LoadBits8(const BYTE *p, int64_t bit) {
    const BYTE *q = p + (bit >> 3);
    const int sh = static_cast<int>(bit & 7);
    if (!sh) return q[0];
    return ((q[0] << sh) | (q[1] >> (8 - sh))) & 0xFFu;
}

inline unsigned GetBit(const BYTE *p, int64_t bit) { return (p[bit >> 3] >> (7 - (bit & 7))) & 1u; }

inline void PutBit(BYTE *p, int64_t bit, unsigned value) {
    const BYTE m = static_cast<BYTE>(0x80u >> (bit & 7));
    if (value & 1)
        p[bit >> 3] |= m;
    else
        p[bit >> 3] &= static_cast<BYTE>(~m);
}

// The combinations: bottom bit d with top bit s, applied to whole words.
struct Copy {
    template <class W> static W Apply(W, W s) { return s; }
};
struct And {
    template <class W> static W Apply(W d, W s) { return d & s; }
};
struct Or {
    template <class W> static W Apply(W d, W s) { return d | s; }
};
struct Xor {
    template <class W> static W Apply(W d, W s) { return d ^ s; }
};
struct Nand {
    template <class W> static W Apply(W d, W s) { return static_cast<W>(~(d & s)); }
};
struct Nor {
    template <class W> static W Apply(W d, W s) { return static_cast<W>(~(d | s)); }
};
struct Xnor {
    template <class W> static W Apply(W d, W s) { return static_cast<W>(~(d ^ s)); }
};

// dst bits [dstBit, dstBit + n) become Op(dst, src) of src bits [srcBit,
// srcBit + n); with a mask (bits at the src offsets), only where it is 1.
template <class Op, bool kMasked>
void CombineBits(BYTE *dst, int64_t dstBit, const BYTE *src, int64_t srcBit, const BYTE *mask, int64_t n) {
    auto one = [&](int64_t db, int64_t sb) {
        if (kMasked && !GetBit(mask, sb)) return;
        PutBit(dst, db, Op::Apply(GetBit(dst, db), GetBit(src, sb)));
    };
    for (; n > 0 && (dstBit & 7); --n) one(dstBit++, srcBit++);
    BYTE *d = dst + (dstBit >> 3);
    for (; n >= 64; n -= 64, d += 8, dstBit += 64, srcBit += 64) {
        const uint64_t dw = Load64BE(d);
        uint64_t r = Op::Apply(dw, LoadBits64(src, srcBit));
        if (kMasked) {
            const uint64_t m = LoadBits64(mask, srcBit);
            r = (r & m) | (dw & ~m);
        }
        Store64BE(d, r);
    }
    for (; n >= 8; n -= 8, ++d, dstBit += 8, srcBit += 8) {
        unsigned r = Op::Apply(static_cast<unsigned>(*d), LoadBits8(src, srcBit));
        if (kMasked) {
            const unsigned m = LoadBits8(mask, srcBit);
            r = (r & m) | (*d & ~m);
        }
        *d = static_cast<BYTE>(r);
    }
    for (; n > 0; --n) one(dstBit++, srcBit++);
}

}  // namespace bitrows

#endif
