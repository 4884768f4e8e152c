// What the tone operations share: the sample depths they are written for, the
// check that rows fit their stride, and the table application of one pass.
#ifndef PX_IMAGING_TONE_TONE_ROWS_H
#define PX_IMAGING_TONE_TONE_ROWS_H

#include "imaging/colour/row_loop.h"
#include "pexilar_win.h"

#include <cstdint>

// A sample type with its largest level: 8-bit work is <BYTE, 255>, 16-bit
// work <WORD, 65535>; histograms and tables have kMax + 1 entries.
template <class T, unsigned Max>
struct SampleDepth {
    using Sample = T;
    static constexpr unsigned kMax = Max;
    static constexpr unsigned kLevels = Max + 1;
};
using Depth8 = SampleDepth<BYTE, 255>;
using Depth16 = SampleDepth<WORD, 65535>;

// True when `height` rows of `width` pixels of `samplesPerPixel` samples can
// sit `stride` samples apart: a stride shorter than a row (in magnitude)
// would make rows overlap, so it is refused whenever a second row exists.
inline bool RowsFitStride(UINT width, UINT height, uint64_t samplesPerPixel, int stride) {
    if (height <= 1) return true;
    const uint64_t row = static_cast<uint64_t>(width) * samplesPerPixel;
    const uint64_t magnitude = stride < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(stride))
                                          : static_cast<uint64_t>(stride);
    return magnitude >= row;
}

// A row or channel count as the progress callback's int argument.
inline int ProgressCount(uint64_t count) { return count > INT32_MAX ? INT32_MAX : static_cast<int>(count); }

#endif
