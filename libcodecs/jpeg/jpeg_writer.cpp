/*
 * Encodes pixel rows as a JPEG through libjpeg, either one row at a time through a handle or as a
 * whole image. Open configures and starts the compressor, writes the thread's comments, markers
 * and ICC chunks, then publishes the handle; WriteRow feeds it one row, and Close takes it back
 * and finishes the file. WriteImage is a loop over those three, so both routes share the same
 * settings and checks. Each entry point resets error first, so its value belongs to the latest
 * call only.
 */
#include "libcodecs/jpeg/jpeg_writer.h"

#include "core/errors.h"
#include "core/progress.h"
#include "core/thread_state.h"
#include "libcodecs/metadata/icc_profile.h"

#include <cstring>
#include <new>

namespace {

// The APPn/COM payload limit: the 16-bit length field counts itself.
constexpr size_t kMaxMarkerPayload = 65533;

// The flags describe the samples the caller supplies, not the file wanted: 24 bits with
// kJpegWriteYCbCr means the rows already hold YCbCr. A flag for another depth is ignored, so
// kJpegWriteYcck has no effect at 24 bits. On false the outputs stay untouched.
bool InputLayout(UINT32 bitsPerPixel, UINT32 flags, int &components, J_COLOR_SPACE &space) {
    switch (bitsPerPixel) {
        case 8: components = 1; space = JCS_GRAYSCALE; return true;
        case 24: components = 3; space = (flags & kJpegWriteYCbCr) ? JCS_YCbCr : JCS_RGB; return true;
        case 32: components = 4; space = (flags & kJpegWriteYcck) ? JCS_YCCK : JCS_CMYK; return true;
        default: return false;
    }
}

void WriteMarker(j_compress_ptr cinfo, int marker, const BYTE *data, size_t size) {
    // libjpeg refuses an overlong marker too, but only after it has written
    // its header bytes; checking here keeps the refusal clean.
    if (size > kMaxMarkerPayload) throw PXException("JPEG marker too long");
    JpegCall(reinterpret_cast<j_common_ptr>(cinfo),
             [&] { jpeg_write_marker(cinfo, marker, data, static_cast<unsigned>(size)); });
}

// Comments, the caller's markers, then the ICC chunks: all after libjpeg's own
// JFIF/Adobe markers and before the frame header.
void WriteThreadMetadata(j_compress_ptr cinfo, CPXThreadState &state) {
    // The text ends at its first zero byte, so a 5-byte "ab\0cd" is written as 2 bytes. An empty
    // text produces no COM marker.
    for (int i = 0; i < state.jpeg.outputText.Count(); ++i) {
        const std::string &text = state.jpeg.outputText.At(i)->text;
        const size_t length = strnlen(text.c_str(), text.size());
        if (length) WriteMarker(cinfo, JPEG_COM, reinterpret_cast<const BYTE *>(text.data()), length);
    }
    for (int i = 0; i < state.jpeg.outputMarkers.Count(); ++i) {
        const CFileDataTag *tag = state.jpeg.outputMarkers.At(i);
        WriteMarker(cinfo, static_cast<int>(tag->id), tag->data.Data(), static_cast<size_t>(tag->data.Size()));
    }
    PXPtrVector<PXArray<uint8_t>> chunks;
    IccMarkerWriter(state, chunks);
    for (int i = 0; i < chunks.Count(); ++i)
        WriteMarker(cinfo, kIccJpegMarker, chunks.At(i)->Data(), static_cast<size_t>(chunks.At(i)->Size()));
}

}  // namespace

JpegWriteContext *JpegWriter::Open(CPXIO &io, UINT32 width, UINT32 height, UINT32 quality, UINT32 flags,
                                   UINT32 bitsPerPixel) {
    error = kErrNone;
    if (width == 0 || height == 0) {
        error = kErrBadArgument;
        return nullptr;
    }
    CPXThreadState *state = &state_;
    // The braces zero the whole context, so created starts false and the destructor leaves libjpeg
    // alone if a step before jpeg_create_compress fails.
    std::unique_ptr<JpegWriteContext> c(new (std::nothrow) JpegWriteContext{});
    if (!c) {
        error = kErrNoMemory;
        return nullptr;
    }
    const JpegThreadSettings &s = state->jpeg;
    try {
        // The context holds its own CPXIO because rows are still written through it after Open has
        // returned.
        c->io = std::make_unique<CPXIO>(io);
        // Must precede jpeg_create_compress, which can itself report an error through this
        // manager.
        c->cinfo.err = JpegInitErrorManager(c->err);
        int components = 0;
        J_COLOR_SPACE space = JCS_UNKNOWN;
        const bool known = InputLayout(bitsPerPixel, flags, components, space);
        JpegCall(reinterpret_cast<j_common_ptr>(&c->cinfo), [&] {
            jpeg_create_compress(&c->cinfo);
            // Set as soon as the compressor exists, so that a failure in any later step destroys
            // it along with the context.
            c->created = true;
            JpegIODestinationSetup(&c->cinfo, c->io.get());
            c->cinfo.image_width = width;
            c->cinfo.image_height = height;
            c->cinfo.input_components = components;
            c->cinfo.in_color_space = space;
            // Any other depth has no colour space: libjpeg refuses it below.
            if (!known) ERREXIT(&c->cinfo, JERR_BAD_IN_COLORSPACE);
            // Needs in_color_space, and resets the other parameters; the overrides below would be
            // lost if they came before it.
            jpeg_set_defaults(&c->cinfo);
            // libjpeg takes the quality as an int and limits it to 1..100 itself.
            jpeg_set_quality(&c->cinfo, static_cast<int>(quality), TRUE);
            if (s.customSampling) {
                // jpeg_set_defaults allocates MAX_COMPONENTS (10) entries.
                for (int i = 0; i < s.samplingCount && i < MAX_COMPONENTS; ++i) {
                    c->cinfo.comp_info[i].h_samp_factor = s.hSampling[i];
                    c->cinfo.comp_info[i].v_samp_factor = s.vSampling[i];
                }
            }
            if (flags & kJpegWriteProgressive) jpeg_simple_progression(&c->cinfo);
            if (flags & kJpegWriteNoJfif) c->cinfo.write_JFIF_header = FALSE;
            // libjpeg stores the density in the JFIF header, so it does not reach the file when
            // that header is off.
            c->cinfo.density_unit = static_cast<UINT8>(density_.unit);
            c->cinfo.X_density = static_cast<UINT16>(density_.x);
            c->cinfo.Y_density = static_cast<UINT16>(density_.y);
            switch (s.dctMethod) {
                case 1: c->cinfo.dct_method = JDCT_ISLOW; break;
                case 2: c->cinfo.dct_method = JDCT_IFAST; break;
                case 3: c->cinfo.dct_method = JDCT_FLOAT; break;
                default: break;
            }
            c->cinfo.smoothing_factor = s.smoothing;
            // Puts out the start of the file, but libjpeg holds the frame header back until the
            // first row. The metadata must therefore be written between this call and the first
            // WriteRow.
            jpeg_start_compress(&c->cinfo, TRUE);
        });
        WriteThreadMetadata(&c->cinfo, *state);
    } catch (const PXException &e) {
        JpegReportError(e);
        error = kErrWrite;
        return nullptr;
    } catch (const std::bad_alloc &) {
        error = kErrNoMemory;
        return nullptr;
    }
    return PublishLineState(std::move(c));
}

// The row must hold width times components bytes; its length cannot be checked here. The row count
// is libjpeg's own next_scanline: with a height of 3, calls at 0, 1 and 2 pass and the fourth gets
// kErrPastLastLine.
BOOL JpegWriter::WriteRow(JpegWriteContext *c, const BYTE *row) {
    error = kErrNone;
    if (!c || !row) {
        error = kErrBadArgument;
        return FALSE;
    }
    if (c->cinfo.next_scanline >= c->cinfo.image_height) {
        error = kErrPastLastLine;
        return FALSE;
    }
    JSAMPROW rows[1] = {const_cast<JSAMPROW>(row)};  // libjpeg only reads it
    return JpegStep(reinterpret_cast<j_common_ptr>(&c->cinfo), kErrWrite, error,
                    [&] { jpeg_write_scanlines(&c->cinfo, rows, 1); })
               ? TRUE
               : FALSE;
}

BOOL JpegWriter::Close(JpegWriteContext *handle) {
    error = kErrNone;
    if (!handle) {
        error = kErrBadArgument;
        return FALSE;
    }
    const std::unique_ptr<JpegWriteContext> c = ReclaimLineState(handle);
    if (!c) {
        error = kErrInvalidIO;
        return FALSE;
    }
    // libjpeg treats finishing with fewer rows than image_height as an error, so closing early
    // fails. The context is freed on either outcome.
    const bool ok =
        JpegStep(reinterpret_cast<j_common_ptr>(&c->cinfo), kErrWrite, error, [&] { jpeg_finish_compress(&c->cinfo); });
    return ok ? TRUE : FALSE;
}

UINT32 JpegWriter::WriteImage(CPXIO &io, const BYTE *image, UINT32 width, UINT32 height, UINT32 quality,
                              UINT32 bitsPerPixel, UINT32 flags) {
    error = kErrNone;
    if (!image || (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32)) {
        error = kErrBadArgument;
        return 0;
    }
    JpegWriteContext *c = Open(io, width, height, quality, flags, bitsPerPixel);
    if (!c) return 0;
    // Rows are packed without padding: 101 pixels at 24 bits take 303 bytes, not 304.
    const size_t stride = static_cast<size_t>(width) * (bitsPerPixel / 8);
    int rowError = kErrNone;
    for (UINT32 i = 0; i < height; ++i) {
        if (!WriteRow(c, image + i * stride)) {
            rowError = error;
            break;
        }
        if (!ReportProgress(static_cast<int>(i), static_cast<int>(height))) {
            rowError = kErrCancelled;
            break;
        }
    }
    // Close runs after a failed or cancelled row too, since it releases the context. It resets
    // error, which is why the row's code was saved and is put back afterwards.
    CPXIO destination(io);
    Close(c);
    if (rowError != kErrNone) error = rowError;
    // A failed or cancelled write keeps what it wrote but reports 0.
    if (error != kErrNone) return 0;
    UINT32 size = 0;
    return destination.GetSize(&size) ? size : 0;
}
