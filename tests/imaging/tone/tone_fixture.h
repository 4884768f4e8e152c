// Small random images for the tone tests: samples of 8 or 16 bits,
// interleaved channels and a row stride with a few spare samples that every
// operation must leave alone.
#ifndef PX_TESTS_IMAGING_TONE_TONE_FIXTURE_H
#define PX_TESTS_IMAGING_TONE_TONE_FIXTURE_H

#include "pexilar30.h"
#include "support/oracle.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace tonetest {

template <class T>
struct Image {
    UINT width = 0, height = 0, channels = 0;
    int stride = 0;  // in samples
    std::vector<T> data;

    T *Row(UINT y) { return data.data() + static_cast<size_t>(y) * stride; }
    const T *Row(UINT y) const { return data.data() + static_cast<size_t>(y) * stride; }
    T &At(UINT x, UINT y, UINT c) { return Row(y)[x * channels + c]; }
    T At(UINT x, UINT y, UINT c) const { return Row(y)[x * channels + c]; }
};

// Random samples over the whole buffer (padding included). With `levels`
// below the depth's range the samples stay under it, so that histograms of
// small images have repeated levels.
template <class T>
Image<T> RandomImage(UINT width, UINT height, UINT channels, uint32_t seed, uint32_t levels = 0, UINT pad = 3) {
    Image<T> img;
    img.width = width;
    img.height = height;
    img.channels = channels;
    img.stride = static_cast<int>(width * channels + pad);
    const size_t n = static_cast<size_t>(img.stride) * height;
    auto bytes = pxtest::PseudoRandomBytes(n * sizeof(T), seed);
    img.data.resize(n);
    std::memcpy(img.data.data(), bytes.data(), n * sizeof(T));
    if (levels)
        for (T &v : img.data) v = static_cast<T>(v % levels);
    return img;
}

// A table of random levels for one channel.
template <class T>
std::vector<T> RandomTable(uint32_t seed) {
    const size_t n = size_t{1} << (8 * sizeof(T));
    auto bytes = pxtest::PseudoRandomBytes(n * sizeof(T), seed);
    std::vector<T> t(n);
    std::memcpy(t.data(), bytes.data(), n * sizeof(T));
    return t;
}

// The padding samples after each row, which no operation may touch.
template <class T>
std::vector<T> Padding(const Image<T> &img) {
    std::vector<T> pad;
    for (UINT y = 0; y < img.height; ++y)
        for (int i = static_cast<int>(img.width * img.channels); i < img.stride; ++i) pad.push_back(img.Row(y)[i]);
    return pad;
}

}  // namespace tonetest

#endif
