#include "imaging/colour/row_convert.h"

#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define PX3_ROW_SSSE3 1
#include <immintrin.h>
#endif

namespace {

inline void StoreLE32(BYTE *p, uint32_t v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

void SwapRowScalar(BYTE *p, size_t pixels, size_t bytesPerPixel) {
    for (size_t i = 0; i < pixels; ++i, p += bytesPerPixel) {
        BYTE t = p[0];
        p[0] = p[2];
        p[2] = t;
    }
}

void RGBToRGBAScalar(const BYTE *s, BYTE *d, size_t pixels, BYTE alpha) {
    for (size_t i = 0; i < pixels; ++i, s += 3, d += 4) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = alpha;
    }
}

#ifdef PX3_ROW_SSSE3
bool HasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

// One 16-byte block swaps `perBlock` pixels. With 3-byte pixels a block holds
// five pixels and byte 15 (the next pixel's first byte) goes back unchanged,
// to be swapped by the following block; `reach` pixels must remain for a
// block to stay inside the row. Returns the pixels done.
__attribute__((target("ssse3"))) size_t SwapRowSsse3(BYTE *p, size_t pixels, size_t bytesPerPixel) {
    const bool three = bytesPerPixel == 3;
    const __m128i shuffle = three ? _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15)
                                  : _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    const size_t perBlock = three ? 5 : 4, reach = three ? 6 : 4;
    size_t done = 0;
    for (; done + reach <= pixels; done += perBlock, p += perBlock * bytesPerPixel) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm_shuffle_epi8(v, shuffle));
    }
    return done;
}

// Four pixels per block: 12 source bytes spread to 16, alpha or-ed in. The
// 16-byte load reads 4 bytes ahead, so it stops while 6 pixels remain.
__attribute__((target("ssse3"))) size_t RGBToRGBASsse3(const BYTE *s, BYTE *d, size_t pixels, BYTE alpha) {
    const __m128i shuffle = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alphas = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(alpha) << 24));
    size_t done = 0;
    for (; done + 6 <= pixels; done += 4, s += 12, d += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm_or_si128(_mm_shuffle_epi8(v, shuffle), alphas));
    }
    return done;
}
#endif

}  // namespace

static void SwapRow(BYTE *row, size_t pixels, size_t bytesPerPixel) {
    size_t done = 0;
#ifdef PX3_ROW_SSSE3
    if (HasSsse3()) done = SwapRowSsse3(row, pixels, bytesPerPixel);
#endif
    SwapRowScalar(row + bytesPerPixel * done, pixels - done, bytesPerPixel);
}

void SwapRedBlueRow3(BYTE *row, size_t pixels) { SwapRow(row, pixels, 3); }
void SwapRedBlueRow4(BYTE *row, size_t pixels) { SwapRow(row, pixels, 4); }

void SwapRedBlueRGB(BYTE *buffer, UINT width, UINT height) {
    if (buffer) SwapRedBlueRow3(buffer, static_cast<size_t>(width) * height);
}

void SwapRedBlueRGBA(BYTE *buffer, UINT width, UINT height) {
    if (buffer) SwapRedBlueRow4(buffer, static_cast<size_t>(width) * height);
}

void RGBRowToRGBA(const BYTE *rgb, BYTE *out, size_t pixels, BYTE alpha) {
    size_t done = 0;
#ifdef PX3_ROW_SSSE3
    if (HasSsse3()) done = RGBToRGBASsse3(rgb, out, pixels, alpha);
#endif
    RGBToRGBAScalar(rgb + 3 * done, out + 4 * done, pixels - done, alpha);
}

void IndexRowToRGB(const BYTE *index, BYTE *out, size_t pixels, const uint32_t table[256]) {
    if (pixels == 0) return;
    // Four bytes per store, each overlapping the next pixel's first byte,
    // which the next store then writes; the last pixel gets exactly three.
    size_t i = 0;
    for (; i + 1 < pixels; ++i, out += 3) {
        StoreLE32(out, table[index[i]]);
    }
    uint32_t v = table[index[i]];
    out[0] = static_cast<BYTE>(v);
    out[1] = static_cast<BYTE>(v >> 8);
    out[2] = static_cast<BYTE>(v >> 16);
}

void IndexRowToRGBA(const BYTE *index, BYTE *out, size_t pixels, const uint32_t table[256]) {
    for (size_t i = 0; i < pixels; ++i, out += 4) StoreLE32(out, table[index[i]]);
}

void UnpackIndexRow(const BYTE *packed, BYTE *out, UINT pixelCount, UINT bitsPerPixel) {
    switch (bitsPerPixel) {
    case 1:
        for (UINT j = 0; j < pixelCount; ++j) out[j] = (packed[j >> 3] >> (7 - (j & 7))) & 1;
        break;
    case 4:
        for (UINT j = 0; j < pixelCount; ++j) out[j] = (j & 1) ? (packed[j >> 1] & 0x0F) : (packed[j >> 1] >> 4);
        break;
    case 8:
        std::memcpy(out, packed, pixelCount);
        break;
    default:
        break;
    }
}

void ExpandTwoBitRowToFourBit(const BYTE *in, BYTE *out, UINT bitsPerPixel, UINT pixelCount) {
    if (bitsPerPixel == 4) {
        std::memcpy(out, in, (static_cast<size_t>(pixelCount) + 1) / 2);
        return;
    }
    if (bitsPerPixel != 2) return;
    // Each input byte holds four values and becomes two output bytes.
    for (UINT j = 0; j < pixelCount; j += 2) {
        const unsigned hi = (in[j >> 2] >> (6 - 2 * (j & 3))) & 3;
        const unsigned lo = (j + 1 < pixelCount) ? (in[(j + 1) >> 2] >> (6 - 2 * ((j + 1) & 3))) & 3 : 0;
        out[j >> 1] = static_cast<BYTE>(hi << 4 | lo);
    }
}
