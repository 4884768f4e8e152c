// Exported entries of filtered resampling, decimation and DIB resizing.
#include "core/frame.h"
#include "imaging/resize/filter_resample.h"
#include "pexilar30.h"

namespace {

BOOL RunResampler(const ResampleRequest &request) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &, int &error) -> BOOL {
        FilterResampler resampler;
        const BOOL ok = resampler.Resample(request);
        error = resampler.error;
        return ok;
    });
}

}  // namespace

BOOL PX_STDCALL _PX3ResizeFilterImage(const BYTE *source, UINT32 width, UINT32 height, INT32 sourceStride,
                                      BYTE *target, UINT32 newWidth, UINT32 newHeight, INT32 targetStride,
                                      UINT32 bytesPerPixel, UINT32 filter) {
    return RunResampler({source, width, height, target, newWidth, newHeight,
                         bytesPerPixel > 0x7FFFFFFF ? 0 : static_cast<INT32>(bytesPerPixel), filter, sourceStride,
                         targetStride, nullptr, 0, FilterResampler::kChannels});
}

BOOL PX_STDCALL _PX3ResizeFilterImageOneTo8Gray(const BYTE *source, UINT32 width, UINT32 height,
                                                INT32 sourceStride, BYTE *target, UINT32 newWidth, UINT32 newHeight,
                                                INT32 targetStride, UINT32 filter, UINT32 flags) {
    return RunResampler({source, width, height, target, newWidth, newHeight, 1, filter, sourceStride, targetStride,
                         nullptr, flags, FilterResampler::kOneBitToGrey});
}

BOOL PX_STDCALL _PX3ResizeFilterImage8To24(const BYTE *source, UINT32 width, UINT32 height, INT32 sourceStride,
                                           BYTE *target, UINT32 newWidth, UINT32 newHeight, INT32 targetStride,
                                           UINT32 filter, UINT32 flags, const RGBQUAD *palette) {
    return RunResampler({source, width, height, target, newWidth, newHeight, 3, filter, sourceStride, targetStride,
                         palette, flags, FilterResampler::kPaletteToRgb});
}
