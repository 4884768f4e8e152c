// The DIB resizer: the pixel block of a packed DIB through the caller-buffer
// workers. DIB rows are bottom-up in both images and the workers take the
// first row in memory as their first row, which keeps the orientation.
#include "imaging/resize/dib_resize.h"
#include "imaging/colour/conversions.h"
#include "imaging/resize/bicubic.h"
#include "imaging/resize/bilinear_resize.h"
#include "imaging/resize/nearest_resize.h"

#include "core/checked_size.h"
#include "core/errors.h"
#include "core/workers.h"
#include "gdi/dib.h"
#include "imaging/resize/decimate.h"
#include "imaging/resize/filter_resample.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Frees the new DIB unless it is handed to the caller.
struct NewDib {
    void *block = nullptr;
    // Runs on each early return of ResizePackedDIB once the block is allocated, so a failed resize
    // leaks nothing.
    ~NewDib() {
        if (block) GlobalFree(block);
    }
    // Clears the member before returning, otherwise the destructor would free a block the caller
    // now owns.
    void *Release() {
        void *b = block;
        block = nullptr;
        return b;
    }
};

// Borrowed view of both images that the Run functions share. Strides are in bytes, and both
// pointers are to the first row in memory. Run4Bit builds a second one over its unpacked buffers,
// so nothing here may assume padded rows.
struct Geometry {
    const BYTE *source;
    uint32_t width, height, sourceStride;
    BYTE *target;
    uint32_t newWidth, newHeight, targetStride;
    // Strict on both axes: 100 x 50 to 50 x 50 is not shrinking, so a decimation method then falls
    // through to the general resizers.
    bool shrinking;  // both sides smaller
};

// Both decimation methods end in the same area-weighted worker, which averages the entries'
// colours because averaging indices would be meaningless. Nearest needs no palette. Every other
// method, filter numbers and bicubic included, goes to Resize8Bit. The result is the worker's
// error code, 0 for success.
int Run8Bit(const Geometry &g, int32_t method, const RGBQUAD *palette, uint32_t colours) {
    if ((method == kResizeBoxDecimate || method == kResizeAreaDecimate) && g.shrinking) {
        DecimateWorker w;
        w.Decimate8Bit(g.source, g.width, g.height, static_cast<INT32>(g.sourceStride), g.target, g.newWidth,
                       g.newHeight, static_cast<INT32>(g.targetStride), palette, colours);
        return w.error;
    }
    PointWorker w;
    if (method == kResizeNearest)
        SimpleResampleImage(w, g.source, g.width, g.height, g.sourceStride, g.target, g.newWidth, g.newHeight,
                            g.targetStride, 1);
    else
        Resize8Bit(w, g.source, g.width, g.height, g.sourceStride, g.target, g.newWidth, g.newHeight, g.targetStride,
                   colours, palette);
    return w.error;
}

// Takes no palette: the new DIB gets the source's colour table, so a bit means the same in both.
// Methods other than a shrinking decimation all share Resize1Bit, nearest too.
int Run1Bit(const Geometry &g, int32_t method) {
    if ((method == kResizeBoxDecimate || method == kResizeAreaDecimate) && g.shrinking) {
        DecimateWorker w;
        // With threshold 128 an evenly split area comes out clear: two set bits of four give 510 /
        // 4, truncated to 127, while three give 191 and set the target bit.
        w.Decimate1BitImage(g.source, g.width, g.height, static_cast<INT32>(g.sourceStride), g.target, g.newWidth,
                            g.newHeight, static_cast<INT32>(g.targetStride), 128);
        return w.error;
    }
    PointWorker w;
    Resize1Bit(w, g.source, g.width, g.height, g.sourceStride, g.target, g.newWidth, g.newHeight, g.targetStride);
    return w.error;
}

// The order of the tests matters: filter numbers are taken first, whether the image grows or
// shrinks, then decimation. Whatever is left and is neither bicubic nor nearest, including a
// decimation that does not shrink both sides, ends in ResizeImage.
int RunColour(const Geometry &g, int32_t method, uint32_t bytesPerPixel) {
    // The lower bound keeps a negative method from turning into a huge filter number in the
    // unsigned cast below.
    if (method >= 0 && method <= kResizeFilterLast) {
        ResampleRequest r;
        r.source = g.source;
        r.width = g.width;
        r.height = g.height;
        r.target = g.target;
        r.newWidth = g.newWidth;
        r.newHeight = g.newHeight;
        r.channels = static_cast<int32_t>(bytesPerPixel);
        r.filter = static_cast<uint32_t>(method);
        r.sourceStride = static_cast<int32_t>(g.sourceStride);
        r.targetStride = static_cast<int32_t>(g.targetStride);
        FilterResampler resampler;
        resampler.Resample(r);
        return resampler.error;
    }
    if ((method == kResizeBoxDecimate || method == kResizeAreaDecimate) && g.shrinking) {
        DecimateWorker w;
        if (method == kResizeBoxDecimate)
            w.DecimateImage(g.source, g.width, g.height, static_cast<INT32>(g.sourceStride), g.target, g.newWidth,
                            g.newHeight, static_cast<INT32>(g.targetStride), bytesPerPixel);
        else
            w.DecimateImageArea(g.source, g.width, g.height, static_cast<INT32>(g.sourceStride), g.target,
                                g.newWidth, g.newHeight, static_cast<INT32>(g.targetStride), bytesPerPixel);
        return w.error;
    }
    PointWorker w;
    if (method == kResizeBicubic)
        ResizeImageBicubic(w, g.source, g.width, g.height, g.sourceStride, g.target, g.newWidth, g.newHeight,
                           g.targetStride, bytesPerPixel);
    else if (method == kResizeNearest)
        SimpleResampleImage(w, g.source, g.width, g.height, g.sourceStride, g.target, g.newWidth, g.newHeight,
                            g.targetStride, bytesPerPixel);
    else
        ResizeImage(w, g.source, g.width, g.height, g.sourceStride, g.target, g.newWidth, g.newHeight, g.targetStride,
                    bytesPerPixel);
    return w.error;
}

// 4-bit DIBs: the indices unpacked to one byte each, resized by the 8-bit
// worker and packed into the new DIB's rows.
int Run4Bit(const Geometry &g, int32_t method, const RGBQUAD *palette, uint32_t colours) {
    // One byte per pixel without row padding, so the buffers are width x height; a product that
    // does not fit is reported as lack of memory.
    const auto sourceBytes = CheckedSize({g.width, g.height});
    const auto targetBytes = CheckedSize({g.newWidth, g.newHeight});
    if (!sourceBytes || !targetBytes) return kErrNoMemory;
    std::vector<BYTE> source, target;
    try {
        source.resize(*sourceBytes);
        target.resize(*targetBytes);
    } catch (const std::bad_alloc &) {
        return kErrNoMemory;
    }
    ImageWorker bits;
    // Unpacked row by row because the source rows are padded and the buffer's are not: 5 pixels
    // take 4 bytes in the DIB but 5 here. The size_t casts keep the row offsets from wrapping at
    // 32 bits.
    for (uint32_t y = 0; y < g.height; ++y)
        UnpackBufferTo8Bit(bits, g.source + static_cast<size_t>(y) * g.sourceStride, g.width, 1, 4,
                           source.data() + static_cast<size_t>(y) * g.width);
    // The strides are the plain widths; the pixel sizes are unchanged, so the shrinking flag
    // carries over.
    const Geometry unpacked{source.data(), g.width,  g.height,  g.width,    target.data(),
                            g.newWidth,    g.newHeight, g.newWidth, g.shrinking};
    // An error returns before packing, leaving the new DIB's pixels unwritten.
    const int error = Run8Bit(unpacked, method, palette, colours);
    if (error) return error;
    Pack8BitBuffer(bits, target.data(), g.newWidth, g.newHeight, static_cast<int>(g.newWidth), g.target, 4, TRUE,
                   static_cast<int>(g.targetStride));
    return bits.error;
}

}  // namespace

// On success the caller owns *result and frees it with GlobalFree; on failure it stays null and
// error holds the code. The source DIB is only read.
BOOL ResizePackedDIB(int &error, const void *dib, UINT32 newWidth, UINT32 newHeight, HGLOBAL *result,
                     int32_t method) {
    error = kErrNone;
    if (result) *result = nullptr;
    if (!result || !dib) {
        error = kErrBadArgument;
        return FALSE;
    }
    const DibHeader h = ReadDibHeader(dib);
    // A top-down DIB (negative height) is refused as the DIB overlay refuses
    // it: the workers would run over its rows in the wrong order.
    if (h.size != kDibHeaderSize || h.compression != kBiRgb || h.width <= 0 || h.height <= 0 || !newWidth ||
        !newHeight) {
        error = kErrBadArgument;
        return FALSE;
    }
    // The sign checks above make these casts exact.
    const uint32_t bits = h.bitCount, width = static_cast<uint32_t>(h.width), height = static_cast<uint32_t>(h.height);
    ImageWorker worker;
    // The source's own size must be one the library could have made.
    uint32_t colours = 0;
    RGBQUAD palette[256] = {};
    if (bits <= 8 && bits >= 1) {
        // A zero clrUsed means a full table, 16 entries for 4 bits. The cap of 256 keeps the copy
        // below inside the palette array.
        colours = std::min<uint32_t>(h.clrUsed ? h.clrUsed : 1u << bits, 256);
        // The workers look up every index; indices beyond the table read as
        // black instead of past it.
        std::memcpy(palette, static_cast<const BYTE *>(dib) + kDibHeaderSize, 4 * static_cast<size_t>(colours));
    }
    // Both sizes must pass before anything is allocated or a stride is taken from them.
    if (!GetPXDIBSize(worker, width, height, bits, colours) ||
        !GetPXDIBSize(worker, newWidth, newHeight, bits, colours)) {
        error = worker.error;
        return FALSE;
    }
    const BYTE *pixels = DIBPixelStart(worker, dib);
    if (!pixels) {
        error = worker.error;
        return FALSE;
    }
    NewDib made;
    made.block = AllocateDIB(worker, newWidth, newHeight, bits, palette, colours);
    if (!made.block) {
        error = worker.error;
        return FALSE;
    }
    BYTE *target = DIBPixelStart(worker, made.block);
    if (!target) {
        error = worker.error;
        return FALSE;
    }
    // Strides include the padding to 4 bytes: 5 pixels at 24 bits are 15 bytes, stored as 16.
    const Geometry g{pixels,    width,     height, *DibRowStride(width, bits), target, newWidth, newHeight,
                     *DibRowStride(newWidth, bits), newWidth < width && newHeight < height};
    switch (bits) {
    case 1: error = Run1Bit(g, method); break;
    case 4: error = Run4Bit(g, method, palette, colours); break;
    case 8: error = Run8Bit(g, method, palette, colours); break;
    default: error = RunColour(g, method, bits / 8); break;
    }
    // The new block is freed here by its holder, and *result is still null from the start.
    if (error) return FALSE;
    *result = made.Release();
    return TRUE;
}
