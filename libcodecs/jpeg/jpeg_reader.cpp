/*
 * Decodes JPEG data row by row or as a whole image, and reads header facts without decoding
 * pixels. Open starts libjpeg, captures the markers, settles the output layout and publishes a
 * context as the handle; ReadRow then delivers one row per call and Close finishes and frees the
 * context. ReadImage runs that same sequence into one buffer, optionally laid out as a DIB.
 * ReadHeader works on a local decompressor and leaves no handle. Both entry paths clear the
 * thread's input lists first, so the lists describe the latest file opened.
 */
#include "libcodecs/jpeg/jpeg_reader.h"

#include "core/checked_size.h"
#include "core/debug.h"
#include "core/errors.h"
#include "core/output_buffer.h"
#include "core/progress.h"
#include "core/thread_state.h"
#include "gdi/dib.h"
#include "imaging/colour/row_convert.h"
#include "libcodecs/metadata/resolution.h"

#include <cstring>
#include <new>
#include <string>

namespace {

constexpr unsigned kMarkerPrefixBytes = 4;
constexpr UINT32 kGreyPaletteBytes = 256 * 4;

// The common start of every decode: error manager, decompressor, source,
// markers to keep, header.
void StartDecompressor(jpeg_decompress_struct &cinfo, JpegErrorManager &err, CPXIO *io, bool seekBack,
                       bool readAhead, bool &created) {
    // Set before jpeg_create_decompress, which keeps this pointer and can already report errors
    // through it.
    cinfo.err = JpegInitErrorManager(err);
    JpegCall(reinterpret_cast<j_common_ptr>(&cinfo), [&] {
        jpeg_create_decompress(&cinfo);
        // Set only once creation has returned, so the owner can tell whether there is a
        // decompressor to destroy.
        created = true;
        cinfo.mem->max_memory_to_use = kJpegMemoryLimit;
        JpegIOSourceSetup(&cinfo, io, seekBack, readAhead);
        // Markers are collected while the header is read, so the requests must come before
        // jpeg_read_header. 0xFFFF exceeds the longest possible payload, so nothing is cut. APP0
        // and APP15 are not requested.
        jpeg_save_markers(&cinfo, JPEG_COM, 0xFFFF);
        for (int m = JPEG_APP0 + 1; m <= JPEG_APP0 + 14; ++m) jpeg_save_markers(&cinfo, m, 0xFFFF);
        // TRUE makes a stream that holds tables but no image a fatal error.
        jpeg_read_header(&cinfo, TRUE);
    });
}

// Needs jpeg_calc_output_dimensions to have run, because that sets out_color_components. With four
// components the file's own colour space decides, since libjpeg's default output is CMYK for both
// CMYK and YCCK files.
int DecodedLayout(const jpeg_decompress_struct &cinfo) {
    switch (cinfo.out_color_components) {
        case 1: return kJpegLayoutGrey;
        case 3: return cinfo.out_color_space == JCS_YCbCr ? kJpegLayoutYCbCr : kJpegLayoutRgb;
        case 4:
            if (cinfo.jpeg_color_space == JCS_CMYK) return kJpegLayoutCmyk;
            if (cinfo.jpeg_color_space == JCS_YCCK) return kJpegLayoutYcck;
            return kJpegLayoutNone;
        default: return kJpegLayoutNone;
    }
}

[[noreturn]] void RefuseDepth(const char *message) { throw PXException(message, kErrNoPaletteOrDepth); }

// Chooses the delivered layout for the requested depth and sets libjpeg's
// output colour space so that it does the grey-to-RGB and B, G, R work itself.
void ChooseOutputLayout(JpegReadContext &c, UINT32 &bitsPerPixel, UINT32 flags, bool wholeImage) {
    // Both DIB and B, G, R order apply to whole images only; a row-by-row open ignores these
    // flags.
    const bool dib = wholeImage && (flags & kJpegReadDib);
    const bool bgrWanted = wholeImage && (flags & (kJpegReadDib | kJpegReadBgrPadded));
    switch (c.decodedLayout) {
        case kJpegLayoutGrey:
            // A DIB overrides the requested depth here, so a grey file always becomes an 8-bit DIB
            // with a palette.
            if (dib) bitsPerPixel = 8;
            if (bitsPerPixel == 8) {
                c.outputLayout = kJpegLayoutGrey;
            } else if (bitsPerPixel == 24) {
                c.outputLayout = kJpegLayoutRgb;
                c.cinfo.out_color_space = bgrWanted ? JCS_EXT_BGR : JCS_RGB;
            } else {
                RefuseDepth("Invalid bit depth requested (can't read 8-bit to 32-bit)");
            }
            break;
        case kJpegLayoutRgb:
            if (bitsPerPixel != 24) RefuseDepth("Invalid bit depth requested (can't read RGB to any other bit depth)");
            c.outputLayout = kJpegLayoutRgb;
            if (bgrWanted) {
                if (c.cinfo.out_color_space == JCS_RGB)
                    c.cinfo.out_color_space = JCS_EXT_BGR;
                else
                    c.swapRedBlue = true;  // stored without a colour transform
            }
            break;
        case kJpegLayoutCmyk:
        case kJpegLayoutYcck:
            // A DIB forces 24 bits, so combining it with kJpegReadCmyk is refused below, where 32
            // is required.
            if (dib) bitsPerPixel = 24;
            if (flags & kJpegReadCmyk) {
                if (bitsPerPixel != 32) RefuseDepth("Invalid bit depth requested (can only read CMYK/YCCK to 32bpp)");
                c.outputLayout = c.decodedLayout;
            } else {
                if (bitsPerPixel != 24) RefuseDepth("Invalid bit depth requested");
                c.outputLayout = kJpegLayoutRgb;
                // libjpeg does not convert CMYK to RGB, so ReadRow decodes into the row buffer and
                // converts from there.
                c.convertCmyk = true;
                c.bgr = bgrWanted;
            }
            break;
        case kJpegLayoutYCbCr:
            if (bitsPerPixel != 24) RefuseDepth("Invalid bit depth requested (can't read YCbCr to any other bit depth)");
            c.outputLayout = kJpegLayoutYCbCr;
            break;
        default:
            throw PXException("Invalid JPG colorspace", kErrJpegLibrary);
    }
}

// Adobe CMYK multiplied out against K: R = c x k / 255 and so on, truncated.
void CmykRowToRgb(const BYTE *cmyk, BYTE *rgb, UINT32 width, bool bgr) {
    const int r = bgr ? 2 : 0, b = bgr ? 0 : 2;
    for (UINT32 i = 0; i < width; ++i, cmyk += 4, rgb += 3) {
        const unsigned k = cmyk[3];
        rgb[r] = static_cast<BYTE>(cmyk[0] * k / 255);
        rgb[1] = static_cast<BYTE>(cmyk[1] * k / 255);
        rgb[b] = static_cast<BYTE>(cmyk[2] * k / 255);
    }
}

// The grey palette of an 8-bit DIB result: entry i is (i, i, i, 255).
void WriteGreyPalette(BYTE *entry) {
    for (int i = 0; i < 256; ++i, entry += 4) {
        entry[0] = entry[1] = entry[2] = static_cast<BYTE>(i);
        entry[3] = 255;
    }
}

UINT32 BytesPerPixel(int outputLayout) {
    return outputLayout == kJpegLayoutGrey ? 1 : (outputLayout == kJpegLayoutCmyk || outputLayout == kJpegLayoutYcck) ? 4 : 3;
}

}  // namespace

void ClearJpegInputLists(JpegThreadSettings &s) {
    s.inputText.Clear();
    s.inputMarkers.Clear();
}

// Picks the strongest reduction that does not go below the requested scale. For 1/3, 8 <= 3 and 4
// <= 3 fail but 2 <= 3 holds, giving 2. A zero numerator gives 8; a zero denominator with a
// nonzero numerator gives 1.
int JpegScaleDenominator(int numerator, int denominator) {
    // libjpeg holds both as unsigned ints; the caller's values are unchecked,
    // so the products are taken in 64 bits, where they cannot wrap.
    const uint64_t num = static_cast<UINT32>(numerator), den = static_cast<UINT32>(denominator);
    if (num * 8 <= den) return 8;
    if (num * 4 <= den) return 4;
    if (num * 2 <= den) return 2;
    return 1;
}

// Appends to the lists, so callers clear them first. The copies are needed because libjpeg's saved
// markers go away with the image. Run it outside JpegCall: it creates strings and tags, which a
// longjmp would skip over without destroying.
void CaptureJpegMarkers(j_decompress_ptr cinfo, JpegThreadSettings &settings) {
    JpegThreadSettings *s = &settings;
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
        if (!m->data) continue;
        if (m->marker == JPEG_COM) {
            const char *bytes = reinterpret_cast<const char *>(m->data);
            // A comment need not end in a zero byte, so the search is bounded by its length; text
            // after an embedded zero is dropped.
            std::string text(bytes, strnlen(bytes, m->data_length));
            DebugMessage(1, "PXLib JPG comment : %s\n", text.c_str());
            auto *tag = new CFileDataTag;
            tag->text = std::move(text);
            s->inputText.Add(tag);
        } else if (m->data_length != 0) {
            auto *tag = new CFileDataTag;
            tag->id = m->marker;
            // Cannot overflow: a marker's payload is at most 65533 bytes, which makes 65537 with
            // the prefix.
            const int size = static_cast<int>(m->data_length + kMarkerPrefixBytes);
            BYTE *data = tag->data.SetSize(size);
            if (!data) {
                delete tag;
                throw std::bad_alloc();
            }
            // The prefix stays zero: it stood for an address, never for file data.
            std::memset(data, 0, kMarkerPrefixBytes);
            std::memcpy(data + kMarkerPrefixBytes, m->data, m->data_length);
            s->inputMarkers.Add(tag);
            DebugMessage(1, "PXLib JPG marker # %d, len: %d\n", m->marker, size);
        }
    }
}

// On success the returned handle owns the decompressor, the CPXIO copy and the row buffer until
// Close. On failure the local pointer releases the context, and width and height are not written.
JpegReadContext *JpegReader::Open(CPXIO &io, UINT32 *width, UINT32 *height, UINT32 bitsPerPixel, UINT32 flags,
                                  bool wholeImage) {
    error = kErrNone;
    ClearJpegInputLists(settings_);
    std::unique_ptr<JpegReadContext> c(new (std::nothrow) JpegReadContext{});
    if (!c) {
        error = kErrNoMemory;
        return nullptr;
    }
    try {
        // The context needs its own CPXIO object, because the source manager keeps a pointer to it
        // across later ReadRow calls.
        c->io = std::make_unique<CPXIO>(io);
        // Decoding pixels reads ahead where that is harmless; header reads
        // need a few bytes only.
        StartDecompressor(c->cinfo, c->err, c->io.get(), (flags & kJpegReadSeekBack) != 0, c->io->ReadsFromStorage(),
                          c->created);
        // jpeg_read_header resets the scale to its defaults, so it is set after the header and
        // before the output size is computed.
        c->cinfo.scale_num = 1;
        c->cinfo.scale_denom = static_cast<unsigned>(JpegScaleDenominator(settings_.scaleNum, settings_.scaleDenom));
        // YCbCr is delivered as stored only where the file holds YCbCr: libjpeg
        // cannot turn other colour spaces into it.
        if ((flags & kJpegReadYCbCr) && c->cinfo.jpeg_color_space == JCS_YCbCr && c->cinfo.num_components == 3)
            c->cinfo.out_color_space = JCS_YCbCr;
        auto common = reinterpret_cast<j_common_ptr>(&c->cinfo);
        // Fills in out_color_components for DecodedLayout below; the scaled size is worked out
        // here too.
        JpegCall(common, [&] { jpeg_calc_output_dimensions(&c->cinfo); });
        CaptureJpegMarkers(&c->cinfo, settings_);
        c->decodedLayout = DecodedLayout(c->cinfo);
        ChooseOutputLayout(*c, bitsPerPixel, flags, wholeImage);
        // Output colour space and scale must be final by now, as libjpeg sets up its conversion
        // and scaling stages here.
        JpegCall(common, [&] { jpeg_start_decompress(&c->cinfo); });
        // Sized after the start, which recomputes the component count for the colour space chosen
        // above. An overflowing product ends as kErrNoMemory.
        auto bufferBytes = CheckedSize({c->cinfo.output_width, static_cast<uint64_t>(c->cinfo.out_color_components), 2});
        if (!bufferBytes) throw std::bad_alloc();
        c->rowBuffer.reset(new BYTE[*bufferBytes]);
    } catch (const PXException &e) {
        JpegReportError(e);
        error = kErrJpegLibrary;
        return nullptr;
    } catch (const std::bad_alloc &) {
        error = kErrNoMemory;
        return nullptr;
    }
    // This is the size after scaling, unlike the one ReadHeader reports.
    if (width) *width = c->cinfo.output_width;
    if (height) *height = c->cinfo.output_height;
    c->density = {c->cinfo.X_density, c->cinfo.Y_density, c->cinfo.density_unit};
    // Ownership passes to the published state; Close takes it back through ReclaimLineState.
    return PublishLineState(std::move(c));
}

// Rows come strictly in order from the top. The caller's row must hold output_width pixels of the
// delivered layout.
BOOL JpegReader::ReadRow(JpegReadContext *c, BYTE *row, UINT32 *rowIndex) {
    error = kErrNone;
    if (!c || !row) {
        error = kErrBadArgument;
        return FALSE;
    }
    // libjpeg would only warn about a read past the end and deliver nothing, so it is refused here
    // with its own error.
    if (c->cinfo.output_scanline >= c->cinfo.output_height) {
        error = kErrPastLastLine;
        return FALSE;
    }
    JSAMPROW target = c->convertCmyk ? c->rowBuffer.get() : row;
    // The returned line count can be ignored: the source never suspends, so a call that does not
    // fail delivers its one row.
    if (!JpegStep(reinterpret_cast<j_common_ptr>(&c->cinfo), kErrRead, error,
                  [&] { jpeg_read_scanlines(&c->cinfo, &target, 1); }))
        return FALSE;
    if (c->convertCmyk) {
        CmykRowToRgb(c->rowBuffer.get(), row, c->cinfo.output_width, c->bgr);
    } else if (c->swapRedBlue) {
        SwapRedBlueRow3(row, c->cinfo.output_width);
    }
    // jpeg_read_scanlines has already advanced the counter, so after the first row it is 1 and the
    // index is 0.
    if (rowIndex) *rowIndex = c->cinfo.output_scanline - 1;
    return TRUE;
}

// Ends the handle in any case: once reclaimed, the context is freed on return even if finishing
// fails.
BOOL JpegReader::Close(JpegReadContext *handle) {
    error = kErrNone;
    if (!handle) {
        error = kErrBadArgument;
        return FALSE;
    }
    const std::unique_ptr<JpegReadContext> c = ReclaimLineState(handle);
    if (!c) {
        error = kErrInvalidIO;
        return FALSE;
    }
    // Finishing also runs TermSource, which repositions the source. libjpeg treats finishing
    // before all rows were read as a fatal error, so closing early returns FALSE with kErrRead.
    const bool ok = JpegStep(reinterpret_cast<j_common_ptr>(&c->cinfo), kErrRead, error,
                             [&] { jpeg_finish_decompress(&c->cinfo); });
    return ok ? TRUE : FALSE;
}

void *JpegReader::ReadImage(CPXIO &io, UINT32 *width, UINT32 *height, UINT32 bitsPerPixel, UINT32 flags) {
    error = kErrNone;
    UINT32 w = 0, h = 0;
    JpegReadContext *c = Open(io, &w, &h, bitsPerPixel, flags, true);
    if (!c) return nullptr;
    const bool dib = (flags & kJpegReadDib) != 0;
    const UINT32 bpp = BytesPerPixel(c->outputLayout);
    // Rows are padded to 4 bytes for a DIB or padded B, G, R output: 5 pixels of 3 bytes take 15
    // bytes and get a stride of 16. Other layouts are packed.
    auto stride = CheckedRowBytes(w, bpp * 8, (dib || (flags & kJpegReadBgrPadded)) ? 4 : 1);
    const UINT32 header = !dib ? 0 : kDibHeaderSize + (c->outputLayout == kJpegLayoutGrey ? kGreyPaletteBytes : 0);
    auto total = stride ? CheckedSize({*stride, h}, header) : std::nullopt;
    OutputImageBuffer out;
    if (!total || !out.Alloc(*total)) {
        int keep = kErrNoMemory;
        Close(c);
        // Close resets the error and then fails itself, as no row has been read, so the memory
        // error is put back afterwards.
        error = keep;
        return nullptr;
    }
    BYTE *base = static_cast<BYTE *>(out.Data());
    if (dib) {
        ResolutionRecord ppm = c->density;
        // Works on a copy, turning the JFIF density into the pixels per metre a DIB header stores.
        ConvertResolution(&ppm, kResolutionJfif, kResolutionDib);
        const bool grey = c->outputLayout == kJpegLayoutGrey;
        DibHeader dh;
        dh.width = static_cast<int32_t>(w);
        dh.height = static_cast<int32_t>(h);  // positive: rows bottom-up
        dh.bitCount = static_cast<uint16_t>(bpp * 8);
        dh.sizeImage = *stride * h;
        dh.xPelsPerMeter = static_cast<int32_t>(ppm.x);
        dh.yPelsPerMeter = static_cast<int32_t>(ppm.y);
        dh.clrUsed = grey ? 256 : 0;
        WriteDibHeader(base, dh);
        if (grey) WriteGreyPalette(base + kDibHeaderSize);
    }
    BYTE *pixels = base + header;
    int rowError = kErrNone;
    for (UINT32 j = 0; j < h; ++j) {
        // DIB rows run bottom-up: the first decoded row is the last one stored.
        const UINT32 slot = dib ? h - 1 - j : j;
        // In a DIB with h = 3, rows 0, 1 and 2 go to slots 2, 1 and 0.
        if (!ReadRow(c, pixels + static_cast<ptrdiff_t>(slot) * *stride, nullptr)) {
            rowError = error;
            break;
        }
        // Called after the row is stored; a false result stops the loop and is recorded as a
        // cancel.
        if (!ReportProgress(static_cast<int>(j), static_cast<int>(h))) {
            rowError = kErrCancelled;
            break;
        }
    }
    Close(c);
    // Close has overwritten the error by now, so the cause that stopped the loop is restored. The
    // buffer is still returned in that case, so a non-null result alone does not mean that every
    // row was decoded.
    if (rowError != kErrNone) error = rowError;
    if (width) *width = w;
    if (height) *height = h;
    return out.Release();
}

// Nothing is finished here, so TermSource does not run and the source stays where the last
// 4096-byte read left it. The caller's CPXIO can be used directly, since the decompressor does not
// outlive the call.
BOOL JpegReader::ReadHeader(CPXIO &io, JpegHeaderInfo &info) {
    error = kErrNone;
    info = JpegHeaderInfo{};
    ClearJpegInputLists(settings_);
    jpeg_decompress_struct cinfo{};
    JpegErrorManager err;
    bool created = false;
    BOOL ok = TRUE;
    try {
        StartDecompressor(cinfo, err, &io, false, false, created);
        // Needed for output_components below, which the header alone does not set.
        JpegCall(reinterpret_cast<j_common_ptr>(&cinfo), [&] { jpeg_calc_output_dimensions(&cinfo); });
        info.width = cinfo.image_width;
        info.height = cinfo.image_height;
        // Follows libjpeg's default output: 8 for grey, 24 for three components, 32 for CMYK and
        // YCCK.
        info.bitsPerPixel = static_cast<UINT32>(cinfo.output_components) * 8;
        info.density = {cinfo.X_density, cinfo.Y_density, cinfo.density_unit};
        info.colourSpace = static_cast<UINT32>(cinfo.jpeg_color_space);
        // The two bits combine, so a progressive file with arithmetic coding gives 3.
        info.codingFlags = (cinfo.progressive_mode ? 1u : 0u) | (cinfo.arith_code ? 2u : 0u);
        // Runs last, so if memory runs out here the call returns FALSE although info is already
        // filled in.
        CaptureJpegMarkers(&cinfo, settings_);
    } catch (const PXException &e) {
        JpegReportError(e);
        error = kErrJpegLibrary;
        ok = FALSE;
    } catch (const std::bad_alloc &) {
        error = kErrNoMemory;
        ok = FALSE;
    }
    // Reached after success and after both kinds of failure; if creation itself failed, there is
    // nothing to destroy.
    if (created) jpeg_destroy_decompress(&cinfo);
    return ok;
}
