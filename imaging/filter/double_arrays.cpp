// Offset, scale and clamp over images of doubles, channel by channel.
#include "imaging/colour/row_loop.h"
#include "imaging/filter/filter_rows.h"
#include "imaging/filter/morphology.h"

// Walks the interleaved image in place, one whole channel at a time, because each channel has its
// own offset, scale and limits. A cancel is noticed only between channels, so the channel just
// finished and those before it stay changed and later ones stay untouched.
BOOL DoubleArrayOffset(ImageWorker &w, double *image, UINT width, UINT height, UINT channels, int rowStride,
                       const double *offset, const double *scale, const double *minimum, const double *maximum) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!image || !offset || !scale || !minimum || !maximum ||
        !StrideCovers(rowStride, uint64_t(width) * channels))
        return BadArgument(w);
    const StepProgress progress;
    const int count = channels > UINT(INT_MAX) ? INT_MAX : int(channels);
    for (UINT c = 0; c < channels; ++c) {
        const double add = offset[c], times = scale[c], lo = minimum[c], hi = maximum[c];
        for (UINT y = 0; y < height; ++y) {
            double *v = RowAt(image, y, rowStride) + c;
            for (size_t x = 0; x < width; ++x) {
                double value = (v[x * channels] + add) * times;
                // The upper limit is tested last, so it wins if the two are crossed. A NaN fails
                // both tests and is stored as it is.
                if (value <= lo) value = lo;
                if (value >= hi) value = hi;
                v[x * channels] = value;
            }
        }
        if (!progress.Done(int(c), count)) {
            w.error = kErrCancelled;
            return FALSE;
        }
    }
    return TRUE;
}
