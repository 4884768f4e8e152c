/*
 * Reads and writes PNG through libpng, either as whole images or row by row through a handle. A
 * whole read turns the request into a plan, reads the chunks before the pixels, installs
 * transformations, compares libpng's row size with its own figure and only then allocates and
 * fills the result. Writing emits all leading chunks first, then the rows, then the end of the
 * file. Background, transparency and text settings live in the thread state, so they outlast a
 * call and are shared by its reads and writes. Failures travel as exceptions up to one wrapper,
 * which turns them into the codec's `error`.
 */
#include "libcodecs/png/png_codec.h"

#include "core/line_registry.h"

#include "core/byte_order.h"
#include "core/caller_memory.h"
#include "core/checked_size.h"
#include "core/debug.h"
#include "core/errors.h"
#include "core/exceptions.h"
#include "core/line_registry.h"
#include "core/output_buffer.h"
#include "core/progress.h"
#include "gdi/dib.h"
#include "imaging/colour/row_convert.h"
#include "libcodecs/metadata/resolution.h"
#include "libcodecs/png/png_glue.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

namespace {

// An error code raised in our own frames (never through libpng's).
struct PngFail {
    int code;
};

// Runs the body and turns what it raised into the operation's error code;
// `libraryError` is the code of a libpng error (15 reading, 4 writing).
template <class Body>
int RunPng(int libraryError, Body &&body) {
    // Only these three exception types become codes; anything else passes on to the caller.
    // Returning normally counts as success, so a body that has to fail must throw PngFail rather
    // than return early.
    try {
        body();
        return kErrNone;
    } catch (const PXException &e) {
        return ReportPngException(e, libraryError);
    } catch (const PngFail &f) {
        return f.code;
    } catch (const std::bad_alloc &) {
        return kErrNoMemory;
    }
}

// Progress of every whole-image read and write: rows over all passes, the
// step reported being the rows done divided by the number of passes.
class PngProgress {
public:
    // A pass count of zero or less becomes 1, because Row() divides by it.
    PngProgress(UINT32 height, int passes) : height_(static_cast<int>(height)), passes_(passes > 0 ? passes : 1) {}
    void Row() {
        // With 100 rows and 7 passes, calls 1 to 7 give step 0, calls 8 to 14 step 1 and call 700
        // step 99. Each step is therefore reported once, and the full height is never reached as a
        // step.
        int step = static_cast<int>(counter_ / passes_);
        ++counter_;
        if (step == last_) return;
        last_ = step;
        // A false return means the user cancelled. The throw leaves the row loops at once, and
        // RunPng hands back kErrCancelled.
        if (!ReportProgress(step, height_)) throw PngFail{kErrCancelled};
    }

private:
    int height_;
    int passes_;
    // Counts rows over all passes, up to seven times the height, hence the wider type.
    long long counter_ = 0;
    // Starts below any real step so that step 0 is reported too.
    int last_ = -1;
};

// The IHDR values as the file stores them. Transformations set later do not change them, so
// decisions based on them keep referring to the file, not to the delivered rows.
struct PngInfoHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int interlace = 0;
};

// Reads everything up to the image data (the common start of every read).
PngInfoHeader ReadPngInfo(png_structp png, png_infop info) {
    PngInfoHeader h;
    PngCall(png, [&] {
        png_read_info(png, info);
        png_get_IHDR(png, info, &h.width, &h.height, &h.bitDepth, &h.colourType, &h.interlace, nullptr, nullptr);
    });
    return h;
}

// No separate display row is passed. For an interlaced file libpng merges each pass into what the
// row buffer already holds, so the caller must hand in the same memory, unaltered, on every pass.
void ReadRow(png_structp png, BYTE *row) {
    PngCall(png, [&] { png_read_row(png, row, nullptr); });
}

void FinishRead(png_structp png, png_infop info, PngThreadSettings &settings) {
    // The end of the file is read without an info structure: text after the
    // image data is not captured.
    PngCall(png, [&] { png_read_end(png, nullptr); });
    // The list belongs to the thread, so another read may have filled it between opening and
    // closing a line reader. Clearing it here leaves this file's text only. When reading the end
    // fails, this point is not reached.
    settings.inputText.clear();
    CapturePngText(png, info, settings);
}

bool HasTrns(png_structp png, png_infop info) { return png_get_valid(png, info, PNG_INFO_tRNS) != 0; }

// Without a pHYs chunk the record stays all zero, which reads the same as unit 0, an aspect ratio
// only.
ResolutionRecord ReadPhys(png_structp png, png_infop info) {
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    ResolutionRecord r{0, 0, 0};
    if (png_get_pHYs(png, info, &x, &y, &unit)) r = ResolutionRecord{x, y, static_cast<UINT32>(unit)};
    return r;
}

enum class ReadKind { Rows, GreyAlpha, Rgba, Dib };

// What a whole-image read delivers: the kind, the output depth, and whether
// samples stay 16-bit.
struct ReadPlan {
    ReadKind kind = ReadKind::Rows;
    // For a DIB this stays 0 until SetupRead derives the depth from the file.
    int bits = 0;
    bool sixteen = false;
};

// Flag value 2 asks for a DIB and wins over `bitsPerPixel`, which is then not looked at. An
// unlisted depth returns false, and ReadImage reports it as a bad argument before touching the
// source.
bool PlanRead(UINT32 bitsPerPixel, UINT32 flags, ReadPlan &plan) {
    if (flags & 2) {
        plan.kind = ReadKind::Dib;
        return true;
    }
    plan.bits = static_cast<int>(bitsPerPixel);
    switch (bitsPerPixel) {
    case 1:
    case 8:
    case 24: plan.kind = ReadKind::Rows; return true;
    case 16:
        // 16 bits per pixel can mean two things: flag value 4 selects one 16-bit sample, and
        // without it the pixel is 8-bit grey plus 8-bit alpha.
        plan.kind = (flags & 4) ? ReadKind::Rows : ReadKind::GreyAlpha;
        plan.sixteen = (flags & 4) != 0;
        return true;
    case 48:
        plan.kind = ReadKind::Rows;
        plan.sixteen = true;
        return true;
    case 32: plan.kind = ReadKind::Rgba; return true;
    case 64:
        plan.kind = ReadKind::Rgba;
        plan.sixteen = true;
        return true;
    default: return false;
    }
}

// The depth of the DIB a file becomes: the first rule that matches.
int DibDepthFor(int bitDepth, int colourType) {
    // The order matters: 1-bit files are settled before the colour type is looked at. After that a
    // 2-bit palette file gives 4, a 2-bit or 16-bit grey file 8, a 16-bit RGB file 24, and both
    // types with an alpha channel 32.
    if (bitDepth == 1) return 1;
    if (colourType == PNG_COLOR_TYPE_PALETTE) return bitDepth == 8 ? 8 : 4;
    if (colourType == PNG_COLOR_TYPE_GRAY) return 8;
    if (colourType == PNG_COLOR_TYPE_RGB) return 24;
    return 32;
}

// Adds an alpha channel to a file without one: from tRNS, else opaque.
void AddAlpha(png_structp png, png_infop info, int colourType, unsigned filler) {
    if (PngHasAlpha(colourType)) return;
    // The filler goes behind the colour samples, where alpha sits in the pixel. Its value has to
    // be the maximum of the sample depth in use, 255 or 65535, to mean opaque.
    if (HasTrns(png, info))
        png_set_expand(png);
    else
        png_set_filler(png, filler, PNG_FILLER_AFTER);
}

// Sets the transformations of a plan; returns the bits per pixel libpng's
// rows must then have.
int SetupRead(png_structp png, png_infop info, const PngInfoHeader &h, ReadPlan &plan, RGBQUAD *palette,
              RGBQUAD *dibPalette, const PngThreadSettings &settings) {
    const int ct = h.colourType;
    const bool wide = h.bitDepth == 16;
    switch (plan.kind) {
    case ReadKind::Rows:
        if (!SetupPngTransforms(png, info, palette, plan.bits, h.bitDepth, ct)) throw PngFail{kErrNoPaletteOrDepth};
        // Samples stay 16-bit only if both the file and the plan are. PNG stores them high byte
        // first, so they are swapped to the little-endian order of the platform. Grey with alpha
        // is refused here.
        if (wide && plan.sixteen) {
            if (ct != PNG_COLOR_TYPE_GRAY && ct != PNG_COLOR_TYPE_RGB && ct != PNG_COLOR_TYPE_RGB_ALPHA)
                throw PngFail{kErrNoPaletteOrDepth};
            png_set_swap(png);
        } else if (wide) {
            png_set_strip_16(png);
        }
        ApplyPngBackground(png, info, settings, plan.bits);
        return plan.bits;
    case ReadKind::GreyAlpha:
        if (ct != PNG_COLOR_TYPE_GRAY && ct != PNG_COLOR_TYPE_GRAY_ALPHA) throw PngFail{kErrNoPaletteOrDepth};
        // Example: a 2-bit grey file without tRNS is expanded to 8 bits, then gets an opaque
        // filler byte, which makes the 16 bits returned below. With tRNS the expansion itself
        // supplies the alpha.
        if (h.bitDepth < 8) png_set_expand(png);
        if (wide) png_set_strip_16(png);
        AddAlpha(png, info, ct, 255);
        return 16;
    case ReadKind::Rgba:
        // Palette indices become RGB and small grey samples become 8-bit, so that the grey-to-RGB
        // and alpha steps below end in four equal channels.
        if (ct == PNG_COLOR_TYPE_PALETTE || (ct == PNG_COLOR_TYPE_GRAY && h.bitDepth < 8)) png_set_expand(png);
        if (ct == PNG_COLOR_TYPE_GRAY || ct == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
        if (wide && plan.sixteen)
            png_set_swap(png);
        else if (wide)
            png_set_strip_16(png);
        AddAlpha(png, info, ct, wide && plan.sixteen ? 65535u : 255u);
        // This follows the request, not the file. An 8-bit file asked for at 64 bits is not
        // widened here; its rows come out at 32 bits per pixel and ReadImage refuses them with
        // kErrUnsupported.
        return plan.sixteen ? 64 : 32;
    case ReadKind::Dib: {
        plan.bits = DibDepthFor(h.bitDepth, ct);
        if (plan.bits == 32) {
            if (ct == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
            AddAlpha(png, info, ct, 255);
        }
        if (!SetupPngTransforms(png, info, dibPalette, plan.bits, h.bitDepth, ct))
            throw PngFail{kErrNoPaletteOrDepth};
        if (wide) png_set_strip_16(png);
        if (!PngHasAlpha(ct)) ApplyPngBackground(png, info, settings, plan.bits);
        // DIB pixels are stored blue first, while PNG stores red first.
        png_set_bgr(png);
        // 2-bit palette rows arrive as they are and are widened afterwards.
        return (plan.bits == 4 && h.bitDepth == 2) ? 2 : plan.bits;
    }
    }
    return 0;
}

// Four bytes for each possible index: 2, 16 or 256 entries. Deeper images carry no colour table,
// so their pixels follow the header directly.
UINT32 DibPaletteBytes(int depth) {
    switch (depth) {
    case 1: return 8;
    case 4: return 64;
    case 8: return 1024;
    default: return 0;
    }
}

// The result of ConvertResolution is not needed: for an aspect ratio or a missing pHYs it zeroes
// the record, and the header then holds 0 pixels per metre. A file stating 2835 per metre keeps
// 2835.
void WritePngDibHeader(BYTE *dib, const PngInfoHeader &h, int depth, UINT32 stride, ResolutionRecord phys,
                       const RGBQUAD *palette) {
    // pHYs to pixels per metre: only unit 1 states an absolute resolution.
    ConvertResolution(&phys, kResolutionPng, kResolutionDib);
    DibHeader header;
    header.width = static_cast<int32_t>(h.width);
    header.height = static_cast<int32_t>(h.height);
    header.bitCount = static_cast<uint16_t>(depth);
    header.sizeImage = stride * h.height;
    header.xPelsPerMeter = static_cast<int32_t>(phys.x);
    header.yPelsPerMeter = static_cast<int32_t>(phys.y);
    // Must agree with DibPaletteBytes, since readers find the pixels by counting entries: depth 4
    // gives 16 entries and 64 bytes. The full table is written even when the file's palette is
    // shorter.
    header.clrUsed = depth <= 8 ? (1u << depth) : 0;
    WriteDibHeader(dib, header);
    BYTE *entries = dib + kDibHeaderSize;
    for (UINT32 i = 0; i < DibPaletteBytes(depth) / 4; ++i) {
        entries[4 * i + 0] = palette[i].rgbBlue;
        entries[4 * i + 1] = palette[i].rgbGreen;
        entries[4 * i + 2] = palette[i].rgbRed;
        entries[4 * i + 3] = palette[i].rgbReserved;
    }
}

}  // namespace

// Keeps a reference, so the thread state must outlive the codec.
PngCodec::PngCodec(CPXThreadState &state) : state_(state) {}

BOOL PngCodec::ReadHeader(CPXIO &io, PngHeaderOutputs &out) {
    error = kErrNone;
    // Reset before anything can fail, so values from an earlier call cannot survive in the
    // outputs.
    out = PngHeaderOutputs{};
    PngThreadSettings &settings = state_.png;
    settings.inputText.clear();
    PngStructs s;
    if (!s.CreateRead(&io)) {
        error = kErrPngCreate;
        return FALSE;
    }
    error = RunPng(kErrPngLibrary, [&] {
        PngInfoHeader h = ReadPngInfo(s.png, s.info);
        out.width = h.width;
        out.height = h.height;
        out.bitDepth = static_cast<UINT32>(h.bitDepth);
        out.colourType = static_cast<UINT32>(h.colourType);
        out.interlace = static_cast<UINT32>(h.interlace);

        png_colorp plte = nullptr;
        int plteCount = 0;
        // PLTE may also appear in RGB files, as a suggested palette, so a reported colour count
        // does not prove that the image is indexed.
        if (png_get_PLTE(s.png, s.info, &plte, &plteCount)) {
            out.hasColours = true;
            out.colours = static_cast<UINT32>(plteCount);
            BuildPngPalette(s.png, s.info, out.palette, 0, true);
        } else if (h.colourType == PNG_COLOR_TYPE_GRAY) {
            out.hasColours = true;
            // A grey file has no stored palette; the count is simply its number of levels, 16 for
            // 4 bits and 65536 for 16 bits.
            out.colours = 1u << h.bitDepth;
            BuildPngPalette(s.png, s.info, out.palette, h.bitDepth, true);
        }
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        png_color_16p trans = nullptr;
        // These are in the file's own sample depth, so for a 4-bit grey file the grey value runs
        // from 0 to 15, not to 255.
        if (png_get_tRNS(s.png, s.info, &alphas, &alphaCount, &trans) && trans) {
            out.transRed = trans->red;
            out.transGreen = trans->green;
            out.transBlue = trans->blue;
            out.transGrey = trans->gray;
        }
        RecordBackground(s.png, s.info, settings);
        CapturePngText(s.png, s.info, settings);
        out.density = ReadPhys(s.png, s.info);
    });
    return error == kErrNone ? TRUE : FALSE;
}

void *PngCodec::ReadImage(CPXIO &io, UINT32 *width, UINT32 *height, UINT32 bitsPerPixel, RGBQUAD *palette,
                          UINT32 flags) {
    error = kErrNone;
    ReadPlan plan;
    if (!width || !height || !PlanRead(bitsPerPixel, flags, plan)) {
        error = kErrBadArgument;
        return nullptr;
    }
    PngThreadSettings &settings = state_.png;
    settings.inputText.clear();
    PngStructs s;
    if (!s.CreateRead(&io)) {
        error = kErrPngCreate;
        return nullptr;
    }
    OutputImageBuffer out;
    bool allocated = false;
    error = RunPng(kErrPngLibrary, [&] {
        PngInfoHeader h = ReadPngInfo(s.png, s.info);
        RecordBackground(s.png, s.info, settings);
        RGBQUAD dibPalette[256] = {};
        // The depth of libpng's rows, as against `plan.bits`, the depth delivered. They differ
        // only for a 2-bit palette file read as a DIB: 2 against 4.
        int libBits = 0;
        int passes = 1;
        // The setters may raise libpng errors too (a gamma outside libpng's
        // fixed-point range), so they run under the jump buffer as well.
        PngCall(s.png, [&] {
            libBits = SetupRead(s.png, s.info, h, plan, palette, dibPalette, settings);
            ApplyPngGamma(s.png, s.info, settings, flags);
            // Yields 7 for an Adam7 file and 1 otherwise. It has to come before the update call
            // below, as do all the transformations, because that call fixes the row size they
            // result in.
            passes = png_set_interlace_handling(s.png);
            png_read_update_info(s.png, s.info);
        });
        auto expected = CheckedRowBytes(h.width, static_cast<uint64_t>(libBits));
        if (!expected) throw PngFail{kErrNoMemory};
        size_t rowBytes = png_get_rowbytes(s.png, s.info);
        // libpng writes as many bytes per row as it computed, while the buffer is sized from our
        // figure. A mismatch would run over row ends, so it stops the read before anything is
        // allocated.
        if (rowBytes != *expected) throw PngFail{kErrUnsupported};

        const bool dib = plan.kind == ReadKind::Dib;
        // Plain rows are packed without padding; DIB rows are padded to four bytes. Ten pixels at
        // 24 bits take 30 bytes packed and 32 in a DIB.
        UINT32 stride = *expected;
        UINT32 headerBytes = 0;
        if (dib) {
            auto dibStride = DibRowStride(h.width, static_cast<uint64_t>(plan.bits));
            if (!dibStride) throw PngFail{kErrNoMemory};
            stride = *dibStride;
            headerBytes = kDibHeaderSize + DibPaletteBytes(plan.bits);
        }
        auto size = CheckedSize({stride, h.height}, headerBytes);
        if (!size || !out.Alloc(*size)) throw PngFail{kErrNoMemory};
        allocated = true;
        *width = h.width;
        *height = h.height;

        BYTE *pixels = static_cast<BYTE *>(out.Data()) + headerBytes;
        if (dib)
            WritePngDibHeader(static_cast<BYTE *>(out.Data()), h, plan.bits, stride, ReadPhys(s.png, s.info),
                              dibPalette);
        // DIB rows run bottom-up.
        auto rowAt = [&](UINT32 y) {
            // With 100 rows, file row 0 lands at index 99 and file row 99 at index 0.
            UINT32 index = dib ? h.height - 1 - y : y;
            return pixels + static_cast<ptrdiff_t>(index) * stride;
        };
        PngProgress progress(h.height, passes);
        for (int pass = 0; pass < passes; ++pass) {
            for (UINT32 y = 0; y < h.height; ++y) {
                ReadRow(s.png, rowAt(y));
                progress.Row();
            }
        }
        // Widening waits until all passes are done, since libpng merges later passes into the
        // 2-bit layout. Each row goes through a copy because it grows in place: the four pixels of
        // byte 0 fill bytes 0 and 1, and byte 1 still holds pixels 4 to 7.
        if (libBits == 2) {
            std::vector<BYTE> scratch(*expected);
            for (UINT32 y = 0; y < h.height; ++y) {
                std::memcpy(scratch.data(), rowAt(y), scratch.size());
                ExpandTwoBitRowToFourBit(scratch.data(), rowAt(y), 2, h.width);
            }
        }
        FinishRead(s.png, s.info, settings);
    });
    // Once allocated, the buffer is returned even if a later row or the end of the file fails, or
    // the user cancels. A non-null result can thus come with an error set, so callers must check
    // both and still take over the block.
    return allocated ? out.Release() : nullptr;
}

BOOL PngCodec::ReadIccProfile(CPXIO &io, HGLOBAL *profile, UINT32 *length) {
    error = kErrNone;
    *profile = nullptr;
    *length = 0;
    PngStructs s;
    if (!s.CreateRead(&io)) {
        error = kErrPngCreate;
        return FALSE;
    }
    error = RunPng(kErrPngLibrary, [&] {
        ReadPngInfo(s.png, s.info);
        png_charp name = nullptr;
        int compression = 0;
        png_bytep data = nullptr;
        png_uint_32 size = 0;
        if (!png_get_iCCP(s.png, s.info, &name, &compression, &data, &size) || !data || size == 0)
            throw PngFail{kErrNoIccProfile};
        // `data` points into memory that libpng owns, so the caller gets a copy. Nothing after the
        // allocation can throw, so the block is not lost on an error path.
        HGLOBAL block = AllocCallerBlock(size);
        if (!block) throw PngFail{kErrNoMemory};
        std::memcpy(block, data, size);
        *profile = block;
        *length = size;
    });
    return error == kErrNone ? TRUE : FALSE;
}

// ---- line reader ----

namespace {

// The handle of the line reader and of the line writer: libpng's structures,
// the rows done, and the handle's own CPXIO over the caller's source or
// destination (sharing its record).
struct PngLineHandle {
    PngStructs structs;
    // Raised only after libpng has finished a row, so a failed row is not counted.
    UINT32 rows = 0;
    UINT32 height = 0;
    std::unique_ptr<CPXIO> io;
};

}  // namespace

// Two distinct types over the same fields let the compiler reject a reading handle passed to a
// writing call.
struct PngReadLines : PngLineHandle {};
struct PngWriteLines : PngLineHandle {};

namespace {

template <class Lines>
std::unique_ptr<Lines> NewLineHandle(CPXIO &io, bool write, int &error) {
    // Callers run this outside RunPng, where no handler would catch bad_alloc, so running out of
    // memory is tested for instead. On each failure the unique_ptr frees what was built so far.
    std::unique_ptr<Lines> handle(new (std::nothrow) Lines);
    if (handle) handle->io.reset(new (std::nothrow) CPXIO(io));
    if (!handle || !handle->io) {
        error = kErrNoMemory;
        return nullptr;
    }
    if (!handle->structs.Create(handle->io.get(), write)) {
        error = kErrPngCreate;
        return nullptr;
    }
    return handle;
}

}  // namespace

PngReadLines *PngCodec::OpenLines(CPXIO &io, UINT32 *width, UINT32 *height, RGBQUAD *palette, UINT32 flags) {
    error = kErrNone;
    PngThreadSettings &settings = state_.png;
    settings.inputText.clear();
    if (!width || !height) {
        error = kErrBadArgument;
        return nullptr;
    }
    *width = *height = 0;
    // The palette pointer chooses the row format: 8-bit indices with one, 24-bit colour without.
    const int depth = palette ? 8 : 24;
    std::unique_ptr<PngReadLines> handle = NewLineHandle<PngReadLines>(io, false, error);
    if (!handle) return nullptr;
    png_structp png = handle->structs.png;
    png_infop info = handle->structs.info;
    error = RunPng(kErrPngLibrary, [&] {
        PngInfoHeader h = ReadPngInfo(png, info);
        // Rows of an interlaced file are only complete after the last pass.
        if (h.interlace != PNG_INTERLACE_NONE) throw PngFail{kErrPngInterlacedLines};
        RecordBackground(png, info, settings);
        PngCall(png, [&] {
            if (!SetupPngTransforms(png, info, palette, depth, h.bitDepth, h.colourType))
                throw PngFail{kErrNoPaletteOrDepth};
            if (h.bitDepth == 16) png_set_strip_16(png);
            ApplyPngBackground(png, info, settings, depth);
            ApplyPngGamma(png, info, settings, flags);
            png_read_update_info(png, info);
        });
        // Callers size their row buffer from the width and this depth, for example 30 bytes for 10
        // pixels at 24 bits, so any other row size is refused while opening.
        if (png_get_rowbytes(png, info) != static_cast<size_t>(depth / 8) * h.width) throw PngFail{kErrUnsupported};
        handle->height = h.height;
        *width = h.width;
        *height = h.height;
    });
    // Published only after every step has worked; otherwise the unique_ptr destroys the handle
    // here. CloseLines takes it back with ReclaimLineState.
    return error == kErrNone ? PublishLineState(std::move(handle)) : nullptr;
}

BOOL PngCodec::ReadLine(PngReadLines *lines, BYTE *row, UINT32 *rowCount) {
    error = kErrNone;
    if (!lines || !row) {
        error = kErrBadArgument;
        return FALSE;
    }
    error = RunPng(kErrPngLibrary, [&] {
        // Past the last row libpng would go on reading whatever follows.
        if (lines->rows >= lines->height) throw PngFail{kErrPngLibrary};
        ReadRow(lines->structs.png, row);
        ++lines->rows;
    });
    // Also set when the row failed, so the caller can see how many rows are complete. The
    // bad-argument return above leaves it untouched.
    if (rowCount) *rowCount = lines->rows;
    return error == kErrNone ? TRUE : FALSE;
}

BOOL PngCodec::CloseLines(PngReadLines *handle) {
    if (!handle) {
        error = kErrBadArgument;
        return FALSE;
    }
    // From here the handle belongs to this function and is freed on return, even if reading the
    // end fails, so it must not be used again. A handle that cannot be reclaimed gives
    // kErrInvalidIO.
    const std::unique_ptr<PngReadLines> lines = ReclaimLineState(handle);
    if (!lines) {
        error = kErrInvalidIO;
        return FALSE;
    }
    // Opening only cleared the text list; the text of a file read by lines becomes available
    // through this call.
    error = RunPng(kErrPngLibrary, [&] { FinishRead(lines->structs.png, lines->structs.info, state_.png); });
    return error == kErrNone ? TRUE : FALSE;
}

// ---- writing ----

namespace {

png_color_16 ToPng(const PngColor16 &c) {
    png_color_16 p{};
    p.index = c.index;
    p.red = c.red;
    p.green = c.green;
    p.blue = c.blue;
    p.gray = c.gray;
    return p;
}

void DiscardPngBytes(png_structp, png_bytep, size_t) {}

// libpng 1.6 fails the whole write on a profile it does not accept, some of
// them (a PCS illuminant other than D50, a rendering intent of 4 or more) only
// once png_write_info checks them. Writing the header and the profile first on
// a scratch structure that discards its bytes lets the image be written
// without the profile instead.
bool IccProfileAccepted(const PngWriteParams &p, const PXArray<uint8_t> &profile) {
    PngStructs trial;
    if (!trial.CreateWrite(nullptr)) return false;
    // The trial has no destination, so the discarding writer has to be in place before the first
    // chunk is written.
    png_set_write_fn(trial.png, nullptr, DiscardPngBytes, PngFlushNothing);
    // The profile checks look only at colour against grey: a palette image is
    // tried as 8-bit RGB, which needs no PLTE to start its file.
    const bool palette = p.colourType == PNG_COLOR_TYPE_PALETTE;
    const int depth = palette ? 8 : static_cast<int>(p.bitDepth);
    const int colourType = palette ? PNG_COLOR_TYPE_RGB : static_cast<int>(p.colourType);
    // The non-throwing call turns a libpng error into false, so a refused profile does not end the
    // real write.
    bool ok = PngCallNoThrow(trial.png, [&] {
        png_set_IHDR(trial.png, trial.info, p.width, p.height, depth, colourType, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_iCCP(trial.png, trial.info, "icm", 0, profile.Data(), static_cast<png_uint_32>(profile.Size()));
        png_write_info(trial.png, trial.info);
    });
    // libpng can also drop a profile without raising an error, so the chunk must still be present
    // in the info structure.
    return ok && png_get_valid(trial.png, trial.info, PNG_INFO_iCCP) != 0;
}

// Every chunk before the image data, in the order the settings are read.
void SetupWrite(const CPXThreadState &state, png_structp png, png_infop info, const PngWriteParams &p, int interlace,
                bool lineWriter, const ResolutionRecord &density) {
    const PngThreadSettings &settings = state.png;
    PngCall(png, [&] {
        png_set_IHDR(png, info, p.width, p.height, static_cast<int>(p.bitDepth), static_cast<int>(p.colourType),
                     interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // WriteImage makes this call itself, because it needs the pass count.
        if (lineWriter) png_set_interlace_handling(png);
        // Indices beyond the palette are the caller's data, written as given.
        png_set_check_for_invalid_index(png, 0);
    });
    png_color_16 transparent = ToPng(settings.transparent);
    png_color_16 background = ToPng(settings.defaultBackground);
    // Outside 1 to 256 no PLTE is written. Both callers have already refused a null palette within
    // that range.
    if (p.paletteColours >= 1 && p.paletteColours <= 256) {
        // PLTE may hold at most 2^depth entries in a palette image (PNG 1.2,
        // section 4.1.2); a longer caller palette is cut.
        UINT32 count = p.paletteColours;
        // A 4-bit palette image given 256 colours writes the first 16.
        if (p.colourType == PNG_COLOR_TYPE_PALETTE && p.bitDepth <= 8 && count > (1u << p.bitDepth))
            count = 1u << p.bitDepth;
        png_color plte[256];
        png_byte alphas[256];
        for (UINT32 i = 0; i < count; ++i) {
            plte[i].red = p.palette[i].rgbRed;
            plte[i].green = p.palette[i].rgbGreen;
            plte[i].blue = p.palette[i].rgbBlue;
            alphas[i] = p.palette[i].rgbReserved;
        }
        PngCall(png, [&] {
            png_set_PLTE(png, info, plte, static_cast<int>(count));
            // The mask is nonzero for colour types 2, 3 and 6 and zero for the grey types 0 and 4.
            // Flag value 2 asks for the transparency to be stored.
            if ((p.colourType & 3) != 0 && (p.flags & 2)) {
                // Only a palette image stores alphas in tRNS; for RGB types the
                // chunk holds one colour, and without the thread's transparent
                // colour libpng would write black there.
                if (p.colourType == PNG_COLOR_TYPE_PALETTE)
                    png_set_tRNS(png, info, alphas, static_cast<int>(count),
                                 settings.transparentSet ? &transparent : nullptr);
                else if (settings.transparentSet)
                    png_set_tRNS(png, info, nullptr, 0, &transparent);
            }
            png_set_bKGD(png, info, &background);
        });
    } else if (settings.transparentSet) {
        // Without a palette the thread's transparent colour alone decides; the flags are not
        // consulted.
        PngCall(png, [&] { png_set_tRNS(png, info, nullptr, 0, &transparent); });
    }

    // tIME is defined in universal time, hence the UTC conversion.
    std::time_t now = std::time(nullptr);
    std::tm utc{};
#if defined(_WIN32)
    // The two functions take their arguments in opposite order: result first here, time first in
    // gmtime_r.
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    png_time modified{};
    png_convert_from_struct_tm(&modified, &utc);

    std::vector<png_text> texts(settings.outputText.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        const PngTextEntry &e = settings.outputText[i];
        texts[i].compression = e.compression ? PNG_TEXT_COMPRESSION_zTXt : PNG_TEXT_COMPRESSION_NONE;
        // These pointers borrow the strings of the thread's list, which must stay unchanged until
        // png_set_text has copied them. The casts only satisfy libpng's non-const fields.
        texts[i].key = const_cast<char *>(e.key.c_str());
        texts[i].text = const_cast<char *>(e.text.c_str());
        texts[i].text_length = e.text.size();
    }
    bool withProfile = state.outputIccProfile.Size() > 0;
    if (withProfile && !IccProfileAccepted(p, state.outputIccProfile)) {
        DebugMessage(2, "PNG output ICC profile is not a valid profile for this image; not written\n");
        withProfile = false;
    }
    PngCall(png, [&] {
        png_set_tIME(png, info, &modified);
        // The palette branch has already set the background for its images; this covers those with
        // an alpha channel and no palette.
        if (PngHasAlpha(static_cast<int>(p.colourType))) png_set_bKGD(png, info, &background);
        // The unit is passed on as it is, so `density` must already use PNG's codes: 0 for an
        // aspect ratio, 1 for per metre.
        png_set_pHYs(png, info, density.x, density.y, static_cast<int>(density.unit));
        if (p.gamma > 0) png_set_gAMA(png, info, p.gamma);
        if (!texts.empty()) png_set_text(png, info, texts.data(), static_cast<int>(texts.size()));
        if (withProfile)
            png_set_iCCP(png, info, "icm", 0, state.outputIccProfile.Data(),
                         static_cast<png_uint_32>(state.outputIccProfile.Size()));
        // Chunks set after this call would miss their place before the image data. The swap
        // concerns only the rows that follow: callers supply little-endian samples and PNG stores
        // the high byte first.
        png_write_info(png, info);
        if (p.bitDepth == 16) png_set_swap(png);
    });
}

void WriteRow(png_structp png, const BYTE *row) {
    PngCall(png, [&] { png_write_row(png, row); });
}

}  // namespace

UINT32 PngCodec::WriteImage(CPXIO &io, const PngWriteParams &p) {
    error = kErrNone;
    if (!p.image || (p.paletteColours >= 1 && p.paletteColours <= 256 && !p.palette)) {
        error = kErrBadArgument;
        return 0;
    }
    {
        // The inner scope destroys libpng's structures before the destination is asked for its
        // size.
        PngStructs s;
        if (!s.CreateWrite(&io)) {
            error = kErrPngCreate;
            return 0;
        }
        error = RunPng(kErrWrite, [&] {
            SetupWrite(state_, s.png, s.info, p, (p.flags & 1) ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, false,
                       density);
            int passes = 1;
            PngCall(s.png, [&] { passes = png_set_interlace_handling(s.png); });
            PngProgress progress(p.height, passes);
            // Every pass is given all rows and libpng picks the pixels it needs, so an interlaced
            // image of 100 rows takes 700 row calls.
            for (int pass = 0; pass < passes; ++pass) {
                for (UINT32 y = 0; y < p.height; ++y) {
                    WriteRow(s.png, p.image + static_cast<ptrdiff_t>(y) * p.rowStride);
                    progress.Row();
                }
            }
            PngCall(s.png, [&] { png_write_end(s.png, nullptr); });
        });
    }
    UINT32 size = 0;
    // Zero is also returned when the write succeeded but the size could not be had; this function
    // then leaves `error` at kErrNone.
    if (error != kErrNone || !io.GetSize(&size)) return 0;
    return size;
}

PngWriteLines *PngCodec::OpenWriteLines(CPXIO &io, const PngWriteParams &p) {
    error = kErrNone;
    if (p.paletteColours >= 1 && p.paletteColours <= 256 && !p.palette) {
        error = kErrBadArgument;
        return nullptr;
    }
    std::unique_ptr<PngWriteLines> handle = NewLineHandle<PngWriteLines>(io, true, error);
    if (!handle) return nullptr;
    handle->height = p.height;
    // All leading chunks go out now, so later changes to the thread's text, profile or
    // transparency do not affect this file. If this fails, some bytes may already have reached the
    // destination.
    error = RunPng(kErrWrite, [&] {
        SetupWrite(state_, handle->structs.png, handle->structs.info, p, PNG_INTERLACE_NONE, true, density);
    });
    return error == kErrNone ? PublishLineState(std::move(handle)) : nullptr;
}

BOOL PngCodec::WriteLine(PngWriteLines *lines, const BYTE *row) {
    error = kErrNone;
    if (!lines || !row) {
        error = kErrBadArgument;
        return FALSE;
    }
    // Tested before libpng is called, so a surplus row has its own code and leaves the handle
    // usable for closing.
    if (lines->rows >= lines->height) {
        error = kErrPastLastLine;
        return FALSE;
    }
    error = RunPng(kErrWrite, [&] {
        WriteRow(lines->structs.png, row);
        ++lines->rows;
    });
    return error == kErrNone ? TRUE : FALSE;
}

BOOL PngCodec::CloseWriteLines(PngWriteLines *handle) {
    if (!handle) {
        error = kErrBadArgument;
        return FALSE;
    }
    // As with the reader, the handle is gone after this, whatever the outcome. Closing after 99 of
    // 100 rows frees it, returns kErrWrite and leaves the file without its end chunk.
    const std::unique_ptr<PngWriteLines> lines = ReclaimLineState(handle);
    if (!lines) {
        error = kErrInvalidIO;
        return FALSE;
    }
    error = RunPng(kErrWrite, [&] {
        // Ending the file with rows missing would close a truncated image
        // stream under a valid-looking IEND.
        if (lines->rows < lines->height) throw PngFail{kErrWrite};
        PngCall(lines->structs.png, [&] { png_write_end(lines->structs.png, nullptr); });
    });
    return error == kErrNone ? TRUE : FALSE;
}
