// The TIFF writers: one page, several pages from arrays or a callback, and
// one page row by row. Every page is one of five layouts and gets the
// thread's settings, data blocks, output ICC profile and output tags.
#include "codecs/codec_util.h"
#include "core/checked_size.h"
#include "core/errors.h"
#include "core/line_registry.h"
#include "core/progress.h"
#include "core/thread_state.h"
#include "core/version.h"
#include "libcodecs/tiff/tiff_codec.h"
#include "libcodecs/tiff/tiff_io.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

namespace {

// Turns a caller's pixel depth into the layout that decides the sample tags and the row size. A
// depth other than 1, 4, 8, 24 or 32 returns false and leaves `layout` as it was.
bool LayoutFor(int bitsPerPixel, TiffLayout &layout) {
    switch (bitsPerPixel) {
        case 1: layout = kTiffLayoutOneBit; return true;
        case 4: layout = kTiffLayoutPalette4; return true;
        case 8: layout = kTiffLayoutPalette8; return true;
        case 24: layout = kTiffLayoutRgb; return true;
        case 32: layout = kTiffLayoutRgba; return true;
        default: return false;
    }
}

// The inverse of LayoutFor, used to size rows. The default branch stands for kTiffLayoutRgba, so a
// new layout needs its own case here or its rows would be sized at 32 bits a pixel.
uint32_t BitsOf(TiffLayout layout) {
    switch (layout) {
        case kTiffLayoutOneBit: return 1;
        case kTiffLayoutPalette4: return 4;
        case kTiffLayoutPalette8: return 8;
        case kTiffLayoutRgb: return 24;
        default: return 32;
    }
}

bool IsPaletteLayout(TiffLayout layout) { return layout == kTiffLayoutPalette8 || layout == kTiffLayoutPalette4; }

// A 4 or 8-bit page is written as grey with flag 2, and as grey when it is
// JPEG-compressed (JPEG has no palette images).
bool WrittenAsGrey(TiffLayout layout, const TiffPageSpec &page, UINT32 flags) {
    return IsPaletteLayout(layout) && ((flags & kTiffWriteGrey) || page.compression == COMPRESSION_JPEG);
}

// Checks a page before anything is written: an image, a depth the writers
// take and the palette a colour map needs.
bool PageValid(const TiffPageSpec &page, UINT32 flags, TiffLayout &layout, bool allowFourBit) {
    // LayoutFor comes last in this test but still before the checks below, because both of them
    // read the `layout` it fills in.
    if (!page.image || page.width == 0 || page.height == 0 || !LayoutFor(page.bitsPerPixel, layout)) return false;
    if (!allowFourBit && layout == kTiffLayoutPalette4) return false;
    // A palette is needed just when a colour map will be written. An 8-bit page without one passes
    // with kTiffWriteGrey or COMPRESSION_JPEG, but is refused with COMPRESSION_LZW and no grey
    // flag.
    return !(IsPaletteLayout(layout) && !WrittenAsGrey(layout, page, flags) && !page.palette);
}

// Replaces some unsuitable compressions with none instead of failing the page. The CCITT schemes
// code bilevel images, so an 8-bit page asked for COMPRESSION_CCITTFAX4 is written uncompressed,
// and a 1-bit page asked for JPEG gets 1, which is COMPRESSION_NONE. A 0 also means none. Other
// values reach libtiff unchanged.
int CompressionFor(TiffLayout layout, int compression) {
    if (layout == kTiffLayoutOneBit) return (compression == 0 || compression == COMPRESSION_JPEG) ? 1 : compression;
    switch (compression) {
        case 0:
        case COMPRESSION_CCITTRLE:
        case COMPRESSION_CCITTFAX3:
        case COMPRESSION_CCITTFAX4:
        case COMPRESSION_CCITTRLEW: return COMPRESSION_NONE;
        default: return compression;
    }
}

// A packed row of the layout, refused (nullopt) above the largest block: the
// writer copies each row into a scratch block of this size, and a size cut
// to 32 bits would hand libtiff a short row.
std::optional<uint32_t> RowBytesOf(TiffLayout layout, uint32_t width) {
    return CheckedRowBytes(width, BitsOf(layout));
}

// libtiff knows these two tags only once its JPEG codec has been selected, so the calls come after
// TIFFTAG_COMPRESSION is set. A thread without state gets quality 75.
void SetJpegSettings(TIFF *tif) {
    CPXThreadState *state = PeekThreadState();
    TIFFSetField(tif, TIFFTAG_JPEGQUALITY, state ? state->tiff.jpegQuality : 75);
    // Mode 0 keeps the quantisation and Huffman tables inside each strip's own JPEG data instead
    // of a shared JPEGTables tag.
    TIFFSetField(tif, TIFFTAG_JPEGTABLESMODE, 0);
}

// An empty block leaves its tag out of the page. The count is cast because TIFFSetField is
// variadic: libtiff reads a 32-bit count here, and a wider Size() result would not match it.
void SetBlock(TIFF *tif, uint32_t tag, const PXArray<uint8_t> &block) {
    if (block.Size() > 0 && block.Data()) TIFFSetField(tif, tag, static_cast<uint32_t>(block.Size()), block.Data());
}

}  // namespace

// Sets the tags that follow from the layout. It runs before SetPageTags, which reads the
// compression back and may ask libtiff for a default strip size. It returns false when a colour
// map is due but the page has no palette; StartPage can still meet that case because
// OpenWriteLines does not call PageValid.
bool TiffCodec::SetLayoutTags(TIFF *tif, TiffLayout layout, const TiffPageSpec &page, UINT32 flags) {
    const int compression = CompressionFor(layout, page.compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    uint16_t bits = 8;
    switch (layout) {
        case kTiffLayoutRgb:
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
            if (compression == COMPRESSION_JPEG) SetJpegSettings(tif);
            break;
        case kTiffLayoutPalette8:
        case kTiffLayoutPalette4: {
            // Kept past the switch, since the predictor test at the end depends on the sample
            // size.
            bits = layout == kTiffLayoutPalette8 ? 8 : 4;
            const bool grey = WrittenAsGrey(layout, page, flags);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_PALETTE);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
            if (grey) {
                SetJpegSettings(tif);
            } else {
                if (!page.palette) {
                    error = kErrBadArgument;
                    return false;
                }
                // libtiff takes 2 to the power of BITSPERSAMPLE entries from each array, so that
                // tag has to be set before the colour map. A 4-bit page fills and hands over 16
                // entries, and the rest of the arrays stays unused.
                const int n = layout == kTiffLayoutPalette8 ? 256 : 16;
                uint16_t r[256], g[256], b[256];
                for (int i = 0; i < n; ++i) {
                    // TIFF colour maps hold 16-bit values, so each 8-bit palette component goes
                    // through the `widen` table.
                    r[i] = widen[page.palette[i].rgbRed];
                    g[i] = widen[page.palette[i].rgbGreen];
                    b[i] = widen[page.palette[i].rgbBlue];
                }
                TIFFSetField(tif, TIFFTAG_COLORMAP, r, g, b);
            }
            break;
        }
        case kTiffLayoutOneBit:
            bits = 1;
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                         (flags & kTiffWriteMinIsBlack) ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
            break;
        case kTiffLayoutRgba:
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            // The rows are written byte for byte as they come, so the flag must match what the
            // image already holds: four inks, or three colours and alpha.
            if (flags & kTiffWriteCmyk) {
                TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
                TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
            } else {
                // Associated alpha tells readers that the colours are already multiplied by alpha.
                // The tag takes a count and an array, hence the address of a variable.
                const uint16_t associated = EXTRASAMPLE_ASSOCALPHA;
                TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
                TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &associated);
            }
            TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
            if (compression == COMPRESSION_JPEG) SetJpegSettings(tif);
            break;
    }
    // The differencing predictor works on 8-bit samples here (libtiff
    // refuses it for 1 and 4 bits).
    if ((flags & kTiffWritePredictor) && bits == 8 &&
        (compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE ||
         compression == COMPRESSION_DEFLATE))
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    return true;
}

// Sets the tags that do not depend on the layout. `resolution` must hold this page's values before
// the call. A thread without state gets orientation 1, libtiff's default strip size and no data
// blocks.
bool TiffCodec::SetPageTags(TIFF *tif, const TiffPageSpec &page) {
    CPXThreadState *state = PeekThreadState();
    const TiffThreadSettings *settings = state ? &state->tiff : nullptr;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, settings ? settings->orientation : 1);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, resolution.unit);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<double>(resolution.x));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<double>(resolution.y));
    char software[1024];
    std::snprintf(software, sizeof software, "Pexilar (%s), using %s", kVersionText, TIFFGetVersion());
    TIFFSetField(tif, TIFFTAG_SOFTWARE, software);
    // Read back from the file instead of taken from page.compression, because CompressionFor may
    // have replaced the requested value.
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    const int strip = settings ? settings->rowsPerStrip : -1;
    // A JPEG page becomes one strip of its full height. Otherwise a positive setting is used as it
    // is, -1 asks libtiff for its default, and other values such as 0 leave one row a strip. With
    // a setting of 16, a page of 100 rows gets 7 strips.
    uint32_t rowsPerStrip = 1;
    if (compression == COMPRESSION_JPEG) rowsPerStrip = page.height;
    else if (strip > 0) rowsPerStrip = static_cast<uint32_t>(strip);
    else if (strip == -1) rowsPerStrip = TIFFDefaultStripSize(tif, 0);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    if (settings) {
        SetBlock(tif, TIFFTAG_XMLPACKET, settings->xmpBlock);
        SetBlock(tif, TIFFTAG_TIFFANNOTATIONDATA, settings->annotationBlock);
        // The ICC profile sits in the thread state itself, not in its TIFF settings; `settings`
        // being set implies that `state` is too.
        SetBlock(tif, TIFFTAG_ICCPROFILE, state->outputIccProfile);
        SetBlock(tif, TIFFTAG_PHOTOSHOP, settings->photoshopBlock);
    }
    // This can leave a status in `error`, which is why WriteSingle and AddPage reset it before
    // they write rows.
    TiffOutputTagWriter(tif, error);
    return true;
}

namespace {

// Builds the writer in three steps and undoes the earlier ones when a later one fails, so the
// caller gets a complete writer, or null with `error` set. FinishWriter releases a complete one.
TiffLineWriter *OpenWriter(CPXIO &io, const char *mode, int &error) {
    // GPTR zeroes the memory, so pointers and counters start at 0. No constructor or destructor
    // runs, so TiffLineWriter must stay a type that needs neither.
    auto *writer = static_cast<TiffLineWriter *>(GlobalAlloc(GPTR, sizeof(TiffLineWriter)));
    if (!writer) {
        error = kErrNoMemory;
        return nullptr;
    }
    // libtiff uses the IO until the file is closed, which in row-by-row writing happens after
    // OpenWriteLines has returned. The writer therefore owns a copy.
    writer->io = new (std::nothrow) CPXIO(io);
    if (!writer->io) {
        GlobalFree(writer);
        error = kErrNoMemory;
        return nullptr;
    }
    writer->tif = TiffOpenOnIO(writer->io, mode);
    if (!writer->tif) {
        delete writer->io;
        GlobalFree(writer);
        error = kErrTiffLibrary;
        return nullptr;
    }
    return writer;
}

const char *ModeFor(UINT32 flags) { return (flags & kTiffWriteAppend) ? "a" : "wW"; }

}  // namespace

// Tags of a new page on an open writer: layout, then the page's own.
TiffLineWriter *TiffCodec::StartPage(CPXIO &io, TiffLayout layout, const TiffPageSpec &page, UINT32 flags) {
    // OpenWriteLines comes here without PageValid, so an empty size has to be caught again.
    if (page.width == 0 || page.height == 0) {
        error = kErrBadArgument;
        return nullptr;
    }
    // Settled before OpenWriter, so a page that is too wide fails without its destination being
    // opened.
    const auto rowBytes = RowBytesOf(layout, page.width);
    if (!rowBytes) {
        error = kErrNoMemory;
        return nullptr;
    }
    TiffLineWriter *writer = OpenWriter(io, ModeFor(flags), error);
    if (!writer) return nullptr;
    writer->rowsWritten = 0;
    writer->rowsExpected = page.height;
    writer->rowBytes = *rowBytes;
    if (!SetLayoutTags(writer->tif, layout, page, flags)) {
        // FinishWriter can set kErrWrite; the reason the tags were refused is the one to report.
        const int keep = error;
        FinishWriter(writer);
        error = keep;
        return nullptr;
    }
    SetPageTags(writer->tif, page);
    return writer;
}

// Expects a packed image, top row first, with no padding between rows: a 24-bit page 10 pixels
// wide has rows of 30 bytes, so row 2 starts at byte 60.
bool TiffCodec::WritePageRows(TiffLineWriter *writer, const TiffPageSpec &page) {
    // libtiff may change the row it is given (predictors, byte swapping).
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[writer->rowBytes ? writer->rowBytes : 1]);
    if (!scratch) {
        error = kErrNoMemory;
        return false;
    }
    StepProgress progress;
    for (uint32_t y = 0; y < page.height; ++y) {
        std::memcpy(scratch.get(), page.image + static_cast<size_t>(y) * writer->rowBytes, writer->rowBytes);
        if (!WriteLine(writer, scratch.get())) return false;
        // A cancel takes effect between rows. The writer stays open, and the caller still has to
        // finish it.
        if (!progress.Done(static_cast<int>(y), static_cast<int>(page.height))) {
            error = kErrCancelled;
            return false;
        }
    }
    return true;
}

// rowsWritten is both the count and the index of the next row, so rows go in from top to bottom.
// With rowsExpected at 3, three calls write rows 0, 1 and 2 and a fourth gets kErrPastLastLine. A
// failed write leaves the count where it was.
BOOL TiffCodec::WriteLine(TiffLineWriter *writer, const BYTE *row) {
    if (!writer || !row) {
        error = kErrBadArgument;
        return FALSE;
    }
    if (writer->rowsWritten >= writer->rowsExpected) {
        error = kErrPastLastLine;
        return FALSE;
    }
    if (TIFFWriteScanline(writer->tif, const_cast<BYTE *>(row), writer->rowsWritten, 0) < 0) {
        error = kErrWrite;
        return FALSE;
    }
    ++writer->rowsWritten;
    error = kErrNone;
    return TRUE;
}

// libtiff writes the last directory when the file is flushed or closed, and
// TIFFClose does not tell whether that worked: the flush does.
bool TiffCodec::FinishWriter(TiffLineWriter *writer) {
    const bool flushed = TIFFFlush(writer->tif) != 0;
    TiffCloseOnIO(writer->tif);
    // The IO copy is deleted after the close, which may still write through it. The writer is
    // freed whether or not the flush worked, so callers must not touch it afterwards.
    delete writer->io;
    GlobalFree(writer);
    if (!flushed) {
        error = kErrWrite;
        return false;
    }
    return true;
}

BOOL TiffCodec::CloseWriteLines(TiffLineWriter *writer) {
    if (!writer) {
        error = kErrBadArgument;
        return FALSE;
    }
    error = kErrNone;
    // The registry is asked before the writer is dereferenced, so a handle it does not hold ends
    // in kErrInvalidIO with nothing freed.
    if (!UnregisterLineHandle(writer, LineKindOf<TiffLineWriter>())) {
        error = kErrInvalidIO;
        return FALSE;
    }
    return FinishWriter(writer) ? TRUE : FALSE;
}

// Checks just the depth itself; StartPage checks the size and SetLayoutTags the palette.
// page.image plays no part, because the rows arrive later through WriteLine.
TiffLineWriter *TiffCodec::OpenWriteLines(CPXIO &io, const TiffPageSpec &page, UINT32 flags) {
    error = kErrNone;
    TiffLayout layout = kTiffLayoutRgb;
    if (!LayoutFor(page.bitsPerPixel, layout)) {
        error = kErrBadArgument;
        return nullptr;
    }
    // The handle goes to the caller: live in the registry until destroyed.
    TiffLineWriter *writer = StartPage(io, layout, page, flags);
    if (writer) RegisterLineHandle(writer, LineKindOf<TiffLineWriter>());
    return writer;
}

// Returns the size of the written destination, or 0 with `error` set. It accepts 4-bit pages,
// which WriteMulti and WriteViaCallback refuse.
UINT32 TiffCodec::WriteSingle(CPXIO &io, const TiffPageSpec &page, UINT32 flags) {
    error = kErrNone;
    TiffLayout layout = kTiffLayoutRgb;
    if (!PageValid(page, flags, layout, true)) {
        error = kErrBadArgument;
        return 0;
    }
    TiffLineWriter *writer = StartPage(io, layout, page, flags);
    if (!writer) return 0;
    // The rows' outcome replaces the output tags' status.
    error = kErrNone;
    const bool rows = WritePageRows(writer, page);
    // The writer must be finished even after a failed row, and that may set another error, so the
    // first cause is saved and put back.
    const int rowError = error;
    const bool finished = FinishWriter(writer);
    if (!rows) error = rowError;
    if (!rows || !finished) return 0;
    return WrittenSize(error, io);
}

// A page of a multi-page file: the directory before it written (checked),
// then its tags and rows.
bool TiffCodec::AddPage(TiffLineWriter *writer, const TiffPageSpec &page, UINT32 flags, bool first) {
    TiffLayout layout = kTiffLayoutRgb;
    // The result is ignored because both callers have already passed the page through PageValid.
    LayoutFor(page.bitsPerPixel, layout);
    const auto rowBytes = RowBytesOf(layout, page.width);
    if (!rowBytes) {
        error = kErrNoMemory;
        return false;
    }
    // The first page has no directory before it. For a later one this call ends the previous page
    // and starts an empty directory, so the tags below are set again for each page.
    if (!first && !TIFFWriteDirectory(writer->tif)) {
        error = kErrWrite;
        return false;
    }
    writer->rowsWritten = 0;
    writer->rowsExpected = page.height;
    writer->rowBytes = *rowBytes;
    if (!SetLayoutTags(writer->tif, layout, page, flags)) return false;
    SetPageTags(writer->tif, page);
    error = kErrNone;
    return WritePageRows(writer, page);
}

// Closes the file; the destination's size, or 0 when the pages or the close
// failed (the pages' error kept).
UINT32 TiffCodec::Finish(CPXIO &io, TiffLineWriter *writer, bool pagesWritten) {
    const int keep = error;
    const bool finished = FinishWriter(writer);
    if (!pagesWritten) {
        error = keep;
        return 0;
    }
    if (!finished) return 0;
    return WrittenSize(error, io);
}

UINT32 TiffCodec::WriteMulti(CPXIO &io, const TiffPageSpec *pages, const ResolutionRecord *const *resolutions,
                             int count, UINT32 flags) {
    error = kErrNone;
    // The whole list is checked before the file is opened, so a bad page in the middle leaves the
    // destination untouched.
    for (int i = 0; i < count; ++i) {
        TiffLayout layout = kTiffLayoutRgb;
        if (!PageValid(pages[i], flags, layout, false)) {
            error = kErrBadArgument;
            return 0;
        }
    }
    if (flags & kTiffWriteAppend) {
        const IOManager *m = io.Manager();
        if (!m || !m->destination || !m->append) {
            error = kErrBadArgument;
            return 0;
        }
    }
    TiffLineWriter *writer = OpenWriter(io, ModeFor(flags), error);
    if (!writer) return 0;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        // SetPageTags reads this member, so it is set before each AddPage. A missing array or a
        // null entry gives 1, 1, 1.
        resolution = resolutions && resolutions[i] ? *resolutions[i] : ResolutionRecord{1, 1, 1};
        ok = AddPage(writer, pages[i], flags, i == 0);
    }
    return Finish(io, writer, ok);
}

// Pulls pages until the callback returns false. Each page can be checked only when it arrives, so
// a bad one stops the loop after earlier pages have been written, and the result is then 0.
UINT32 TiffCodec::WriteViaCallback(CPXIO &io, PageCallback callback, UINT_PTR user, UINT32 flags) {
    error = kErrNone;
    if (!callback) {
        error = kErrBadArgument;
        return 0;
    }
    TiffLineWriter *writer = OpenWriter(io, "wW", error);
    if (!writer) return 0;
    // Declared outside the loop, so a callback that leaves it alone keeps the previous page's
    // resolution. The other values are reset before each call.
    ResolutionRecord record{0, 0, 0};
    bool ok = true;
    for (int index = 0; ok; ++index) {
        void *image = nullptr;
        int width = 0, height = 0, bits = 0, compression = 1;
        RGBQUAD *palette = nullptr;
        if (!callback(&image, &width, &height, &palette, &bits, &compression, &record, user)) break;
        TiffPageSpec page;
        page.image = static_cast<const BYTE *>(image);
        // A negative size becomes 0, which PageValid refuses; a bare cast would turn -1 into
        // 4294967295.
        page.width = width > 0 ? static_cast<UINT32>(width) : 0;
        page.height = height > 0 ? static_cast<UINT32>(height) : 0;
        page.bitsPerPixel = bits;
        page.palette = palette;
        page.compression = compression;
        TiffLayout layout = kTiffLayoutRgb;
        if (!PageValid(page, flags, layout, false)) {
            error = kErrBadArgument;
            ok = false;
            break;
        }
        resolution = record;
        ok = AddPage(writer, page, flags & ~kTiffWriteAppend, index == 0);
    }
    return Finish(io, writer, ok);
}
