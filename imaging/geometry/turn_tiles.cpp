#include "imaging/geometry/turn_tiles.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__)) && defined(__SSE2__)
#define PX3_TURN_SSE 1
#include <immintrin.h>
#endif

namespace {

// A tile is read and written whole before the next one. Its source rows
// become turned rows of whole 64-byte lines: 512 rows of 1 byte, 256 of 2,
// 128 of 3 and more. Its columns are as many as keep the turned tile within
// 32 KB (a multiple of 16: 64 of 1, 2 or 4 bytes, 80 of 3), which stays in
// the first-level cache and on any thread's stack. Measured on 4096 x 4096
// images: against 64 x 64 tiles, 128 rows turned RGB 25% faster; grey gained
// another 30% from 512 rows (long runs written into each turned row), which
// made RGB and RGBA slower (short runs read from each source row).
constexpr UINT32 TileRows(size_t bytesPerPixel) { return bytesPerPixel == 1 ? 512 : bytesPerPixel == 2 ? 256 : 128; }
constexpr size_t kTileBytes = 32768;
constexpr UINT32 TileColumns(size_t bytesPerPixel) {
    return UINT32(kTileBytes / (TileRows(bytesPerPixel) * bytesPerPixel) / 16 * 16);
}

template <size_t kBytes>
void TransposeScalar(const BYTE *source, ptrdiff_t sourceStride, BYTE *destination, ptrdiff_t destinationStride,
                     UINT32 columns, UINT32 rows, size_t bytes) {
    const size_t n = kBytes ? kBytes : bytes;
    for (UINT32 i = 0; i < columns; ++i) {
        const BYTE *in = source + i * n;
        BYTE *out = destination + ptrdiff_t(i) * destinationStride;
        for (UINT32 j = 0; j < rows; ++j, in += sourceStride, out += n) std::memcpy(out, in, n);
    }
}

#ifdef PX3_TURN_SSE

inline __m128i Load(const BYTE *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline void Store(BYTE *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

void CopyTileRow(BYTE *destination, const BYTE *row, size_t bytes, bool stream) {
    if (!stream) {
        std::memcpy(destination, row, bytes);
        return;
    }
    // Streaming stores need 16-byte alignment: the bytes before the first
    // aligned address and after the last whole vector go the usual way.
    size_t head = size_t(-reinterpret_cast<uintptr_t>(destination)) & 15;
    if (head > bytes) head = bytes;
    std::memcpy(destination, row, head);
    size_t i = head;
    for (; i + 16 <= bytes; i += 16) _mm_stream_si128(reinterpret_cast<__m128i *>(destination + i), Load(row + i));
    std::memcpy(destination + i, row + i, bytes - i);
}

// One tile: Square moves kSide x kSide pixels at a time, and the columns and
// rows left over at the right and at the bottom go through the scalar copy.
// `rowPixels` is how many source pixels the rows hold from `source` on (the
// 3-byte square reads a little past its pixels when the row goes on).
template <class Square>
inline void TransposeTile(const BYTE *source, ptrdiff_t sourceStride, BYTE *destination, ptrdiff_t destinationStride,
                          UINT32 columns, UINT32 rows, UINT32 rowPixels) {
    constexpr UINT32 k = Square::kSide;
    constexpr size_t n = Square::kBytes;
    const UINT32 rEnd = rows / k * k, cEnd = columns / k * k;
    for (UINT32 j = 0; j < rEnd; j += k) {
        const BYTE *in = source + ptrdiff_t(j) * sourceStride;
        BYTE *out = destination + j * n;
        for (UINT32 i = 0; i < cEnd; i += k)
            Square::Move(in + i * n, sourceStride, out + ptrdiff_t(i) * destinationStride, destinationStride,
                         rowPixels - i);
    }
    TransposeScalar<n>(source + cEnd * n, sourceStride, destination + ptrdiff_t(cEnd) * destinationStride,
                       destinationStride, columns - cEnd, rows, n);
    TransposeScalar<n>(source + ptrdiff_t(rEnd) * sourceStride, sourceStride, destination + rEnd * n,
                       destinationStride, cEnd, rows - rEnd, n);
}

// Walks the block tile by tile. Each tile is turned into a buffer that stays
// in the first-level cache and then copied out row by row, so that every
// destination row gets whole lines at once (and, when streaming, lines that
// are never read before they are written).
template <class Square>
inline void TransposeTiled(const BYTE *source, ptrdiff_t sourceStride, BYTE *destination,
                           ptrdiff_t destinationStride, UINT32 columns, UINT32 rows, bool stream) {
    constexpr size_t n = Square::kBytes;
    constexpr UINT32 kTileRows = TileRows(n);
    constexpr size_t tileStride = kTileRows * n;
    constexpr UINT32 kTileColumns = TileColumns(n);
    alignas(64) BYTE tile[kTileColumns * tileStride];
    for (UINT32 r0 = 0; r0 < rows; r0 += kTileRows) {
        const UINT32 tileRows = std::min(rows - r0, kTileRows);
        for (UINT32 c0 = 0; c0 < columns; c0 += kTileColumns) {
            const UINT32 tileColumns = std::min(columns - c0, kTileColumns);
            // The next tile's source lines are fetched while this one is
            // turned: hundreds of rows far apart are more streams than the
            // hardware prefetcher follows.
            if (c0 + kTileColumns < columns) {
                const BYTE *next = source + ptrdiff_t(r0) * sourceStride + (c0 + kTileColumns) * n;
                for (UINT32 j = 0; j < tileRows; ++j, next += sourceStride)
                    for (size_t b = 0; b < kTileColumns * n; b += 64)
                        _mm_prefetch(reinterpret_cast<const char *>(next + b), _MM_HINT_T0);
            }
            TransposeTile<Square>(source + ptrdiff_t(r0) * sourceStride + c0 * n, sourceStride, tile,
                                  ptrdiff_t(tileStride), tileColumns, tileRows, columns - c0);
            BYTE *out = destination + ptrdiff_t(c0) * destinationStride + r0 * n;
            for (UINT32 i = 0; i < tileColumns; ++i, out += destinationStride)
                CopyTileRow(out, tile + i * tileStride, tileRows * n, stream);
        }
    }
}

// The classic square transposes: each stage interleaves pairs of vectors
// at twice the width of the stage before, so after log2(kSide) stages
// vector i holds column i.

// 4 x 4 pixels of 4 bytes, in two stages.
inline void Transpose4x32(__m128i &a, __m128i &b, __m128i &c, __m128i &d) {
    const __m128i t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpacklo_epi32(c, d);
    const __m128i t2 = _mm_unpackhi_epi32(a, b), t3 = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(t0, t1);
    b = _mm_unpackhi_epi64(t0, t1);
    c = _mm_unpacklo_epi64(t2, t3);
    d = _mm_unpackhi_epi64(t2, t3);
}

struct Square1 {
    static constexpr UINT32 kSide = 16;
    static constexpr size_t kBytes = 1;
    static void Move(const BYTE *in, ptrdiff_t inStride, BYTE *out, ptrdiff_t outStride, UINT32) {
        __m128i r[16], t[16];
        for (int i = 0; i < 16; ++i) r[i] = Load(in + i * inStride);
        for (int i = 0; i < 16; i += 2) {
            t[i / 2] = _mm_unpacklo_epi8(r[i], r[i + 1]);
            t[8 + i / 2] = _mm_unpackhi_epi8(r[i], r[i + 1]);
        }
        // t[p] (p < 8): columns 0-7 of rows 2p, 2p+1; t[8 + p]: columns 8-15.
        for (int h = 0; h < 2; ++h)
            for (int p = 0; p < 8; p += 2) {
                r[h * 8 + p] = _mm_unpacklo_epi16(t[h * 8 + p], t[h * 8 + p + 1]);
                r[h * 8 + p + 1] = _mm_unpackhi_epi16(t[h * 8 + p], t[h * 8 + p + 1]);
            }
        // r[h*8 + 2q + s]: rows 4q..4q+3, columns h*8 + 4s .. h*8 + 4s + 3.
        for (int h = 0; h < 2; ++h)
            for (int s = 0; s < 2; ++s)
                for (int q = 0; q < 4; q += 2) {
                    const __m128i a = r[h * 8 + q * 2 + s], b = r[h * 8 + (q + 1) * 2 + s];
                    t[h * 8 + s * 4 + q] = _mm_unpacklo_epi32(a, b);
                    t[h * 8 + s * 4 + q + 1] = _mm_unpackhi_epi32(a, b);
                }
        // t[h*8 + s*4 + q + u]: rows 4q..4q+7, columns h*8 + s*4 + 2u and the next.
        for (int h = 0; h < 2; ++h)
            for (int s = 0; s < 2; ++s)
                for (int u = 0; u < 2; ++u) {
                    const __m128i a = t[h * 8 + s * 4 + u], b = t[h * 8 + s * 4 + 2 + u];
                    const int column = h * 8 + s * 4 + u * 2;
                    Store(out + column * outStride, _mm_unpacklo_epi64(a, b));
                    Store(out + (column + 1) * outStride, _mm_unpackhi_epi64(a, b));
                }
    }
};

struct Square2 {
    static constexpr UINT32 kSide = 8;
    static constexpr size_t kBytes = 2;
    static void Move(const BYTE *in, ptrdiff_t inStride, BYTE *out, ptrdiff_t outStride, UINT32) {
        __m128i r[8], t[8];
        for (int i = 0; i < 8; ++i) r[i] = Load(in + i * inStride);
        // t[p]: columns 0-3 of rows 2p, 2p+1; t[4 + p]: columns 4-7.
        for (int p = 0; p < 4; ++p) {
            t[p] = _mm_unpacklo_epi16(r[2 * p], r[2 * p + 1]);
            t[4 + p] = _mm_unpackhi_epi16(r[2 * p], r[2 * p + 1]);
        }
        for (int h = 0; h < 2; ++h) {
            Transpose4x32(t[h * 4], t[h * 4 + 1], t[h * 4 + 2], t[h * 4 + 3]);
            // t[h*4 + c]: column h*4 + c as four pairs of rows: all 8 rows.
            for (int c = 0; c < 4; ++c) Store(out + (h * 4 + c) * outStride, t[h * 4 + c]);
        }
    }
};

struct Square4 {
    static constexpr UINT32 kSide = 4;
    static constexpr size_t kBytes = 4;
    static void Move(const BYTE *in, ptrdiff_t inStride, BYTE *out, ptrdiff_t outStride, UINT32) {
        __m128i a = Load(in), b = Load(in + inStride), c = Load(in + 2 * inStride), d = Load(in + 3 * inStride);
        Transpose4x32(a, b, c, d);
        Store(out, a);
        Store(out + outStride, b);
        Store(out + 2 * outStride, c);
        Store(out + 3 * outStride, d);
    }
};

struct Square8 {
    static constexpr UINT32 kSide = 2;
    static constexpr size_t kBytes = 8;
    static void Move(const BYTE *in, ptrdiff_t inStride, BYTE *out, ptrdiff_t outStride, UINT32) {
        const __m128i a = Load(in), b = Load(in + inStride);
        Store(out, _mm_unpacklo_epi64(a, b));
        Store(out + outStride, _mm_unpackhi_epi64(a, b));
    }
};

// 4 x 4 pixels of 3 bytes: each row of 12 bytes is spread to four 4-byte
// lanes, turned as 4-byte pixels and packed back to 12 bytes.
struct Square3 {
    static constexpr UINT32 kSide = 4;
    static constexpr size_t kBytes = 3;
    __attribute__((target("ssse3"))) static __m128i LoadRow(const BYTE *p, bool wide) {
        if (wide) return Load(p);
        // The last pixels of a row: 12 bytes exactly, never past them.
        int32_t tail;
        std::memcpy(&tail, p + 8, 4);
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)), _mm_cvtsi32_si128(tail));
    }
    __attribute__((target("ssse3"))) static void StoreRow(BYTE *p, __m128i v) {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(p), v);
        const int32_t tail = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
        std::memcpy(p + 8, &tail, 4);
    }
    __attribute__((target("ssse3"))) static void Move(const BYTE *in, ptrdiff_t inStride, BYTE *out,
                                                       ptrdiff_t outStride, UINT32 columnsLeft) {
        const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
        const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
        // A 16-byte load stays inside the row when two more pixels follow.
        const bool wide = columnsLeft >= 6;
        __m128i a = _mm_shuffle_epi8(LoadRow(in, wide), spread);
        __m128i b = _mm_shuffle_epi8(LoadRow(in + inStride, wide), spread);
        __m128i c = _mm_shuffle_epi8(LoadRow(in + 2 * inStride, wide), spread);
        __m128i d = _mm_shuffle_epi8(LoadRow(in + 3 * inStride, wide), spread);
        Transpose4x32(a, b, c, d);
        StoreRow(out, _mm_shuffle_epi8(a, pack));
        StoreRow(out + outStride, _mm_shuffle_epi8(b, pack));
        StoreRow(out + 2 * outStride, _mm_shuffle_epi8(c, pack));
        StoreRow(out + 3 * outStride, _mm_shuffle_epi8(d, pack));
    }
};

// flatten pulls the tile walk and the square into one SSSE3 function.
__attribute__((target("ssse3"), flatten)) void Transpose3Ssse3(const BYTE *source, ptrdiff_t sourceStride,
                                                                BYTE *destination, ptrdiff_t destinationStride,
                                                                UINT32 columns, UINT32 rows, bool stream) {
    TransposeTiled<Square3>(source, sourceStride, destination, destinationStride, columns, rows, stream);
}

bool HasSsse3() {
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
    return has;
}

#endif

}  // namespace

UINT32 TransposeTileRows(size_t bytesPerPixel) { return TileRows(bytesPerPixel); }

void TransposePixels(const BYTE *source, ptrdiff_t sourceStride, BYTE *destination, ptrdiff_t destinationStride,
                     UINT32 columns, UINT32 rows, size_t bytesPerPixel, bool stream) {
#ifndef PX3_TURN_SSE
    (void)stream;  // the scalar copy writes through the caches
#endif
    switch (bytesPerPixel) {
#ifdef PX3_TURN_SSE
        case 1:
            TransposeTiled<Square1>(source, sourceStride, destination, destinationStride, columns, rows, stream);
            break;
        case 2:
            TransposeTiled<Square2>(source, sourceStride, destination, destinationStride, columns, rows, stream);
            break;
        case 3:
            if (!HasSsse3())
                return TransposeScalar<3>(source, sourceStride, destination, destinationStride, columns, rows, 3);
            Transpose3Ssse3(source, sourceStride, destination, destinationStride, columns, rows, stream);
            break;
        case 4:
            TransposeTiled<Square4>(source, sourceStride, destination, destinationStride, columns, rows, stream);
            break;
        case 8:
            TransposeTiled<Square8>(source, sourceStride, destination, destinationStride, columns, rows, stream);
            break;
#else
        case 1: return TransposeScalar<1>(source, sourceStride, destination, destinationStride, columns, rows, 1);
        case 3: return TransposeScalar<3>(source, sourceStride, destination, destinationStride, columns, rows, 3);
        case 4: return TransposeScalar<4>(source, sourceStride, destination, destinationStride, columns, rows, 4);
#endif
        default:
            return TransposeScalar<0>(source, sourceStride, destination, destinationStride, columns, rows,
                                      bytesPerPixel);
    }
#ifdef PX3_TURN_SSE
    // Streamed lines are ordered before anything the caller stores next.
    if (stream) _mm_sfence();
#endif
}
