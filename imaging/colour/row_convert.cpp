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
    // The CPU model may not be read yet when a static initialiser calls us.
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
    return has;
}

// 3-byte pixels: 48 bytes (16 pixels) per step as three vectors. Output byte
// i comes from input byte i + 2, i or i - 2 by its place in the pixel, which
// can lie in the neighbouring vector: each output vector ors the shuffles of
// its own vector and of its neighbours. Loads never overlap earlier stores
// (an overlap would stall store forwarding).
struct Swap3Masks {
    alignas(16) int8_t m[3][3][16];  // [output vector][input vector][byte]
};
constexpr Swap3Masks MakeSwap3Masks() {
    Swap3Masks t{};
    for (int v = 0; v < 3; ++v)
        for (int u = 0; u < 3; ++u)
            for (int j = 0; j < 16; ++j) {
                const int i = 16 * v + j;
                const int from = i % 3 == 0 ? i + 2 : i % 3 == 2 ? i - 2 : i;
                const int k = from - 16 * u;
                t.m[v][u][j] = static_cast<int8_t>(k >= 0 && k < 16 ? k : -128);
            }
    return t;
}
constexpr Swap3Masks kSwap3 = MakeSwap3Masks();

__attribute__((target("ssse3"))) inline __m128i Mask(int v, int u) {
    return _mm_load_si128(reinterpret_cast<const __m128i *>(kSwap3.m[v][u]));
}

__attribute__((target("ssse3"))) size_t SwapRow3Ssse3(BYTE *p, size_t pixels) {
    const __m128i m00 = Mask(0, 0), m01 = Mask(0, 1), m10 = Mask(1, 0), m11 = Mask(1, 1), m12 = Mask(1, 2),
                  m21 = Mask(2, 1), m22 = Mask(2, 2);
    size_t done = 0;
    for (; done + 16 <= pixels; done += 16, p += 48) {
        __m128i *q = reinterpret_cast<__m128i *>(p);
        const __m128i a = _mm_loadu_si128(q), b = _mm_loadu_si128(q + 1), c = _mm_loadu_si128(q + 2);
        _mm_storeu_si128(q, _mm_or_si128(_mm_shuffle_epi8(a, m00), _mm_shuffle_epi8(b, m01)));
        _mm_storeu_si128(q + 1, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m10), _mm_shuffle_epi8(b, m11)),
                                             _mm_shuffle_epi8(c, m12)));
        _mm_storeu_si128(q + 2, _mm_or_si128(_mm_shuffle_epi8(b, m21), _mm_shuffle_epi8(c, m22)));
    }
    return done;
}

__attribute__((target("ssse3"))) size_t SwapRow4Ssse3(BYTE *p, size_t pixels) {
    const __m128i shuffle = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    size_t done = 0;
    for (; done + 4 <= pixels; done += 4, p += 16) {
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
    if (HasSsse3()) done = bytesPerPixel == 3 ? SwapRow3Ssse3(row, pixels) : SwapRow4Ssse3(row, pixels);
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
