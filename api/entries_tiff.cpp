// Exported entries of the TIFF family: each forwards to its frame and codec.
#include "core/frame.h"
#include "libcodecs/tiff/tiff_codec.h"
#include "libcodecs/tiff/tiff_settings.h"
#include "pexilar30.h"

#include <vector>

namespace {

// Reads, writes and configures TIFF images by passing C-style arguments to a TiffCodec, or to a
// per-thread TiffThreadSettings. Page packs one image's arguments into a TiffPageSpec for the
// writers; it turns a zero or negative size into 0, so -5 does not become a huge UINT32. It copies
// pointers, not pixels, so the image and palette must outlive the spec's use. Line writing needs a
// fixed order: open a handle, write rows with it, then destroy it. The settings entries take no
// file handle and act through TiffSetting.
TiffPageSpec Page(const BYTE *image, INT32 width, INT32 height, INT32 bits, const RGBQUAD *palette,
                  INT32 compression) {
    TiffPageSpec p;
    p.image = image;
    p.width = width > 0 ? static_cast<UINT32>(width) : 0;
    p.height = height > 0 ? static_cast<UINT32>(height) : 0;
    p.bitsPerPixel = bits;
    p.palette = palette;
    p.compression = compression;
    return p;
}

}  // namespace

// ---- reading ----

void *PX_STDCALL _PX3ReadTIFF(HPX3IO source, UINT32 *width, UINT32 *height, INT32 bitDepth, RGBQUAD *palette,
                              INT32 page, INT32 flags) {
    // The return type is spelled out because one branch returns nullptr and the other the codec's
    // pointer; the compiler could not deduce a single type from both.
    return RunFrame<TiffCodec, void *>(nullptr, Io(source), [&](TiffCodec &codec, CPXIO &io) -> void * {
        const bool dib = (flags & kTiffReadDib) != 0;
        // The depth matters only when the kTiffReadDib bit is clear. With flags 0 a bitDepth of 16
        // ends in kErrBadArgument, while with that bit set the same 16 goes on to ReadPage.
        if (!width || !height || (!dib && bitDepth != 1 && bitDepth != 8 && bitDepth != 24 && bitDepth != 32)) {
            codec.error = kErrBadArgument;
            return nullptr;
        }
        return codec.ReadPage(io, width, height, page, bitDepth, palette, static_cast<UINT32>(flags));
    });
}

BOOL PX_STDCALL _PX3GetTIFFDims(HPX3IO source, INT32 page, UINT32 *width, UINT32 *height, UINT32 *bitsPerPixel,
                                ResolutionRecord *resolution) {
    return RunFrame<TiffCodec, BOOL>(FALSE, Io(source), [&](TiffCodec &codec, CPXIO &io) -> BOOL {
        // resolution is left out of this test and goes to GetDims as given, so a null one is not
        // refused here.
        if (!width || !height || !bitsPerPixel) {
            codec.error = kErrBadArgument;
            return FALSE;
        }
        return codec.GetDims(io, page, width, height, bitsPerPixel, resolution);
    });
}

BOOL PX_STDCALL _PX3IsOneBitTIFF(HPX3IO source, INT32 page) {
    return RunFrame<TiffCodec, BOOL>(FALSE, Io(source), [&](TiffCodec &codec, CPXIO &io) { return codec.IsOneBit(io, page); });
}

UINT32 PX_STDCALL _PX3GetTIFFPageCount(HPX3IO source) {
    return RunFrame<TiffCodec, UINT32>(0, Io(source), [&](TiffCodec &codec, CPXIO &io) { return codec.PageCount(io); });
}

BOOL PX_STDCALL _PX3GetTIFFTag(HPX3IO source, INT32 page, INT32 tag, VARIANT *value) {
    return RunFrame<TiffCodec, BOOL>(FALSE, Io(source), [&](TiffCodec &codec, CPXIO &io) -> BOOL {
        // Only the pointer is checked. The VARIANT is not cleared here, unlike the outputs of the
        // binary tag readers.
        if (!value) {
            codec.error = kErrBadArgument;
            return FALSE;
        }
        return codec.GetTag(io, page, tag, value);
    });
}

BOOL PX_STDCALL _PX3GetTIFFBinaryTag(HPX3IO source, INT32 page, INT32 tag, HGLOBAL *data, UINT32 *length,
                                     UINT32) {
    // Both outputs are reset before the frame runs, so a call refused later still leaves null and
    // 0 rather than old values. Each pointer is tested by itself: with data null and length valid,
    // length still becomes 0 before the call is refused.
    if (data) *data = nullptr;
    if (length) *length = 0;
    return RunFrame<TiffCodec, BOOL>(FALSE, Io(source), [&](TiffCodec &codec, CPXIO &io) -> BOOL {
        if (!data || !length) {
            codec.error = kErrBadArgument;
            return FALSE;
        }
        return codec.GetBinaryTag(io, page, static_cast<UINT32>(tag), data, length);
    });
}

BOOL PX_STDCALL _PX3GetTIFFAnnotationsTag(HPX3IO source, INT32 page, HGLOBAL *data, UINT32 *length, UINT32) {
    if (data) *data = nullptr;
    if (length) *length = 0;
    // A null source is refused by the source check (38), not as an argument.
    return RunFrame<TiffCodec, BOOL>(FALSE, [&](TiffCodec &codec) -> BOOL {
        // The CPXIO is built inside the lambda instead of through Io(source), which lets this
        // entry choose the order of its checks and the error it reports.
        CPXIO io(source);
        // This test comes before the output pointers, so a call with both a null source and a null
        // data reports kErrInvalidIO, not kErrBadArgument. A null source also short-circuits, so
        // IsValid is not asked about it.
        if (!source || !io.IsValid()) {
            codec.error = kErrInvalidIO;
            return FALSE;
        }
        if (!data || !length) {
            codec.error = kErrBadArgument;
            return FALSE;
        }
        return codec.GetBinaryTag(io, page, TIFFTAG_TIFFANNOTATIONDATA, data, length);
    });
}

// ---- writing ----

UINT32 PX_STDCALL _PX3WriteTIFF(HPX3IO destination, const BYTE *image, INT32 width, INT32 height,
                                INT32 bitsPerPixel, const RGBQUAD *palette, INT32 compression,
                                const ResolutionRecord *resolution, INT32 flags) {
    return RunFrame<TiffCodec, UINT32>(0, Io(destination), [&](TiffCodec &codec, CPXIO &io) -> UINT32 {
        // The record is copied into the codec; a null pointer leaves the codec's own resolution as
        // it was.
        if (resolution) codec.resolution = *resolution;
        // Sizes are refused here because Page would quietly turn a negative one into 0 and hide
        // the caller's mistake from the codec.
        if (width <= 0 || height <= 0) {
            codec.error = kErrBadArgument;
            return 0;
        }
        return codec.WriteSingle(io, Page(image, width, height, bitsPerPixel, palette, compression),
                                 static_cast<UINT32>(flags));
    });
}

UINT32 PX_STDCALL _PX3WriteMultiTIFF(HPX3IO destination, const BYTE *const *images, const INT32 *widths,
                                     const INT32 *heights, const INT32 *bitsPerPixel, const RGBQUAD *const *palettes,
                                     const INT32 *compressions, const ResolutionRecord *const *resolutions,
                                     INT32 count, INT32 flags) {
    return RunFrame<TiffCodec, UINT32>(0, Io(destination), [&](TiffCodec &codec, CPXIO &io) -> UINT32 {
        // palettes and resolutions are missing from this test because they are optional. The other
        // arrays are indexed for each page and need at least count entries.
        if (!images || !widths || !heights || !bitsPerPixel || !compressions || count <= 0) {
            codec.error = kErrBadArgument;
            return 0;
        }
        std::vector<TiffPageSpec> pages;
        // A null palettes array gives each page a null palette. Sizes are not refused page by
        // page: a width of -1 reaches the codec as 0.
        for (INT32 i = 0; i < count; ++i)
            pages.push_back(Page(images[i], widths[i], heights[i], bitsPerPixel[i], palettes ? palettes[i] : nullptr,
                                 compressions[i]));
        // The vector lives in the lambda, so pages.data() is good only until WriteMulti returns.
        // resolutions stays a separate array and is not merged into the specs.
        return codec.WriteMulti(io, pages.data(), resolutions, count, static_cast<UINT32>(flags));
    });
}

// user is passed on untouched. UINT_PTR is wide enough for a pointer, so a caller can hand over
// its own context through it.
UINT32 PX_STDCALL _PX3WriteTiffMultiViaCB(HPX3IO destination, PX3TiffPageCallback callback, UINT_PTR user,
                                          INT32 flags) {
    return RunFrame<TiffCodec, UINT32>(0, Io(destination), [&](TiffCodec &codec, CPXIO &io) {
        return codec.WriteViaCallback(io, callback, user, static_cast<UINT32>(flags));
    });
}

void *PX_STDCALL _PX3InitWriteTIFFLines(HPX3IO destination, INT32 width, INT32 height, INT32 bitsPerPixel,
                                        const RGBQUAD *palette, INT32 compression, const ResolutionRecord *resolution,
                                        INT32 flags) {
    return RunFrame<TiffCodec, void *>(nullptr, Io(destination), [&](TiffCodec &codec, CPXIO &io) -> void * {
        if (resolution) codec.resolution = *resolution;
        if (width <= 0 || height <= 0) {
            codec.error = kErrBadArgument;
            return nullptr;
        }
        // The spec has no image because the pixels come later, one row per _PX3WriteNextTIFFLine
        // call. The returned pointer is the handle those calls and _PX3DestroyWriteTIFFLines
        // expect.
        return codec.OpenWriteLines(io, Page(nullptr, width, height, bitsPerPixel, palette, compression),
                                    static_cast<UINT32>(flags));
    });
}

// Neither a row number nor a length is passed, so the position and row size must come from the
// writer behind the handle.
BOOL PX_STDCALL _PX3WriteNextTIFFLine(void *handle, const BYTE *row) {
    return RunFrame<TiffCodec, BOOL>(FALSE, Lines<TiffLineWriter>(handle), [&](TiffCodec &codec, TiffLineWriter *lines) {
        return codec.WriteLine(lines, row);
    });
}

// This must be the last call for a handle. Check its result too, since it is that of
// CloseWriteLines.
BOOL PX_STDCALL _PX3DestroyWriteTIFFLines(void *handle) {
    return RunFrame<TiffCodec, BOOL>(FALSE, Lines<TiffLineWriter>(handle),
                                     [&](TiffCodec &codec, TiffLineWriter *lines) { return codec.CloseWriteLines(lines); });
}

// ---- settings ----

BOOL PX_STDCALL _PX3SetTIFFOutputStripSize(INT32 rowsPerStrip) {
    // The value is stored without a range check. This setter writes kErrNone itself, while the
    // orientation setter leaves error as it received it.
    return TiffSetting([&](TiffThreadSettings &s, int &error) {
        s.rowsPerStrip = rowsPerStrip;
        error = kErrNone;
        return TRUE;
    });
}

BOOL PX_STDCALL _PX3SetTIFFJPGQuality(INT32 quality) {
    return TiffSetting([&](TiffThreadSettings &s, int &error) {
        s.jpegQuality = quality;
        error = kErrNone;
        return TRUE;
    });
}

BOOL PX_STDCALL _PX3SetTIFFOrientation(INT32 orientation) {
    return TiffSetting([&](TiffThreadSettings &s, int &) {
        s.orientation = orientation;
        return TRUE;
    });
}

BOOL PX_STDCALL _PX3SetTIFFReadUnknown4thChannelAsAlpha(BOOL enable) {
    return TiffSetting([&](TiffThreadSettings &s, int &) {
        // Folds the BOOL to exactly 1 or 0, so a caller's -1 for true is stored as 1.
        s.fourthChannelAlpha = enable ? 1 : 0;
        return TRUE;
    });
}

BOOL PX_STDCALL _PX3SetTIFFBinaryTag(INT32 tag, const void *data, UINT32 length, UINT32) {
    return TiffSetting([&](TiffThreadSettings &s, int &error) { return SetTiffBlock(s, tag, data, length, error); });
}

BOOL PX_STDCALL _PX3SetTIFFAnnotationsTag(const void *data, UINT32 length, UINT32) {
    return TiffSetting([&](TiffThreadSettings &s, int &error) {
        // Same path as _PX3SetTIFFBinaryTag with the tag fixed, so both reach the settings through
        // SetTiffBlock.
        return SetTiffBlock(s, TIFFTAG_TIFFANNOTATIONDATA, data, length, error);
    });
}

BOOL PX_STDCALL _PX3SetTIFFOutputIPTCDataBlock(const void *data, UINT32 length) {
    return TiffSetting([&](TiffThreadSettings &s, int &error) {
        // The block is filed under the Photoshop tag, not libtiff's separate IPTC tag, so code
        // looking for it must use TIFFTAG_PHOTOSHOP.
        return SetTiffBlock(s, TIFFTAG_PHOTOSHOP, data, length, error);
    });
}

BOOL PX_STDCALL _PX3AddTIFFOutputTag(INT32 tag, INT32 count, INT32 type, const VARIANT *values) {
    return TiffSetting([&](TiffThreadSettings &s, int &error) { return AddTiffOutputTag(s, tag, count, type, values, error); });
}

BOOL PX_STDCALL _PX3ClearTIFFOutputTags(void) {
    return TiffSetting([&](TiffThreadSettings &s, int &) {
        // Empties outputTags alone. Strip size, JPEG quality, orientation and the fourth channel
        // choice keep their values.
        s.outputTags.clear();
        return TRUE;
    });
}
