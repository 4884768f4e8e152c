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
    return RunFrame<JpegReader, BOOL>(FALSE, Io(source), [&](JpegReader &reader, CPXIO &io) -> BOOL {
        // All outputs but density are required, and they are checked before the source is read.
        // This is why the shorter queries must pass real cells and not null.
        if (!width || !height || !bitsPerPixel || !colourSpace || !codingFlags) {
            reader.error = kErrBadArgument;
            return FALSE;
        }
        JpegHeaderInfo info;
        // The result is kept instead of returned at once, because the outputs are written even
        // when the header could not be read. Callers must go by the return value, not by whether
        // the cells changed.
        BOOL ok = reader.ReadHeader(io, info);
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
    // The settings belong to the calling thread: what one thread sets or reads here is not seen by
    // calls made on another. The body gets just the JPEG part of the thread's state.
    return ApiFrame<T>(failValue, [&](CPXThreadState &state, int &error) -> T { return body(state.jpeg, error); });
}

// The destination of a call from a source to a destination: null gives 5,
// one that is not live 38; the body gets a CPXIO over it.
template <class Body>
BOOL ToDest(HPX3IO dest, int &error, Body &&body) {
    // Null is tested before the CPXIO is built so that it keeps its own error code, apart from
    // that of a handle that is no longer live.
    if (!dest) {
        error = kErrBadArgument;
        return FALSE;
    }
    // This object lives on the stack for the length of the body, so the body must not keep its
    // address after it returns.
    CPXIO out(dest);
    if (!out.IsValid()) {
        error = kErrInvalidIO;
        return FALSE;
    }
    return body(out);
}

}  // namespace

// ---- reading ----

void *PX_STDCALL _PX3ReadJPG(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 bitsPerPixel, UINT32 flags) {
    return RunFrame<JpegReader, void *>(nullptr, Io(source), [&](JpegReader &reader, CPXIO &io) -> void * {
        // The depth is refused before anything is read: 16, for example, ends here with a bad
        // argument. The width and height pointers are passed on unchecked.
        if (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) {
            reader.error = kErrBadArgument;
            return nullptr;
        }
        return reader.ReadImage(io, width, height, bitsPerPixel, flags);
    });
}

// Starts a read by rows: the returned handle goes to _PX3ReadNextJPGLine for each row and at the
// end to _PX3DestroyReadJPGLines. Unlike _PX3ReadJPG, this entry does not test the depth itself
// but leaves it to Open.
void *PX_STDCALL _PX3InitReadJPGLines(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 bitsPerPixel,
                                      UINT32 flags) {
    return RunFrame<JpegReader, void *>(nullptr, Io(source), [&](JpegReader &reader, CPXIO &io) {
        return reader.Open(io, width, height, bitsPerPixel, flags, false);
    });
}

BOOL PX_STDCALL _PX3ReadNextJPGLine(void *handle, BYTE *row, UINT32 *rowIndex) {
    // The handle is looked up as a JpegReadContext before the body runs. That context is what
    // carries the read from one call to the next.
    return RunFrame<JpegReader, BOOL>(
        FALSE, Lines<JpegReadContext>(handle),
        [&](JpegReader &reader, JpegReadContext *lines) { return reader.ReadRow(lines, row, rowIndex); });
}

// Ends the session begun by _PX3InitReadJPGLines; the handle must not be used for rows afterwards.
BOOL PX_STDCALL _PX3DestroyReadJPGLines(void *handle) {
    return RunFrame<JpegReader, BOOL>(FALSE, Lines<JpegReadContext>(handle),
                                      [&](JpegReader &reader, JpegReadContext *lines) { return reader.Close(lines); });
}

BOOL PX_STDCALL _PX3GetJPGDimsEx2(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 *bitsPerPixel,
                                  UINT32 *colourSpace, UINT32 *codingFlags, ResolutionRecord *density) {
    return GetJpegDims(source, width, height, bitsPerPixel, colourSpace, codingFlags, density);
}

BOOL PX_STDCALL _PX3GetJPGDimsEx(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 *bitsPerPixel,
                                 UINT32 *colourSpace, ResolutionRecord *density) {
    // Receives the coding flags this older signature cannot report.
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
    return RunFrame<JpegWriter, UINT32>(0, Io(dest), [&](JpegWriter &writer, CPXIO &io) {
        // The density has to be in the writer before WriteImage starts, since it belongs to the
        // header, which precedes the image data in a JPEG stream.
        writer.SetDensity(density);
        return writer.WriteImage(io, image, width, height, quality, bitsPerPixel, flags);
    });
}

void *PX_STDCALL _PX3InitWriteJPGLines(HPX3IO dest, UINT32 width, UINT32 height, UINT32 quality,
                                       UINT32 bitsPerPixel, const ResolutionRecord *density, UINT32 flags) {
    return RunFrame<JpegWriter, void *>(nullptr, Io(dest), [&](JpegWriter &writer, CPXIO &io) {
        writer.SetDensity(density);
        // Open takes flags before bitsPerPixel, while WriteImage takes them the other way round.
        // Both are UINT32, so swapping them would compile and pass a depth such as 24 as flags.
        return writer.Open(io, width, height, quality, flags, bitsPerPixel);
    });
}

BOOL PX_STDCALL _PX3WriteNextJPGLine(void *handle, const BYTE *row) {
    return RunFrame<JpegWriter, BOOL>(
        FALSE, Lines<JpegWriteContext>(handle),
        [&](JpegWriter &writer, JpegWriteContext *lines) { return writer.WriteRow(lines, row); });
}

// The result of Close is returned, so a failure while finishing the file still reaches the caller
// even if each row was written without error.
BOOL PX_STDCALL _PX3DestroyWriteJPGLines(void *handle) {
    return RunFrame<JpegWriter, BOOL>(FALSE, Lines<JpegWriteContext>(handle),
                                      [&](JpegWriter &writer, JpegWriteContext *lines) { return writer.Close(lines); });
}

// ---- comments and markers ----

UINT32 PX_STDCALL _PX3GetJPGInputTextCount(void) {
    // Counts the list of the calling thread, so it must be asked on the same thread that read the
    // image.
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
        // The false and the null data ask the shared lookup for length and marker id alone;
        // _PX3GetJPGInputMarker makes the same call with true to get the bytes as well.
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

// Adds to the thread's output list, which is separate from the input list filled by reading;
// _PX3ClearJPGOutputText empties it.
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
        // Success returns 0, which is also the fail value given to the frame. The return value
        // therefore says nothing, and the last error has to be asked.
        return 0u;
    });
}

// ---- settings ----

BOOL PX_STDCALL _PX3SetJPGDCT(INT32 method) {
    return JpegSettingsFrame<BOOL>(FALSE, [&](JpegThreadSettings &s, int &) {
        // Stored as given, with no range check: TRUE means the value was recorded, not that a
        // codec can use it.
        s.dctMethod = method;
        return TRUE;
    });
}

BOOL PX_STDCALL _PX3SetJPGSmoothingFactor(UINT32 factor) {
    return JpegSettingsFrame<BOOL>(FALSE, [&](JpegThreadSettings &s, int &) {
        // Goes through a helper instead of storing the field directly, so the handling of unusual
        // factors is in one place. The entry reports TRUE whatever the helper made of the value.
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
        // Numerator and denominator are stored together as one ratio, such as 1 and 2 for half,
        // and neither is checked here.
        s.scaleNum = numerator;
        s.scaleDenom = denominator;
        return TRUE;
    });
}

// ---- copying with new markers ----

BOOL PX_STDCALL _PX3CopyJPGWithNewMarkers(HPX3IO source, HPX3IO dest, UINT32 flags) {
    return ApiFrameIO<BOOL>(FALSE, source, [&](CPXThreadState &state, int &error, CPXIO &in) -> BOOL {
        // The destination is looked at inside the source's frame, so both handles are valid by the
        // time the copy starts. The whole thread state is passed, not just its JPEG settings.
        return ToDest(dest, error, [&](CPXIO &out) { return CopyJpegWithNewMarkers(state, in, out, flags, error); });
    });
}

// ---- lossless transformations ----

BOOL PX_STDCALL _PX3JPGTransform(HPX3IO source, HPX3IO dest, UINT32 flags) {
    return RunFrame<JpegReader, BOOL>(FALSE, Io(source), [&](JpegReader &reader, CPXIO &in) {
        // ToDest writes its errors straight into reader.error, where this frame picks them up. The
        // false and the four zeros say that there is no crop rectangle.
        return ToDest(dest, reader.error,
                      [&](CPXIO &out) { return reader.Transform(in, out, flags, false, 0, 0, 0, 0); });
    });
}

BOOL PX_STDCALL _PX3JPGTransformCrop(HPX3IO source, HPX3IO dest, const RECT *crop, UINT32 flags) {
    return RunFrame<JpegReader, BOOL>(FALSE, Io(source), [&](JpegReader &reader, CPXIO &in) {
        return ToDest(dest, reader.error, [&](CPXIO &out) -> BOOL {
            if (!crop) {
                reader.error = kErrBadArgument;
                return FALSE;
            }
            // Taken as unsigned: a negative left or top, or a right below
            // left, becomes a value no image holds and the crop is refused.
            const UINT32 left = static_cast<UINT32>(crop->left), top = static_cast<UINT32>(crop->top);
            // The transform code in flags is cleared and replaced by crop-only, so a turn or flip
            // asked for here is dropped while the other flag bits survive. Right and bottom are
            // exclusive: a RECT of 16, 8, 48, 40 becomes left 16, top 8, width 32, height 32.
            return reader.Transform(in, out, (flags & ~UINT32{kJpegTransformCodeMask}) | kJpegCodeCropOnly, true,
                                    left, top, static_cast<UINT32>(crop->right) - left,
                                    static_cast<UINT32>(crop->bottom) - top);
        });
    });
}

BOOL PX_STDCALL _PX3CanDoLosslessTransform(HPX3IO source, UINT32 transform) {
    return RunFrame<JpegReader, BOOL>(FALSE, Io(source), [&](JpegReader &reader, CPXIO &io) -> BOOL {
        JpegMcuInfo info;
        // FALSE has two meanings in this entry: here the header could not be read, below the
        // transform would lose an edge. The last error separates them.
        if (!reader.GetMcuInfo(io, info)) return FALSE;
        // The answer is the reverse of the helper's. Lossless moves work on whole MCUs: with MCUs
        // 16 pixels wide, a width of 1000 is 62 of them and 8 pixels over, and such a partial edge
        // cannot be moved to the opposite side without trimming. A width of 1008 is exactly 63.
        return TransformNeedsTrimming(transform, info.width, info.height, info.mcuWidth, info.mcuHeight) ? FALSE
                                                                                                         : TRUE;
    });
}

BOOL PX_STDCALL _PX3GetJPGMCUSize(HPX3IO source, int *mcuWidth, int *mcuHeight) {
    return RunFrame<JpegReader, BOOL>(FALSE, Io(source), [&](JpegReader &reader, CPXIO &io) -> BOOL {
        if (!mcuWidth || !mcuHeight) {
            reader.error = kErrBadArgument;
            return FALSE;
        }
        JpegMcuInfo info;
        // As with the header queries, both outputs are overwritten even on failure, so the return
        // value must be tested first.
        BOOL ok = reader.GetMcuInfo(io, info);
        *mcuWidth = static_cast<int>(info.mcuWidth);
        *mcuHeight = static_cast<int>(info.mcuHeight);
        return ok;
    });
}

// ---- ICC profiles ----

BOOL PX_STDCALL _PX3GetICCProfile(HPX3IO source, UINT32 pageIndex, HGLOBAL *profile, UINT32 *length, UINT32) {
    // The output pointers are not tested here but passed to Read as they are. The last argument of
    // the entry is unused.
    return RunFrame<CPXICCProfileMain, BOOL>(FALSE, Io(source), [&](CPXICCProfileMain &reader, CPXIO &io) {
        return reader.Read(io, pageIndex, profile, length);
    });
}

// The profile is handed over with the calling thread's state, so it has to be set on the thread
// that will do the writing.
BOOL PX_STDCALL _PX3SetOutputICCProfile(const BYTE *data, UINT32 length, UINT32) {
    return ApiFrame<BOOL>(
        FALSE, [&](CPXThreadState &state, int &error) { return SetOutputIccProfile(state, data, length, error); });
}
