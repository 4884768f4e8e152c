// Exported entries of filtered resampling, decimation and DIB resizing.
#include "core/frame.h"
#include "imaging/resize/decimate.h"
#include "imaging/resize/dib_resize.h"
#include "imaging/resize/filter_resample.h"
#include "pexilar30.h"

namespace {

// Shared by the three filter entries below, which differ only in the request they build. The
// request is filled by position, so the order of its fields matters: the filter comes before the
// two strides, although the entries take the strides earlier. Swapping two integer fields would
// still compile.
BOOL RunResampler(const ResampleRequest &request) {
    return RunFrame<FilterResampler>(FALSE, [&](FilterResampler &resampler) { return resampler.Resample(request); });
}

}  // namespace

BOOL PX_STDCALL _PX3ResizeFilterImage(const BYTE *source, UINT32 width, UINT32 height, INT32 sourceStride,
                                      BYTE *target, UINT32 newWidth, UINT32 newHeight, INT32 targetStride,
                                      UINT32 bytesPerPixel, UINT32 filter) {
    // The request holds a signed pixel size. A value above 0x7FFFFFFF would turn negative in the
    // cast, 0xFFFFFFFF becoming -1, so it is replaced by 0, while 3 stays 3. This entry has no
    // palette or flags, hence nullptr and 0.
    return RunResampler({source, width, height, target, newWidth, newHeight,
                         bytesPerPixel > 0x7FFFFFFF ? 0 : static_cast<INT32>(bytesPerPixel), filter, sourceStride,
                         targetStride, nullptr, 0, FilterResampler::kChannels});
}

BOOL PX_STDCALL _PX3ResizeFilterImageOneTo8Gray(const BYTE *source, UINT32 width, UINT32 height,
                                                INT32 sourceStride, BYTE *target, UINT32 newWidth, UINT32 newHeight,
                                                INT32 targetStride, UINT32 filter, UINT32 flags) {
    // The pixel size is fixed at 1, the bytes of one grey target pixel, since a 1-bit source has
    // no whole bytes per pixel. The mode kOneBitToGrey tells the resampler how to read the source.
    return RunResampler({source, width, height, target, newWidth, newHeight, 1, filter, sourceStride, targetStride,
                         nullptr, flags, FilterResampler::kOneBitToGrey});
}

BOOL PX_STDCALL _PX3ResizeFilterImage8To24(const BYTE *source, UINT32 width, UINT32 height, INT32 sourceStride,
                                           BYTE *target, UINT32 newWidth, UINT32 newHeight, INT32 targetStride,
                                           UINT32 filter, UINT32 flags, const RGBQUAD *palette) {
    // The 3 is the size of a 24-bit target pixel; the source has one index byte per pixel. The
    // palette is passed without an entry count, so the resampler can't tell how many entries are
    // valid.
    return RunResampler({source, width, height, target, newWidth, newHeight, 3, filter, sourceStride, targetStride,
                         palette, flags, FilterResampler::kPaletteToRgb});
}

BOOL PX_STDCALL _PX3DecimateImage(const BYTE *source, UINT32 width, UINT32 height, INT32 sourceStride, BYTE *target,
                                  UINT32 newWidth, UINT32 newHeight, INT32 targetStride, UINT32 bytesPerPixel,
                                  UINT32 flags) {
    return RunFrame<DecimateWorker>(FALSE, [&](DecimateWorker &w) {
        // Bit 0 of flags alone picks the method: 1 and 3 take the area version, 0 and 2 the plain
        // one. The other bits are neither checked nor passed on.
        return (flags & 1) ? w.DecimateImageArea(source, width, height, sourceStride, target, newWidth, newHeight,
                                                 targetStride, bytesPerPixel)
                           : w.DecimateImage(source, width, height, sourceStride, target, newWidth, newHeight,
                                             targetStride, bytesPerPixel);
    });
}

BOOL PX_STDCALL _PX3DecimateImage16(const WORD *source, UINT32 width, UINT32 height, INT32 sourceStride,
                                    WORD *target, UINT32 newWidth, UINT32 newHeight, INT32 targetStride,
                                    UINT32 channels, UINT32 flags) {
    return RunFrame<DecimateWorker>(FALSE, [&](DecimateWorker &w) {
        // Same choice by bit 0 as in _PX3DecimateImage, but the last argument counts channels and
        // not bytes, as each sample is a WORD. An RGB pixel is therefore given as 3 here, not 6.
        return (flags & 1) ? w.DecimateImageArea16(source, width, height, sourceStride, target, newWidth, newHeight,
                                                   targetStride, channels)
                           : w.DecimateImage16(source, width, height, sourceStride, target, newWidth, newHeight,
                                               targetStride, channels);
    });
}

// The target stays 8-bit, so the worker gets the palette together with its number of entries. The
// trailing parameter is unnamed and ignored.
BOOL PX_STDCALL _PX3Decimate8Bit(const BYTE *source, UINT32 width, UINT32 height, INT32 sourceStride, BYTE *target,
                                 UINT32 newWidth, UINT32 newHeight, INT32 targetStride, const RGBQUAD *palette,
                                 UINT32 paletteColors, UINT32) {
    return RunFrame<DecimateWorker>(FALSE, [&](DecimateWorker &w) {
        return w.Decimate8Bit(source, width, height, sourceStride, target, newWidth, newHeight, targetStride, palette,
                              paletteColors);
    });
}

// The unnamed UINT32 after the palette sits where _PX3Decimate8Bit takes its entry count, but it
// is ignored here. Only the flags after it reach the worker.
BOOL PX_STDCALL _PX3Decimate8BitTo24(const BYTE *source, UINT32 width, UINT32 height, INT32 sourceStride,
                                     BYTE *target, UINT32 newWidth, UINT32 newHeight, INT32 targetStride,
                                     const RGBQUAD *palette, UINT32, UINT32 flags) {
    return RunFrame<DecimateWorker>(FALSE, [&](DecimateWorker &w) {
        return w.Decimate8BitTo24(source, width, height, sourceStride, target, newWidth, newHeight, targetStride,
                                  palette, flags);
    });
}

// The target is 1-bit as well, so threshold goes to the worker along with the sizes. The last
// parameter has no effect.
BOOL PX_STDCALL _PX3Decimate1BitImage(const BYTE *source, UINT32 width, UINT32 height, INT32 sourceStride,
                                      BYTE *target, UINT32 newWidth, UINT32 newHeight, INT32 targetStride,
                                      UINT32 threshold, UINT32) {
    return RunFrame<DecimateWorker>(FALSE, [&](DecimateWorker &w) {
        return w.Decimate1BitImage(source, width, height, sourceStride, target, newWidth, newHeight, targetStride,
                                   threshold);
    });
}

// Takes flags in the place where _PX3Decimate1BitImage has its threshold. Both are UINT32, so a
// call to the wrong one of the two isn't caught by its types alone.
BOOL PX_STDCALL _PX3Decimate1BitTo8Gray(const BYTE *source, UINT32 width, UINT32 height, INT32 sourceStride,
                                        BYTE *target, UINT32 newWidth, UINT32 newHeight, INT32 targetStride,
                                        UINT32 flags) {
    return RunFrame<DecimateWorker>(FALSE, [&](DecimateWorker &w) {
        return w.Decimate1BitTo8Gray(source, width, height, sourceStride, target, newWidth, newHeight, targetStride,
                                     flags);
    });
}

BOOL PX_STDCALL _PX3ResizeDIB(const BITMAPINFOHEADER *dib, UINT32 newWidth, UINT32 newHeight, HGLOBAL *newDib,
                              INT32 method, UINT32) {
    // ApiFrame is used because ResizePackedDIB is a free function that needs no worker: it reports
    // through the error reference, and the thread state is left unnamed because nothing here uses
    // it.
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &, int &error) {
        return ResizePackedDIB(error, dib, newWidth, newHeight, newDib, method);
    });
}
