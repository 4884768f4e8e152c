// Exported entries of the JPEG codec, its metadata lists and settings, and
// ICC profiles: each forwards to its frame.
#include "core/frame.h"
#include "libcodecs/jpeg/jpeg_metadata.h"
#include "libcodecs/jpeg/jpeg_reader.h"
#include "libcodecs/jpeg/jpeg_transform.h"
#include "libcodecs/jpeg/jpeg_writer.h"
#include "libcodecs/jpeg/marker_rewriter.h"
#include "libcodecs/metadata/icc_profile.h"
#include "pexilar30.h"

namespace {

// The three header queries share one body; the shorter ones pass scratch
// cells for the outputs they lack.
BOOL GetJpegDims(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 *bitsPerPixel, UINT32 *colourSpace,
                 UINT32 *codingFlags, ResolutionRecord *density) {
    return ApiFrameIO<BOOL>(FALSE, source, [&](CPXThreadState &, int &error, CPXIO &io) -> BOOL {
        if (!width || !height || !bitsPerPixel || !colourSpace || !codingFlags) {
            error = kErrBadArgument;
            return FALSE;
        }
        JpegReader reader;
        JpegHeaderInfo info;
        BOOL ok = reader.ReadHeader(io, info);
        error = reader.error;
        *width = info.width;
        *height = info.height;
        *bitsPerPixel = info.bitsPerPixel;
        *colourSpace = info.colourSpace;
        *codingFlags = info.codingFlags;
        if (density) *density = info.density;
        return ok;
    });
}

// A settings or list call: the thread's JPEG settings, last error 0 unless
// the body names one.
template <class T, class Body>
T JpegSettingsFrame(T failValue, Body &&body) {
    return ApiFrame<T>(failValue, [&](CPXThreadState &state, int &error) -> T { return body(state.jpeg, error); });
}

// A call from a source to a destination: both handles checked (5 null, 38
// not live), the body gets a CPXIO over each.
template <class Body>
BOOL SourceDestFrame(HPX3IO source, HPX3IO dest, Body &&body) {
    return ApiFrameIO<BOOL>(FALSE, source, [&](CPXThreadState &, int &error, CPXIO &in) -> BOOL {
        if (!dest) {
            error = kErrBadArgument;
            return FALSE;
        }
        CPXIO out(dest);
        if (!out.IsValid()) {
            error = kErrInvalidIO;
            return FALSE;
        }
        return body(error, in, out);
    });
}

}  // namespace

// ---- reading ----

void *PX_STDCALL _PX3ReadJPG(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 bitsPerPixel, UINT32 flags) {
    return ApiFrameIO<void *>(nullptr, source, [&](CPXThreadState &, int &error, CPXIO &io) -> void * {
        if (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) {
            error = kErrBadArgument;
            return nullptr;
        }
        JpegReader reader;
        void *image = reader.ReadImage(io, width, height, bitsPerPixel, flags);
        error = reader.error;
        return image;
    });
}

void *PX_STDCALL _PX3InitReadJPGLines(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 bitsPerPixel,
                                      UINT32 flags) {
    return ApiFrameIO<void *>(nullptr, source, [&](CPXThreadState &, int &error, CPXIO &io) -> void * {
        JpegReader reader;
        JpegReadContext *context = reader.Open(io, width, height, bitsPerPixel, flags, false);
        error = reader.error;
        return context;
    });
}

BOOL PX_STDCALL _PX3ReadNextJPGLine(void *handle, BYTE *row, UINT32 *rowIndex) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &, int &error) {
        JpegReader reader;
        BOOL ok = reader.ReadRow(static_cast<JpegReadContext *>(handle), row, rowIndex);
        error = reader.error;
        return ok;
    });
}

BOOL PX_STDCALL _PX3DestroyReadJPGLines(void *handle) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &, int &error) {
        JpegReader reader;
        BOOL ok = reader.Close(static_cast<JpegReadContext *>(handle));
        error = reader.error;
        return ok;
    });
}

BOOL PX_STDCALL _PX3GetJPGDimsEx2(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 *bitsPerPixel,
                                  UINT32 *colourSpace, UINT32 *codingFlags, ResolutionRecord *density) {
    return GetJpegDims(source, width, height, bitsPerPixel, colourSpace, codingFlags, density);
}

BOOL PX_STDCALL _PX3GetJPGDimsEx(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 *bitsPerPixel,
                                 UINT32 *colourSpace, ResolutionRecord *density) {
    UINT32 codingFlags = 0;
    return GetJpegDims(source, width, height, bitsPerPixel, colourSpace, &codingFlags, density);
}

BOOL PX_STDCALL _PX3GetJPGDims(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 *bitsPerPixel,
                               ResolutionRecord *density) {
    UINT32 colourSpace = 0, codingFlags = 0;
    return GetJpegDims(source, width, height, bitsPerPixel, &colourSpace, &codingFlags, density);
}

// ---- writing ----

UINT32 PX_STDCALL _PX3WriteJPG(HPX3IO dest, const BYTE *image, UINT32 width, UINT32 height, UINT32 quality,
                               UINT32 bitsPerPixel, const ResolutionRecord *density, UINT32 flags) {
    return ApiFrameIO<UINT32>(0, dest, [&](CPXThreadState &, int &error, CPXIO &io) -> UINT32 {
        JpegWriter writer(density);
        UINT32 size = writer.WriteImage(io, image, width, height, quality, bitsPerPixel, flags);
        error = writer.error;
        return size;
    });
}

void *PX_STDCALL _PX3InitWriteJPGLines(HPX3IO dest, UINT32 width, UINT32 height, UINT32 quality,
                                       UINT32 bitsPerPixel, const ResolutionRecord *density, UINT32 flags) {
    return ApiFrameIO<void *>(nullptr, dest, [&](CPXThreadState &, int &error, CPXIO &io) -> void * {
        JpegWriter writer(density);
        JpegWriteContext *context = writer.Open(io, width, height, quality, flags, bitsPerPixel);
        error = writer.error;
        return context;
    });
}

BOOL PX_STDCALL _PX3WriteNextJPGLine(void *handle, const BYTE *row) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &, int &error) {
        JpegWriter writer(nullptr);
        BOOL ok = writer.WriteRow(static_cast<JpegWriteContext *>(handle), row);
        error = writer.error;
        return ok;
    });
}

BOOL PX_STDCALL _PX3DestroyWriteJPGLines(void *handle) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &, int &error) {
        JpegWriter writer(nullptr);
        BOOL ok = writer.Close(static_cast<JpegWriteContext *>(handle));
        error = writer.error;
        return ok;
    });
}

// ---- comments and markers ----

UINT32 PX_STDCALL _PX3GetJPGInputTextCount(void) {
    return JpegSettingsFrame<UINT32>(0, [](JpegThreadSettings &s, int &) { return static_cast<UINT32>(s.inputText.Count()); });
}

char *PX_STDCALL _PX3GetJPGInputText(UINT32 index) {
    return JpegSettingsFrame<char *>(nullptr, [&](JpegThreadSettings &s, int &error) { return GetJpegInputText(s, index, error); });
}

BOOL PX_STDCALL _PX3ClearJPGInputText(void) {
    return JpegSettingsFrame<BOOL>(FALSE, [](JpegThreadSettings &s, int &) {
        s.inputText.Clear();
        return TRUE;
    });
}

UINT32 PX_STDCALL _PX3GetJPGInputMarkerCount(void) {
    return JpegSettingsFrame<UINT32>(0, [](JpegThreadSettings &s, int &) { return static_cast<UINT32>(s.inputMarkers.Count()); });
}

BOOL PX_STDCALL _PX3GetJPGInputMarkerInfo(UINT32 index, UINT32 *length, UINT32 *markerId) {
    return JpegSettingsFrame<BOOL>(FALSE, [&](JpegThreadSettings &s, int &error) {
        return GetJpegInputMarker(s, index, false, nullptr, length, markerId, error);
    });
}

BOOL PX_STDCALL _PX3GetJPGInputMarker(UINT32 index, HGLOBAL *data, UINT32 *length, UINT32 *markerId) {
    return JpegSettingsFrame<BOOL>(FALSE, [&](JpegThreadSettings &s, int &error) {
        return GetJpegInputMarker(s, index, true, data, length, markerId, error);
    });
}

BOOL PX_STDCALL _PX3ClearJPGInputMarkers(void) {
    return JpegSettingsFrame<BOOL>(FALSE, [](JpegThreadSettings &s, int &) {
        s.inputMarkers.Clear();
        return TRUE;
    });
}

BOOL PX_STDCALL _PX3AddJPGOutputText(const char *text) {
    return JpegSettingsFrame<BOOL>(FALSE, [&](JpegThreadSettings &s, int &error) { return AddJpegOutputText(s, text, error); });
}

BOOL PX_STDCALL _PX3ClearJPGOutputText(void) {
    return JpegSettingsFrame<BOOL>(FALSE, [](JpegThreadSettings &s, int &) {
        s.outputText.Clear();
        return TRUE;
    });
}

BOOL PX_STDCALL _PX3AddJPGOutputMarker(const BYTE *data, UINT32 length, UINT32 markerId) {
    return JpegSettingsFrame<BOOL>(FALSE, [&](JpegThreadSettings &s, int &error) {
        return AddJpegOutputMarker(s, data, length, markerId, error);
    });
}

BOOL PX_STDCALL _PX3ClearJPGOutputMarkers(void) {
    return JpegSettingsFrame<BOOL>(FALSE, [](JpegThreadSettings &s, int &) {
        s.outputMarkers.Clear();
        return TRUE;
    });
}

UINT32 PX_STDCALL _PX3CopyJPGInputMetadataToOutputMetadata(void) {
    return JpegSettingsFrame<UINT32>(0, [](JpegThreadSettings &s, int &) {
        CopyJpegInputToOutput(s);
        return 0u;
    });
}

// ---- settings ----

BOOL PX_STDCALL _PX3SetJPGDCT(INT32 method) {
    return JpegSettingsFrame<BOOL>(FALSE, [&](JpegThreadSettings &s, int &) {
        s.dctMethod = method;
        return TRUE;
    });
}

BOOL PX_STDCALL _PX3SetJPGSmoothingFactor(UINT32 factor) {
    return JpegSettingsFrame<BOOL>(FALSE, [&](JpegThreadSettings &s, int &) {
        SetJpegSmoothing(s, factor);
        return TRUE;
    });
}

BOOL PX_STDCALL _PX3SetJPGDownsampleFactors(const UINT32 *horizontal, const UINT32 *vertical) {
    return JpegSettingsFrame<BOOL>(FALSE, [&](JpegThreadSettings &s, int &) {
        SetJpegSampling(s, horizontal, vertical);
        return TRUE;
    });
}

BOOL PX_STDCALL _PX3SetJPGDCTScaleFactors(INT32 numerator, INT32 denominator) {
    return JpegSettingsFrame<BOOL>(FALSE, [&](JpegThreadSettings &s, int &) {
        s.scaleNum = numerator;
        s.scaleDenom = denominator;
        return TRUE;
    });
}

// ---- copying with new markers ----

BOOL PX_STDCALL _PX3CopyJPGWithNewMarkers(HPX3IO source, HPX3IO dest, UINT32 flags) {
    return SourceDestFrame(source, dest,
                           [&](int &error, CPXIO &in, CPXIO &out) { return CopyJpegWithNewMarkers(in, out, flags, error); });
}

// ---- lossless transformations ----

BOOL PX_STDCALL _PX3JPGTransform(HPX3IO source, HPX3IO dest, UINT32 flags) {
    return SourceDestFrame(source, dest, [&](int &error, CPXIO &in, CPXIO &out) -> BOOL {
        JpegReader reader;
        BOOL ok = reader.Transform(in, out, flags, false, 0, 0, 0, 0);
        error = reader.error;
        return ok;
    });
}

BOOL PX_STDCALL _PX3JPGTransformCrop(HPX3IO source, HPX3IO dest, const RECT *crop, UINT32 flags) {
    return SourceDestFrame(source, dest, [&](int &error, CPXIO &in, CPXIO &out) -> BOOL {
        if (!crop) {
            error = kErrBadArgument;
            return FALSE;
        }
        // Taken as unsigned: a negative left or top, or a right below left,
        // becomes a value no image holds and the crop is refused.
        const UINT32 left = static_cast<UINT32>(crop->left), top = static_cast<UINT32>(crop->top);
        JpegReader reader;
        BOOL ok = reader.Transform(in, out, (flags & ~UINT32{kJpegTransformCodeMask}) | kJpegCodeCropOnly, true,
                                   left, top, static_cast<UINT32>(crop->right) - left,
                                   static_cast<UINT32>(crop->bottom) - top);
        error = reader.error;
        return ok;
    });
}

BOOL PX_STDCALL _PX3CanDoLosslessTransform(HPX3IO source, UINT32 transform) {
    return ApiFrameIO<BOOL>(FALSE, source, [&](CPXThreadState &, int &error, CPXIO &io) -> BOOL {
        JpegReader reader;
        JpegMcuInfo info;
        BOOL ok = reader.GetMcuInfo(io, info);
        error = reader.error;
        if (!ok) return FALSE;
        return TransformNeedsTrimming(transform, info.width, info.height, info.mcuWidth, info.mcuHeight) ? FALSE
                                                                                                         : TRUE;
    });
}

BOOL PX_STDCALL _PX3GetJPGMCUSize(HPX3IO source, int *mcuWidth, int *mcuHeight) {
    return ApiFrameIO<BOOL>(FALSE, source, [&](CPXThreadState &, int &error, CPXIO &io) -> BOOL {
        if (!mcuWidth || !mcuHeight) {
            error = kErrBadArgument;
            return FALSE;
        }
        JpegReader reader;
        JpegMcuInfo info;
        BOOL ok = reader.GetMcuInfo(io, info);
        error = reader.error;
        *mcuWidth = static_cast<int>(info.mcuWidth);
        *mcuHeight = static_cast<int>(info.mcuHeight);
        return ok;
    });
}

// ---- ICC profiles ----

BOOL PX_STDCALL _PX3GetICCProfile(HPX3IO source, UINT32 pageIndex, HGLOBAL *profile, UINT32 *length, UINT32) {
    return ApiFrameIO<BOOL>(FALSE, source, [&](CPXThreadState &, int &error, CPXIO &io) -> BOOL {
        CPXICCProfileMain reader;
        BOOL ok = reader.Read(io, pageIndex, profile, length);
        error = reader.error;
        return ok;
    });
}

BOOL PX_STDCALL _PX3SetOutputICCProfile(const BYTE *data, UINT32 length, UINT32) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &, int &error) { return SetOutputIccProfile(data, length, error); });
}
