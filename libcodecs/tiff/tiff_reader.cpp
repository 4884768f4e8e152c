// The page reader: 1-bit and 8-bit pages decoded here strip by strip or tile
// by tile, true-colour pages through the RGBA reader, every depth put upright
// from its Orientation tag (TIFF 6.0, section 8).
#include "codecs/codec_util.h"
#include "core/checked_convert.h"
#include "core/debug.h"
#include "core/thread_state.h"
#include "imaging/blend/overlay_1bit.h"
#include "imaging/colour/conversions.h"
#include "imaging/colour/row_convert.h"
#include "imaging/geometry/flip.h"
#include "imaging/geometry/rotate_worker.h"
#include "imaging/geometry/scratch.h"
#include "libcodecs/metadata/resolution.h"
#include "libcodecs/tiff/rgba_reader.h"
#include "libcodecs/tiff/tiff_codec.h"
#include "libcodecs/tiff/tiff_io.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Consulted only when a 1-bit page has no Photometric tag: OneBit then takes 0 as white for these
// compressions and 0 as black for the others.
bool IsFaxCompression(uint16_t c) {
    return c == COMPRESSION_CCITTRLE || c == COMPRESSION_CCITTFAX3 || c == COMPRESSION_CCITTFAX4 ||
           c == COMPRESSION_CCITTRLEW;
}

// How an image read bottom-up is put upright: a quarter turn first, then the
// flips. A DIB is stored bottom-up, so its vertical flip is the inverse.
struct OrientationPlan {
    // Zero and up means turn, since ApplyOrientation tests turn >= 0 and passes the value on to
    // the rotation. A new code must therefore never be negative.
    int turn = -1;  // -1 none, else a quarter-turn code
    bool vflip = false;
    bool hflip = false;
};

// Maps the tag to steps for an image whose first file row lies at the bottom. Orientation 1 then
// needs only a vertical flip to read top-down, and orientation 4 needs nothing. Values outside 2
// to 8, including the 0 of an absent tag, fall to the default and act as 1.
OrientationPlan OrientationSteps(int orientation, bool dib) {
    OrientationPlan p;
    switch (orientation) {
        case 2: p.vflip = p.hflip = true; break;
        case 3: p.hflip = true; break;
        case 4: break;
        case 5: p.turn = kTurnClockwise; break;
        case 6: p.turn = kTurnCounterClockwise; p.vflip = true; break;
        case 7: p.turn = kTurnCounterClockwise; break;
        case 8: p.turn = kTurnCounterClockwise; p.hflip = true; break;
        default: p.vflip = true; break;
    }
    // Toggling is enough because the vertical flip is the last vertical step either way:
    // orientation 1 ends with no flip for a DIB, while orientation 4 gains one.
    if (dib) p.vflip = !p.vflip;
    return p;
}

// Row bytes of an image `width` pixels wide: packed, or padded for a DIB.
uint32_t RowBytesFor(uint32_t width, uint32_t bits, bool dib) {
    // For 10 pixels of 1 bit this gives 2 bytes packed and 4 for a DIB. An overflowing DIB stride
    // comes back as 0 instead of an error, so sizes must have been checked beforehand, as
    // ImageRoom does for the 1-bit and 8-bit paths.
    return dib ? DibRowStride(width, bits).value_or(0) : static_cast<uint32_t>((static_cast<uint64_t>(width) * bits + 7) / 8);
}

// The room an image needs: its rows, and after a quarter turn the turned rows.
std::optional<uint32_t> ImageRoom(uint32_t width, uint32_t height, uint32_t bits, bool dib, bool turns) {
    // Empty means that a row or the whole image overflows the checked arithmetic. PlacedImage
    // keeps that empty value and turns it into an allocation failure.
    auto stride = dib ? DibRowStride(width, bits) : CheckedRowBytes(width, bits);
    auto bytes = stride ? CheckedSize({*stride, height}) : std::nullopt;
    if (!bytes || !turns) return bytes;
    auto turnedStride = dib ? DibRowStride(height, bits) : CheckedRowBytes(height, bits);
    auto turned = turnedStride ? CheckedSize({*turnedStride, width}) : std::nullopt;
    if (!turned) return std::nullopt;
    // The larger of the two is needed because ApplyOrientation copies the turned rows back over
    // the same block. A packed 1-bit image of 10 by 3 takes 2 * 3 = 6 bytes, but turned it takes 1
    // * 10 = 10, so 10 are reserved.
    return std::max(*bytes, *turned);
}

// Applies the plan to an image whose rows were placed as the plan says
// (top-down when there is no turn and a vertical flip, else bottom-up).
// Width and height become the upright image's.
int ApplyOrientation(BYTE *image, uint32_t &width, uint32_t &height, uint32_t bits, bool dib,
                     const OrientationPlan &plan) {
    // Returns kErrNone or an error code and works in place. The block must already have room for
    // the turned rows when the plan holds a turn.
    uint32_t stride = RowBytesFor(width, bits, dib);
    ImageWorker worker;
    if (plan.turn >= 0) {
        const uint32_t turnedStride = RowBytesFor(height, bits, dib);
        auto scratch = AllocateScratch(static_cast<uint64_t>(turnedStride) * width);
        if (!scratch) return kErrNoMemory;
        const size_t turnedBytes = static_cast<size_t>(turnedStride) * width;
        // Padding bits or bytes that the turn leaves unwritten come out as zero, not as old
        // scratch contents.
        std::memset(scratch.get(), 0, turnedBytes);
        RotateWorker rotate;
        const BOOL ok = bits == 1 ? rotate.QuickRotate1Bit(image, width, height, stride, scratch.get(), turnedStride,
                                                           static_cast<UINT32>(plan.turn) | 8u)
                                  : rotate.QuickRotateImage(image, width, height, stride, scratch.get(), turnedStride,
                                                            static_cast<UINT32>(plan.turn), bits / 8);
        // A rotation that fails without setting its own error must still yield a non-zero code,
        // because callers take zero as success.
        if (!ok) return rotate.error ? rotate.error : kErrBadArgument;
        std::memcpy(image, scratch.get(), turnedBytes);
        // From here on width, height and stride describe the turned image, and both flips below
        // rely on that. A flip with the old stride would mix up rows.
        std::swap(width, height);
        stride = turnedStride;
        // The vertical flip is done only inside the turn branch. Without a turn the rows were
        // already placed top-down, or the flip was folded into the raster read, and a second flip
        // here would undo it.
        if (plan.vflip && !VerticalFlipImage(worker, image, stride, height)) return worker.error;
    }
    if (plan.hflip) {
        const BOOL ok = bits == 1 ? FlipHorizontal1Bit(worker, image, width, height, stride)
                                  : HorizontalFlipImage(worker, image, width, height, bits / 8, stride);
        if (!ok) return worker.error;
    }
    return kErrNone;
}

// Rows go top-down only when the plan ends in a vertical flip of an
// unturned image; the flip is then already done.
bool PlaceTopDown(const OrientationPlan &plan) { return plan.turn < 0 && plan.vflip; }

// Adapts ReportProgress to the callback form of the RGBA reader and reverses its sense: 0 while
// the work may go on, 1 once it is cancelled. TrueColour installs it in the handle's extras.
int TiffRowProgress(uint32_t row, uint32_t rows, UINT_PTR) {
    return ReportProgress(static_cast<int>(row), static_cast<int>(rows)) ? 0 : 1;
}

// Tags that are absent leave their zeros in place, since the plain TIFFGetField supplies no
// default. Fractions are dropped, so 72.9 becomes 72.
ResolutionRecord ReadTiffResolution(TIFF *tif) {
    uint16_t unit = 0;
    float x = 0, y = 0;
    TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y);
    return ResolutionRecord{TruncToUInt32(x), TruncToUInt32(y), unit};
}

// Needs the TIFF handle still open, as the resolution is read here and converted to the pixels per
// metre of a DIB. Width and height must be those after orientation. The positive height marks the
// rows as bottom-up, which is how the DIB plans leave them.
void PutHeader(BYTE *dib, TIFF *tif, uint32_t width, uint32_t height, uint32_t bits, uint32_t colours) {
    ResolutionRecord r = ReadTiffResolution(tif);
    ConvertResolution(&r, kResolutionTiff, kResolutionDib);
    DibHeader h;
    h.width = static_cast<int32_t>(width);
    h.height = static_cast<int32_t>(height);
    h.bitCount = static_cast<uint16_t>(bits);
    h.sizeImage = DibRowStride(width, bits).value_or(0) * height;
    h.xPelsPerMeter = static_cast<int32_t>(r.x);
    h.yPelsPerMeter = static_cast<int32_t>(r.y);
    h.clrUsed = colours;
    WriteDibHeader(dib, h);
}

// A zero-filled decode buffer of at least what libtiff decodes and what the
// row copies read.
ZeroedBuffer DecodeBuffer(tmsize_t libtiffBytes, uint64_t needed, size_t &size) {
    // A negative size from libtiff counts as 0, and the floor of 1 avoids an empty allocation.
    // Taking the larger of the two needs matters because the row loops step by their own pitch,
    // which can exceed what libtiff reports.
    const uint64_t want = std::max<uint64_t>({static_cast<uint64_t>(std::max<tmsize_t>(libtiffBytes, 0)), needed, 1});
    auto checked = CheckedSize({want});
    if (!checked) return nullptr;
    // Set only when the size passes the check; on the null return above, the caller's value stays
    // as it was.
    size = *checked;
    return AllocZeroed(size);
}

struct PageGeometry {
    uint32_t width = 0, height = 0;
    bool tiled = false;
    uint32_t rowsPerStrip = 0;  // stripped pages; 0 in the file is stepped as 1
    uint32_t tileWidth = 0, tileLength = 0;
};

// Returns false for an empty page or an empty tile, so the row and column loops can divide the
// page without a zero step. Only the fields for the page's own layout are filled; the others stay
// 0.
bool ReadGeometry(TIFF *tif, PageGeometry &g) {
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &g.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &g.height);
    if (g.width == 0 || g.height == 0) return false;
    g.tiled = TIFFIsTiled(tif) != 0;
    if (g.tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &g.tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &g.tileLength);
        return g.tileWidth > 0 && g.tileLength > 0;
    }
    g.rowsPerStrip = g.height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &g.rowsPerStrip);
    // The strip loops advance by this value, so a 0 would keep them on the first row for ever.
    if (g.rowsPerStrip == 0) g.rowsPerStrip = 1;
    // The default that libtiff gives for a missing tag is 2^32 - 1, meaning one strip for the
    // whole page. Capping it at the height keeps the decode buffer no larger than the page needs.
    g.rowsPerStrip = std::min(g.rowsPerStrip, g.height);
    return true;
}

// The first sample of each of `width` pixels of one decoded row, as 8-bit
// values: samples of 1 to 8 bits as they are, 16-bit grey scaled to 8 bits.
class FirstSampleRow {
public:
    FirstSampleRow(unsigned bits, unsigned samples) : bits_(bits), samples_(samples) {}
    // Depths of 9 to 15 bits and above 16 are refused, and 16-bit data passes only as grey.
    // EightBit must ask this before it converts, because Convert itself does no such check.
    static bool Supported(unsigned bits, uint16_t photometric) {
        return (bits >= 1 && bits <= 8) ||
               (bits == 16 && (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK));
    }
    // Bytes a row of `width` pixels takes in the decoded data.
    uint64_t RowBytes(uint32_t width) const { return (static_cast<uint64_t>(width) * samples_ * bits_ + 7) / 8; }
    // Writes one byte for each pixel. The input must hold RowBytes(width) bytes; the decode loops
    // ensure this by making their pitch at least that long.
    void Convert(const uint8_t *in, BYTE *out, uint32_t width) const {
        if (bits_ == 16) {
            for (uint32_t x = 0; x < width; ++x) {
                uint16_t v;
                // Copied bytewise because a row in the decode buffer need not be aligned for a
                // 16-bit load.
                std::memcpy(&v, in + static_cast<size_t>(x) * samples_ * 2, 2);
                // The product is at most 65535 * 255 = 16711425, which fits in 32 bits. The
                // division rounds down: 65535 gives 255 and 32768 gives 127.
                out[x] = static_cast<BYTE>(static_cast<uint32_t>(v) * 255 / 65535);
            }
        } else if (samples_ == 1) {
            UnpackBufferTo8Bit(worker_, in, width, 1, bits_, out);
        } else {
            // Samples are packed from the high bit down with the further samples in between, so
            // pixel x starts at bit x * samples * bits. With 2 samples of 6 bits, pixel 1 starts
            // at bit 12: byte 1, offset 4.
            const unsigned mask = (1u << bits_) - 1;
            for (uint32_t x = 0; x < width; ++x) {
                const uint64_t bit = static_cast<uint64_t>(x) * samples_ * bits_;
                // The sample spans at most two bytes; the second is read only
                // when the sample reaches into it.
                const size_t at = static_cast<size_t>(bit / 8);
                const unsigned offset = static_cast<unsigned>(bit % 8);
                unsigned word = static_cast<unsigned>(in[at]) << 8;
                // Reading the second byte without this test could run past the end of the last
                // row. In the 6-bit case, 4 + 6 = 10 exceeds 8, so the next byte is needed; a
                // 4-bit sample at offset 4 ends exactly at the byte's edge and needs none.
                if (offset + bits_ > 8) word |= in[at + 1];
                // The two bytes form a 16-bit window, and the shift brings the sample to its low
                // end: 16 - 4 - 6 = 6 places for the 6-bit case. The mask then removes the bits of
                // the sample before it.
                out[x] = static_cast<BYTE>((word >> (16 - offset - bits_)) & mask);
            }
        }
    }

private:
    unsigned bits_;
    unsigned samples_;
    // Mutable because Convert is const but the unpacking helper needs a worker. One FirstSampleRow
    // should therefore not be shared between threads.
    mutable ImageWorker worker_;
};

// The output block of a 1 or 8-bit page, its header bytes first, and where
// each file row goes in it.
class PlacedImage {
public:
    // Only computes sizes; nothing is allocated until Allocate is called. Base, Image and RowAt
    // are meaningful only after that call has succeeded.
    PlacedImage(const PageGeometry &g, uint32_t bits, bool dib, uint32_t header, const OrientationPlan &plan)
        : height_(g.height), stride_(RowBytesFor(g.width, bits, dib)), header_(header), topDown_(PlaceTopDown(plan)) {
        room_ = ImageRoom(g.width, g.height, bits, dib, plan.turn >= 0);
    }
    // Null with error 1 when the block cannot be had.
    BYTE *Allocate(int &error) {
        // The header is passed apart from the image room, and Image() later skips it, so row
        // offsets never include it.
        base_ = room_ ? AllocReaderOutput(out_, {*room_}, header_, error) : nullptr;
        if (!base_) error = kErrNoMemory;
        return base_;
    }
    BYTE *Base() const { return base_; }
    BYTE *Image() const { return base_ + header_; }
    uint32_t Stride() const { return stride_; }
    bool TopDown() const { return topDown_; }
    // With 100 rows, file row 0 goes to row 0 when the image is placed top-down and to row 99
    // otherwise. The file row must be below the height, or the bottom-up subtraction wraps round.
    BYTE *RowAt(uint32_t fileRow) const {
        return Image() + static_cast<size_t>(topDown_ ? fileRow : height_ - 1 - fileRow) * stride_;
    }
    // Frees the block and records the error: the reader's failure result.
    void *Fail(int &error, int code) {
        out_.Free();
        error = code;
        return nullptr;
    }
    // Hands the block to the caller.
    void *Release() { return out_.Release(); }

private:
    uint32_t height_, stride_, header_;
    bool topDown_;
    std::optional<uint32_t> room_;
    OutputImageBuffer out_;
    BYTE *base_ = nullptr;
};

class PageReader {
public:
    // The error is held by reference, so a code set in any of the readers lands directly in the
    // variable ReadPage passed in. The handle is borrowed: ReadPage opens and closes it.
    PageReader(TIFF *tif, UINT32 flags, int &error) : tif_(tif), flags_(flags), error_(error) {}
    void *OneBit(UINT32 *width, UINT32 *height, RGBQUAD *palette);
    void *EightBit(UINT32 *width, UINT32 *height, RGBQUAD *palette);
    void *TrueColour(UINT32 *width, UINT32 *height, int depth);

private:
    bool Dib() const { return (flags_ & kTiffReadDib) != 0; }
    // The Orientation tag as the page reader takes it: 0 when absent.
    int PageOrientation() const {
        uint16_t o = 0;
        TIFFGetField(tif_, TIFFTAG_ORIENTATION, &o);
        return o;
    }
    // A status left in the handle's extras is more exact than the general library error, so it
    // wins when it is not zero.
    int ReadFailure() const {
        const int status = TiffExtras(tif_).status;
        return status ? status : kErrTiffLibrary;
    }

    TIFF *tif_;
    UINT32 flags_;
    int &error_;
};

void *PageReader::OneBit(UINT32 *width, UINT32 *height, RGBQUAD *palette) {
    uint16_t bits = 1, samples = 1, compression = COMPRESSION_NONE, photometric = 0;
    TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_COMPRESSION, &compression);
    // A one-bit page with further samples (or separate planes of several)
    // would need rows the decoded strips do not hold.
    if (bits != 1 || samples != 1) {
        error_ = kErrNoPaletteOrDepth;
        return nullptr;
    }
    // An absent tag is guessed from the compression. The choice decides below whether the finished
    // bits are inverted, so it can turn the page into its negative.
    if (!TIFFGetField(tif_, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = IsFaxCompression(compression) ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
    PageGeometry g;
    if (!ReadGeometry(tif_, g)) {
        error_ = kErrTiffLibrary;
        return nullptr;
    }
    // The one-bit path applies the Orientation tag whatever the flags say.
    const OrientationPlan plan = OrientationSteps(PageOrientation(), Dib());
    // The 8 extra header bytes are the two colour table entries of 4 bytes each that a 1-bit DIB
    // carries between its header and its rows.
    PlacedImage placed(g, 1, Dib(), Dib() ? kDibHeaderSize + 8 : 0, plan);
    if (!placed.Allocate(error_)) return nullptr;
    BYTE *const base = placed.Base();
    BYTE *const image = placed.Image();
    const uint32_t stride = placed.Stride();
    const bool topDown = placed.TopDown();
    auto rowAt = [&](uint32_t fileRow) { return placed.RowAt(fileRow); };
    const tmsize_t scanline = TIFFScanlineSize(tif_);
    const uint32_t rowBytes = (g.width + 7) / 8;
    size_t bufferSize = 0;
    auto fail = [&](int code) { return placed.Fail(error_, code); };
    if (!g.tiled) {
        auto buffer = DecodeBuffer(TIFFStripSize(tif_),
                                   static_cast<uint64_t>(std::max<tmsize_t>(scanline, rowBytes)) * g.rowsPerStrip,
                                   bufferSize);
        if (!buffer) return fail(kErrNoMemory);  // "No space for strip buffer"
        // Must equal the pitch used for the buffer size above: the copy loop steps by it, and the
        // strip may hold rows longer than the visible pixels need.
        const size_t rowPitch = static_cast<size_t>(std::max<tmsize_t>(scanline, rowBytes));
        for (uint32_t row = 0; row < g.height; row += g.rowsPerStrip) {
            // The last strip can be shorter. With 100 rows and 32 per strip, the strips start at
            // 0, 32, 64 and 96, and the last one yields 4 rows; copying 32 would write outside the
            // image.
            const uint32_t rows = std::min(g.rowsPerStrip, g.height - row);
            const tmsize_t want = static_cast<tmsize_t>(std::min<uint64_t>(bufferSize, uint64_t{rows} * rowPitch));
            if (TIFFReadEncodedStrip(tif_, TIFFComputeStrip(tif_, row, 0), buffer.get(), want) < 0)
                return fail(kErrRead);
            for (uint32_t r = 0; r < rows; ++r) std::memcpy(rowAt(row + r), buffer.get() + r * rowPitch, rowBytes);
            if (!ReportProgress(static_cast<int>(row), static_cast<int>(g.height))) return fail(kErrCancelled);
        }
    } else {
        const tmsize_t tileRow = TIFFTileRowSize(tif_);
        const uint64_t tileRowBytes = std::max<uint64_t>(static_cast<uint64_t>(std::max<tmsize_t>(tileRow, 0)),
                                                         (uint64_t{g.tileWidth} + 7) / 8);
        auto buffer = DecodeBuffer(TIFFTileSize(tif_), tileRowBytes * g.tileLength, bufferSize);
        if (!buffer) return fail(kErrNoMemory);
        PointWorker overlay;
        for (uint32_t row = 0; row < g.height; row += g.tileLength) {
            for (uint32_t col = 0; col < g.width; col += g.tileWidth) {
                if (TIFFReadTile(tif_, buffer.get(), col, row, 0, 0) < 0) return fail(kErrRead);
                // A tile covers file rows downwards, so in a bottom-up image its lowest stored row
                // is its last one. For 100 rows and tiles 64 long, y is 36 for the first tile and
                // -28 for the second, whose surplus rows hang over the edge. Unsigned arithmetic
                // would wrap there, hence int64_t.
                const int64_t y = topDown ? int64_t{row} : int64_t{g.height} - row - g.tileLength;
                Overlay1Bit(overlay, image, g.width, g.height, stride, buffer.get(), g.tileWidth, g.tileLength,
                            static_cast<UINT32>(tileRowBytes), static_cast<INT32>(col), static_cast<INT32>(y),
                            topDown ? 0u : 8u);
            }
            if (!ReportProgress(static_cast<int>(row), static_cast<int>(g.height))) return fail(kErrCancelled);
        }
    }
    uint32_t w = g.width, h = g.height;
    // The orientation comes after all strips or tiles are in place, because a turn needs the
    // complete image. From here w and h are the upright measures.
    if (int e = ApplyOrientation(image, w, h, 1, Dib(), plan)) return fail(e);
    // 0 is white in what the caller receives.
    if (photometric == PHOTOMETRIC_MINISBLACK) {
        // Uses the upright width, since after a turn the row length differs from the file's. Whole
        // bytes are inverted, so the padding changes along with the pixels.
        const size_t bytes = static_cast<size_t>(RowBytesFor(w, 1, Dib())) * h;
        for (size_t i = 0; i < bytes; ++i) image[i] = static_cast<BYTE>(~image[i]);
    }
    RGBQUAD white = MakeRgbQuad(255, 255, 255), black = MakeRgbQuad(0, 0, 0);
    // Entry 0 is white and entry 1 black in both forms, which matches the inversion above. A DIB
    // carries the entries itself; otherwise they go to the caller's array, which must exist.
    if (Dib()) {
        PutHeader(base, tif_, w, h, 1, 2);
        PutRgbQuad(base + kDibHeaderSize, white);
        PutRgbQuad(base + kDibHeaderSize + 4, black);
    } else {
        palette[0].rgbRed = palette[0].rgbGreen = palette[0].rgbBlue = 255;
        palette[1].rgbRed = palette[1].rgbGreen = palette[1].rgbBlue = 0;
    }
    *width = w;
    *height = h;
    return placed.Release();
}

void *PageReader::EightBit(UINT32 *width, UINT32 *height, RGBQUAD *palette) {
    uint16_t samples = 1, bits = 1, photometric = 0;
    TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif_, TIFFTAG_PHOTOMETRIC, &photometric);
    // Pages whose colour needs more than one sample, or a conversion, are turned away here, before
    // anything is allocated.
    if ((bits > 7 && photometric == PHOTOMETRIC_RGB) || photometric == PHOTOMETRIC_SEPARATED ||
        photometric == PHOTOMETRIC_YCBCR || photometric == PHOTOMETRIC_LOGLUV) {
        error_ = kErrNoPaletteOrDepth;
        return nullptr;
    }
    int orientation = PageOrientation();
    // Unlike the 1-bit path, this one honours the flag for ignoring the tag; orientation 1 then
    // stands for a page that is already upright.
    if (orientation == 0 || (flags_ & kTiffReadIgnoreOrientation)) orientation = 1;
    RGBQUAD table[256] = {};
    if ((photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) && bits == 1) {
        // Only the white entry is written. The table starts zeroed, so the other value is black
        // already.
        table[photometric == PHOTOMETRIC_MINISBLACK ? 1 : 0] = MakeRgbQuad(255, 255, 255);
    } else if (photometric == PHOTOMETRIC_MINISBLACK) {
        for (int i = 0; i < 256; ++i) table[i] = MakeRgbQuad(static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                                                             static_cast<uint8_t>(i));
    } else if (photometric == PHOTOMETRIC_MINISWHITE) {
        for (int i = 0; i < 256; ++i) {
            // Here 0 is white, so the grey ramp runs backwards: value 0 gives 255 and value 255
            // gives 0. The pixel bytes stay as decoded; only the table carries the polarity.
            const auto v = static_cast<uint8_t>(255 - i);
            table[i] = MakeRgbQuad(v, v, v);
        }
    } else if (photometric == PHOTOMETRIC_PALETTE) {
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        // The three arrays belong to libtiff and are only read here, so they must not be freed.
        if (!TIFFGetField(tif_, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b) {
            error_ = kErrTiffLibrary;
            return nullptr;
        }
        // The colour map has one entry for each value a sample can take, 16 for 4 bits. Reading
        // 256 from a shallower page would run past the arrays.
        const int n = bits >= 8 ? 256 : 1 << bits;
        bool sixteen = false;
        // TIFF colour maps are 16-bit, yet some files store 0 to 255. One entry above 255 in any
        // channel marks the whole map as 16-bit, so the scale is settled over all entries before
        // any is converted.
        for (int i = 0; i < n; ++i) sixteen = sixteen || r[i] > 255 || g[i] > 255 || b[i] > 255;
        for (int i = 0; i < n; ++i) {
            // A 16-bit entry is scaled down, so 65535 gives 255 and 32896 gives 128; an 8-bit one
            // is kept. Scaling an 8-bit map would make nearly all of it black.
            auto c = [&](uint16_t v) { return static_cast<uint8_t>(sixteen ? v * 255u / 65535u : v & 0xFFu); };
            table[i] = MakeRgbQuad(c(r[i]), c(g[i]), c(b[i]));
        }
    }
    PageGeometry geo;
    if (!ReadGeometry(tif_, geo)) {
        error_ = kErrTiffLibrary;
        return nullptr;
    }
    if (!FirstSampleRow::Supported(bits, photometric)) {
        error_ = kErrBadArgument;
        return nullptr;
    }
    const OrientationPlan plan = OrientationSteps(orientation, Dib());
    // A DIB reserves 1024 bytes after its header for 256 colour entries of 4 bytes, whatever the
    // depth of the file.
    PlacedImage placed(geo, 8, Dib(), Dib() ? kDibHeaderSize + 1024 : 0, plan);
    if (!placed.Allocate(error_)) return nullptr;
    BYTE *const base = placed.Base();
    BYTE *const image = placed.Image();
    auto rowAt = [&](uint32_t fileRow) { return placed.RowAt(fileRow); };
    auto fail = [&](int code) { return placed.Fail(error_, code); };
    // Each pixel's first sample: grey with alpha, or the colour pages taken
    // here, must not give their further samples as pixels.
    const uint16_t dataSamples = [&] {
        uint16_t planar = PLANARCONFIG_CONTIG;
        TIFFGetFieldDefaulted(tif_, TIFFTAG_PLANARCONFIG, &planar);
        // With separate planes, the strips and tiles read below hold sample 0 alone, so pixels lie
        // next to each other. Interleaved data needs the true count for the converter to step over
        // the other samples.
        return planar == PLANARCONFIG_SEPARATE ? uint16_t{1} : samples;
    }();
    const FirstSampleRow convert(bits, dataSamples);
    size_t bufferSize = 0;
    if (!geo.tiled) {
        // The greater of libtiff's row length and the converter's, so that neither the decoded
        // rows nor the reads in Convert overrun the buffer.
        const uint64_t pitch = std::max<uint64_t>(static_cast<uint64_t>(std::max<tmsize_t>(TIFFScanlineSize(tif_), 0)),
                                                  convert.RowBytes(geo.width));
        auto buffer = DecodeBuffer(TIFFStripSize(tif_), pitch * geo.rowsPerStrip, bufferSize);
        if (!buffer) return fail(kErrNoMemory);
        for (uint32_t row = 0; row < geo.height; row += geo.rowsPerStrip) {
            const uint32_t rows = std::min(geo.rowsPerStrip, geo.height - row);
            const tmsize_t want = static_cast<tmsize_t>(std::min<uint64_t>(bufferSize, pitch * rows));
            if (TIFFReadEncodedStrip(tif_, TIFFComputeStrip(tif_, row, 0), buffer.get(), want) < 0)
                return fail(ReadFailure());
            for (uint32_t r = 0; r < rows; ++r) convert.Convert(buffer.get() + r * pitch, rowAt(row + r), geo.width);
            if (!ReportProgress(static_cast<int>(row), static_cast<int>(geo.height))) return fail(kErrCancelled);
        }
    } else {
        const uint64_t pitch = std::max<uint64_t>(static_cast<uint64_t>(std::max<tmsize_t>(TIFFTileRowSize(tif_), 0)),
                                                  convert.RowBytes(geo.tileWidth));
        auto buffer = DecodeBuffer(TIFFTileSize(tif_), pitch * geo.tileLength, bufferSize);
        if (!buffer) return fail(kErrNoMemory);
        for (uint32_t row = 0; row < geo.height; row += geo.tileLength) {
            // Tiles at the edges reach beyond the page, so both directions are clipped. For a page
            // 100 wide with tiles 64 wide, the second column gives 100 - 64 = 36 pixels. Without
            // the row limit, RowAt would be asked for rows that do not exist.
            const uint32_t rows = std::min(geo.tileLength, geo.height - row);
            for (uint32_t col = 0; col < geo.width; col += geo.tileWidth) {
                if (TIFFReadTile(tif_, buffer.get(), col, row, 0, 0) < 0) return fail(ReadFailure());
                const uint32_t cols = std::min(geo.tileWidth, geo.width - col);
                for (uint32_t r = 0; r < rows; ++r)
                    convert.Convert(buffer.get() + r * pitch, rowAt(row + r) + col, cols);
            }
            if (!ReportProgress(static_cast<int>(row), static_cast<int>(geo.height))) return fail(kErrCancelled);
        }
    }
    uint32_t w = geo.width, h = geo.height;
    if (int e = ApplyOrientation(image, w, h, 8, Dib(), plan)) return fail(e);
    if (Dib()) {
        PutHeader(base, tif_, w, h, 8, 256);
        for (int i = 0; i < 256; ++i) PutRgbQuad(base + kDibHeaderSize + 4 * i, table[i]);
    } else {
        // Copies all 256 entries even for shallower pages, so the caller's palette must have room
        // for that many.
        std::memcpy(palette, table, sizeof table);
    }
    *width = w;
    *height = h;
    return placed.Release();
}

void *PageReader::TrueColour(UINT32 *width, UINT32 *height, int depth) {
    char message[kTiffMessageSize];
    // The RGBA reader judges whether it can convert this page, and its message goes to the debug
    // log only; the caller sees just the error code.
    if (!TiffRgbaImageOK(tif_, message)) {
        DebugMessage(3, "%s", message);
        error_ = kErrTiffLibrary;
        return nullptr;
    }
    if (depth != 24 && depth != 32) {
        DebugMessage(3, "Invalid bpp in ReadTIFFTrueColor!");
        error_ = kErrUnsupported;
        return nullptr;
    }
    PageGeometry g;
    if (!ReadGeometry(tif_, g)) {
        error_ = kErrTiffLibrary;
        return nullptr;
    }
    int orientation = PageOrientation();
    if (flags_ & kTiffReadIgnoreOrientation) orientation = 1;
    // A 24-bit DIB read without the tag keeps the raster as read.
    const bool fixes = !(Dib() && depth == 24 && (flags_ & kTiffReadIgnoreOrientation));
    OrientationPlan plan = OrientationSteps(orientation, Dib());
    if (!fixes) plan = OrientationPlan{-1, false, false};
    // The raster is read bottom-up in file order, whatever the file's
    // orientation, so that the page's own fix applies to it once (flipping
    // it in the reader as well would undo the fix). Without a turn the fix is
    // folded into the read.
    int flipOverride = kTiffFlipVertical;
    if (plan.turn < 0) {
        // Starting from a bottom-up read, the XOR combines both flips in one. Orientation 1
        // outside a DIB needs a vertical flip, which cancels the initial one and gives a top-down
        // read; for a DIB the plan has no flip and the read stays bottom-up. The plan is then
        // emptied so that ApplyOrientation does not repeat the work.
        flipOverride ^= (plan.vflip ? kTiffFlipVertical : 0) | (plan.hflip ? kTiffFlipHorizontal : 0);
        plan = OrientationPlan{-1, false, false};
    }
    const uint32_t header = Dib() ? kDibHeaderSize : 0;
    OutputImageBuffer out;
    // Four bytes are reserved per pixel even for 24-bit output, because the raster arrives as
    // RGBA. That also covers padded DIB rows: a width of 5 needs 16 bytes of the 20 available, a
    // width of 1 all 4. A quarter turn at 4 or 3 packed bytes needs no more room either.
    BYTE *base = AllocReaderOutput(out, {g.width, 4, g.height}, header, error_);
    if (!base) return nullptr;
    BYTE *raster = base + header;
    TiffHandleExtras &extras = TiffExtras(tif_);
    extras.progress = TiffRowProgress;
    // Cleared before the read so that ReadFailure cannot report a status from earlier work on this
    // handle.
    extras.status = 0;
    if (TiffReadRgbaImageOriented(tif_, g.width, g.height, reinterpret_cast<uint32_t *>(raster), ORIENTATION_BOTLEFT,
                                  1, flipOverride) != 1) {
        error_ = ReadFailure();
        return nullptr;
    }
    uint32_t w = g.width, h = g.height;
    const size_t pixels = static_cast<size_t>(w) * h;
    auto fail = [&](int code) -> void * {
        error_ = code;
        return nullptr;
    };
    if (depth == 24) {
        // R, G, B (B, G, R for a DIB), compacted in place.
        for (size_t i = 0; i < pixels; ++i) {
            const BYTE *p = raster + 4 * i;
            BYTE *q = raster + 3 * i;
            // The three bytes are taken out first because source and target overlap. At pixel 0
            // they are the same bytes, and writing blue to q[0] would destroy red before it was
            // used. Going forwards is right, as the target at 3 * i never passes the source at 4 *
            // i.
            const BYTE r = p[0], gr = p[1], b = p[2];
            q[0] = Dib() ? b : r;
            q[1] = gr;
            q[2] = Dib() ? r : b;
        }
        // The rows are still packed here, even for a DIB, hence the false. Padding comes
        // afterwards, when the final width is known.
        if (int e = ApplyOrientation(raster, w, h, 24, false, plan)) return fail(e);
        if (Dib()) {
            // Rows are widened from the last to the first, since each moves to a higher address.
            // With a width of 5, 15 packed bytes become 16, and row 2 moves from 30 to 32; going
            // the other way, row 1 would overwrite the start of row 2 before it was moved.
            const uint32_t packed = w * 3, stride = DibRowStride(w, 24).value_or(0);
            if (packed != stride)
                for (uint32_t y = h; y-- > 0;) {
                    // The shift is smaller than a row, so source and target can overlap and memcpy
                    // would not do.
                    std::memmove(raster + static_cast<size_t>(y) * stride, raster + static_cast<size_t>(y) * packed,
                                 packed);
                    std::memset(raster + static_cast<size_t>(y) * stride + packed, 0, stride - packed);
                }
        } else {
            // Gives back the fourth byte of each pixel. The block may move, so base and raster
            // must not be used after this; the header write below is for a DIB, which does not
            // take this branch.
            out.Realloc(static_cast<UINT32>(pixels * 3));
        }
    } else {
        if (Dib()) SwapRedBlueRGBA(raster, w, h);
        // Rows of 4-byte pixels are already multiples of 4 bytes long, so the packed layout also
        // serves a DIB.
        if (int e = ApplyOrientation(raster, w, h, 32, false, plan)) return fail(e);
    }
    // Written last because the sizes may have been swapped by a turn. A colour count of 0 fits, as
    // these depths carry no table.
    if (Dib()) PutHeader(base, tif_, w, h, static_cast<uint32_t>(depth), 0);
    *width = w;
    *height = h;
    return out.Release();
}

}  // namespace

TiffCodec::TiffCodec() {
    // Spreads 0 to 255 over the full 16-bit range, which amounts to i * 257: 1 gives 257 and 255
    // gives 65535. Adding 0.5 rounds to nearest, so a quotient slightly too low is not cut to the
    // value beneath.
    for (int i = 0; i < 256; ++i) widen[i] = static_cast<uint16_t>(i / 255.0 * 65535 + 0.5);
}

// Sets the error only when it returns FALSE; on TRUE the caller's value is left alone.
BOOL IsOneBitPage(TIFF *tif, int &error) {
    uint16_t bits = 1, samples = 1, planar = PLANARCONFIG_CONTIG, photometric = 0, extraCount = 0;
    const uint16_t *extra = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    if (bits != 1) {
        error = kErrNoPaletteOrDepth;
        return FALSE;
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    // Extra samples such as alpha are not colours: 2 samples with 1 extra count as one colour.
    // Separate planes are refused only from two colours up, and a page without a Photometric tag
    // passes only with exactly one.
    const int colour = static_cast<int>(samples) - extraCount;
    if (planar == PLANARCONFIG_SEPARATE && colour >= 2) {
        error = kErrNoPaletteOrDepth;
        return FALSE;
    }
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return TRUE;
    if (colour == 1) return TRUE;
    error = kErrNoPaletteOrDepth;
    return FALSE;
}

void *TiffCodec::ReadPage(CPXIO &io, UINT32 *width, UINT32 *height, int page, int depth, RGBQUAD *palette,
                          UINT32 flags) {
    error = kErrNone;
    *width = 0;
    *height = 0;
    const bool dib = (flags & kTiffReadDib) != 0;
    // The 1-bit and 8-bit readers write to the palette without testing it, so a null one must be
    // stopped here. A DIB holds its own colour table and needs none.
    if (!dib && (depth == 1 || depth == 8) && !palette) {
        error = kErrBadArgument;
        return nullptr;
    }
    if (!io.Seek(0, 0)) {
        error = kErrRead;
        return nullptr;
    }
    TIFF *tif = TiffOpenOnIO(&io, "r");
    if (!tif) {
        error = kErrTiffLibrary;
        return nullptr;
    }
    void *image = nullptr;
    // Reset on each call and raised only for the 32-bit case below, so other depths do not get raw
    // CMYK.
    TiffExtras(tif).rawCmyk = 0;
    // Pages count from 0. The sign is tested before the cast, because tdir_t is unsigned and a
    // negative page would turn into a large valid-looking number.
    if (page < 0 || !TIFFSetDirectory(tif, static_cast<tdir_t>(page))) {
        error = kErrBadArgument;
    } else {
        if (dib) {
            // A page that is not 1-bit is no failure at this point, so the code from the probe is
            // kept out of the codec's own error.
            int ignored = 0;
            uint16_t bits = 1, samples = 1, photometric = 0;
            TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
            TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
            TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
            // For a DIB the depth asked for is replaced by one that suits the file. One 8-bit
            // sample gives 8, three samples give 24 and four give 32; a single 16-bit sample gives
            // 8 if it is grey and 32 otherwise.
            if (IsOneBitPage(tif, ignored)) depth = 1;
            else if (bits <= 8 && samples == 1) depth = 8;
            else if (bits > 16 || samples != 1) depth = samples == 3 ? 24 : 32;
            else depth = (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) ? 8 : 32;
        }
        CPXThreadState *state = PeekThreadState();
        // The thread state may be missing, in which case the flag is 0. It must be set before a
        // reader runs.
        TiffExtras(tif).alphaFlag = state ? state->tiff.fourthChannelAlpha : 0;
        PageReader reader(tif, flags, error);
        switch (depth) {
            case 1: image = reader.OneBit(width, height, palette); break;
            case 8: image = reader.EightBit(width, height, palette); break;
            case 32:
                TiffExtras(tif).rawCmyk = (flags & kTiffReadRawCmyk) ? 1 : 0;
                image = reader.TrueColour(width, height, 32);
                break;
            default: image = reader.TrueColour(width, height, depth); break;
        }
    }
    // Both a bad page number and a failed read come through here, so the handle is closed once on
    // each path after opening. The image block is separate from the handle and outlives it.
    TiffCloseOnIO(tif);
    return image;
}
