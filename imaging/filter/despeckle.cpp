// Speckle removal by directional hulling. Each selected channel is copied
// into a working image with a one-pixel border of zeros, so that every pass
// reads its neighbours without bounds tests; the border pixels of the image
// thus see zero neighbours outside it.
#include "imaging/colour/row_loop.h"
#include "imaging/filter/filter_rows.h"
#include "imaging/filter/morphology.h"

#include <cstring>

namespace {

class DespeckleWorker {
public:
    // Offsets of the four hulling directions, in this order.
    static constexpr int kDirections[4][2] = {{0, 1}, {1, 0}, {1, 1}, {-1, 1}};

    DespeckleWorker(size_t width, size_t height) : width_(width), height_(height), stride_(width + 2) {}

    // False when the working and scratch images cannot be had.
    bool Allocate() {
        // The border is added in 64 bits: with a 32-bit size_t a height of
        // 2^32 - 2 or more would wrap to a block of a row or less.
        const auto bytes = CheckedSize({uint64_t{width_} + 2, uint64_t{height_} + 2});
        if (!bytes) return false;
        work_ = AllocateFilterBlock<BYTE>(*bytes);
        scratch_ = AllocateFilterBlock<BYTE>(*bytes);
        count_ = *bytes;
        return work_ && scratch_;
    }

    void Run(BYTE *image, int rowStride, UINT channels, UINT c) {
        std::memset(work_.get(), 0, count_);
        std::memset(scratch_.get(), 0, count_);
        for (size_t y = 0; y < height_; ++y) {
            const BYTE *in = RowAt(image, UINT(y), rowStride) + c;
            BYTE *a = Interior(work_.get(), y);
            for (size_t x = 0; x < width_; ++x) a[x] = in[x * channels];
        }
        for (const auto &d : kDirections) {
            const ptrdiff_t o = ptrdiff_t(d[1]) * ptrdiff_t(stride_) + d[0];
            Pass(o, true);
            Pass(-o, true);
            Pass(-o, false);
            Pass(o, false);
            std::memset(scratch_.get(), 0, count_);
        }
        for (size_t y = 0; y < height_; ++y) {
            BYTE *out = RowAt(image, UINT(y), rowStride) + c;
            const BYTE *a = Interior(work_.get(), y);
            for (size_t x = 0; x < width_; ++x) out[x * channels] = a[x];
        }
    }

private:
    BYTE *Interior(BYTE *image, size_t y) const { return image + (y + 1) * stride_ + 1; }

    // One pass with neighbour offset o: raise (kind true) or lower. Sums
    // such as n + 1 are formed in int, so a neighbour of 255 gives 256.
    void Pass(ptrdiff_t o, bool raise) {
        for (size_t y = 0; y < height_; ++y) {
            const BYTE *a = Interior(work_.get(), y);
            BYTE *s = Interior(scratch_.get(), y);
            for (size_t x = 0; x < width_; ++x) {
                const int p = a[x], n = a[ptrdiff_t(x) + o];
                if (raise)
                    s[x] = BYTE(n > p ? p + 1 : p);
                else
                    s[x] = BYTE(p > n + 1 ? p - 1 : p);
            }
        }
        for (size_t y = 0; y < height_; ++y) {
            const BYTE *s = Interior(scratch_.get(), y);
            BYTE *a = Interior(work_.get(), y);
            for (size_t x = 0; x < width_; ++x) {
                const ptrdiff_t i = ptrdiff_t(x);
                const int b = s[i - o], f = s[i + o], v = s[i];
                if (raise)
                    a[x] = BYTE(v <= b && f > v ? v + 1 : v);
                else
                    a[x] = BYTE(v > b + 1 && f < v ? v - 1 : v);
            }
        }
    }

    size_t width_, height_, stride_, count_ = 0;
    std::unique_ptr<BYTE[]> work_, scratch_;
};

}  // namespace

BOOL DespeckleImage(ImageWorker &w, BYTE *image, UINT width, UINT height, UINT channels, int rowStride,
                    UINT channelMask) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!image || channels > kMaxFilterChannels || !StrideCovers(rowStride, uint64_t(width) * channels))
        return BadArgument(w);
    const UINT mask = UsedMask(channelMask, channels);
    DespeckleWorker worker(width, height);
    if (mask && width && height && !worker.Allocate()) {
        w.error = kErrNoMemory;
        return FALSE;
    }
    const StepProgress progress;
    for (UINT c = 0; c < channels; ++c) {
        if ((mask & (1u << c)) && width && height) worker.Run(image, rowStride, channels, c);
        if (!progress.Done(int(c), 3)) {
            w.error = kErrCancelled;
            return FALSE;
        }
    }
    return TRUE;
}
