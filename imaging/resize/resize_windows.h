// What the vector resizers share: 16-byte windows of a source row that hold
// every neighbour of four target samples, the byte shuffles that spread those
// neighbours into the four 64-bit lanes of an AVX2 register as exact doubles,
// and the once-per-process choice of the AVX2 kernels.
#ifndef PX_IMAGING_RESIZE_RESIZE_WINDOWS_H
#define PX_IMAGING_RESIZE_RESIZE_WINDOWS_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Per group of four target samples: the window's first sample and the index
// of its shuffles (32 bytes per neighbour, `taps` neighbours), or kNoWindow
// where the neighbours lie farther apart than a window (they are then read
// one by one through the per-sample offsets).
struct ResizeWindows {
    static constexpr uint32_t kNoWindow = 0xFFFFFFFFu;
    struct Group {
        uint32_t base;
        uint32_t shuffle;
    };
    std::vector<Group> groups;     // n / 4 of them
    std::vector<uint8_t> shuffles;  // 32 x taps bytes each; equal ones are shared

    // offsets[t][e]: the source sample (in a row of rowSamples samples) that
    // neighbour t of target sample e reads; 1 <= taps <= 4; sampleBytes 1 or 2.
    // Throws std::bad_alloc.
    ResizeWindows(const std::vector<uint32_t> *offsets, int taps, size_t n, size_t rowSamples,
                  uint32_t sampleBytes);
    ResizeWindows() = default;
};

#if defined(_MSC_VER)
#define PX_ALWAYS_INLINE __forceinline
#else
#define PX_ALWAYS_INLINE inline __attribute__((always_inline))
#endif

// The vector kernels: AVX2 doubles, the same operations in the same order as
// the plain loops (no fused multiply-add: fma is a separate target and
// contraction is off). They are chosen once, at first use, through a function
// pointer rather than target_clones: an ifunc resolver runs during
// relocation, before a sanitizer runtime (and a PE loader) can serve it. Only
// intrinsics that 32-bit x86 has too are used.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define PX_RESIZE_AVX2 1
#define PX_TARGET_AVX2 __attribute__((target("avx2")))
#include <immintrin.h>

inline bool ResizeHasAvx2() {
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
}

// Bytes (or 16-bit samples) picked from a window into the low bits of four
// 64-bit lanes whose high bits hold the exponent of 2^52: as doubles these
// are 2^52 + v exactly, and subtracting 2^52 leaves v.
PX_TARGET_AVX2 PX_ALWAYS_INLINE __m256d SpreadWindow(__m256i window, const uint8_t *shuffle) {
    const __m256d twoTo52 = _mm256_set1_pd(4503599627370496.0);  // bits 0x4330000000000000
    const __m256i picked =
        _mm256_shuffle_epi8(window, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(shuffle)));
    return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(picked, _mm256_castpd_si256(twoTo52))), twoTo52);
}

// The 16 bytes from sample `base` of a row, in both halves of the register.
template <class T>
PX_TARGET_AVX2 PX_ALWAYS_INLINE __m256i LoadWindow(const T *row, uint32_t base) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(row + base)));
}

// Four samples read one by one.
template <class T>
PX_TARGET_AVX2 PX_ALWAYS_INLINE __m256d GatherSamples(const T *row, const uint32_t *at) {
    return _mm256_set_pd(row[at[3]], row[at[2]], row[at[1]], row[at[0]]);
}

// Four 32-bit results (each within the sample's range) stored as samples.
PX_TARGET_AVX2 PX_ALWAYS_INLINE void StoreSamples4(uint8_t *out, __m128i v) {
    const __m128i words = _mm_packus_epi32(v, v);
    const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    __builtin_memcpy(out, &bytes, 4);
}
PX_TARGET_AVX2 PX_ALWAYS_INLINE void StoreSamples4(uint16_t *out, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi32(v, v));
}
PX_TARGET_AVX2 PX_ALWAYS_INLINE void StoreSamples16(uint8_t *out, __m128i v0, __m128i v1, __m128i v2, __m128i v3) {
    const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(v0, v1), _mm_packus_epi32(v2, v3));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), bytes);
}
PX_TARGET_AVX2 PX_ALWAYS_INLINE void StoreSamples16(uint16_t *out, __m128i v0, __m128i v1, __m128i v2, __m128i v3) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_packus_epi32(v0, v1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_packus_epi32(v2, v3));
}
#else
#define PX_RESIZE_AVX2 0
#endif

#endif
