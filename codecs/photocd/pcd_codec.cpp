/*
 * Decodes Photo CD images and overview thumbnails into packed 24-bit pixels or a DIB. ReadImage
 * reads the plain luma and chroma rows of a stored size, at most 768 x 512, and reaches larger
 * sizes by doubling the channels and adding Huffman-coded residuals; ReadIndexImage reads one 192
 * x 128 thumbnail. Both end in Deliver, which brings chroma to full size, converts the colours and
 * turns the image upright. The channels are allocated once at the final size and enlarged in
 * place, so each doubling must come before the residuals of that size. Failures are reported
 * through the codec's error field, while a residual section that is absent or stops early is not a
 * failure: the picture simply keeps its interpolated detail.
 */
#include "codecs/photocd/pcd_codec.h"
#include "gdi/dib.h"

#include "core/byte_order.h"
#include "core/checked_size.h"
#include "core/debug.h"
#include "core/errors.h"
#include "core/output_buffer.h"
#include "core/progress.h"
#include "imaging/geometry/rotate_worker.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr UINT32 kSector = 2048;
constexpr UINT32 kHeaderBytes = 3 * kSector;  // the first three sectors
constexpr UINT32 kOrientationAt = kSector + 0x602;
constexpr UINT32 kBaseWidth = 192, kBaseHeight = 128;  // Base/16
constexpr UINT32 kThumbnailCountAt = 10, kThumbnailAttributesAt = 12;
// Exactly one thumbnail with no padding: 192 x 128 luma bytes plus two chroma planes of 96 x 64
// make 36864 bytes, which is 18 sectors.
constexpr UINT32 kThumbnailBytes = 18 * kSector;
constexpr int kMaxLevel = 6, kMaxStoredLevel = 3;
// Sectors between the first three and the channels of Base/16, Base/4, Base.
constexpr UINT32 kBaseSkip[kMaxStoredLevel] = {1, 20, 93};
constexpr UINT32 kResidualGapSectors = 4;     // between the Base channels and the 4Base section
constexpr UINT32 k16BaseOffsetSectors = 12;  // after the sector that ends the 4Base section
constexpr int kMaxCodeLength = 16;

const BYTE kOverviewSignature[] = {'P', 'C', 'D', '_', 'O', 'P', 'A'};
const BYTE kImageSignature[] = {'P', 'C', 'D'};

// Tone curves: the index is the linear sum of the colour terms, clamped to
// 0..350.
constexpr int kToneEntries = 351;
const BYTE kToneFirst[kToneEntries] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
    25, 26, 27, 28, 29, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48,
    49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74,
    75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 95, 96, 97, 98, 99, 100,
    101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126,
    127, 128, 129, 130, 131, 132, 133, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152,
    153, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175, 175, 176,
    177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 187, 188, 189, 190, 191, 192, 193, 194, 194, 195, 196, 197, 198, 199,
    199, 200, 201, 202, 203, 203, 204, 205, 206, 207, 207, 208, 209, 210, 210, 211, 212, 213, 213, 214, 215, 215, 216, 217, 218,
    218, 219, 220, 220, 221, 222, 222, 223, 223, 224, 225, 225, 226, 227, 227, 228, 228, 229, 229, 230, 230, 231, 232, 232, 233,
    233, 234, 234, 235, 235, 235, 236, 236, 237, 237, 238, 238, 238, 239, 239, 240, 240, 240, 241, 241, 242, 242, 242, 243, 243,
    243, 243, 244, 244, 244, 245, 245, 245, 245, 246, 246, 246, 247, 247, 247, 247, 247, 248, 248, 248, 248, 249, 249, 249, 249,
    249, 249, 250, 250, 250, 250, 250, 250, 251, 251, 251, 251, 251, 251, 252, 252, 252, 252, 252, 252, 252, 252, 252, 253, 253,
    253, 253, 253, 253, 253, 253, 253, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 255, 255, 255, 255, 255, 255,
    255,
};
const BYTE kToneSecond[kToneEntries] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
    25, 26, 27, 28, 29, 30, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 45, 46, 47, 48, 49, 50, 51,
    52, 53, 54, 56, 57, 58, 59, 60, 61, 62, 63, 64, 66, 67, 68, 69, 70, 71, 72, 73, 74, 76, 77, 78, 79,
    80, 81, 82, 83, 84, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106,
    107, 108, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 129, 130, 131, 132, 133,
    134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158,
    159, 160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175, 176, 176, 177, 178, 179, 180, 181, 182,
    183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 193, 194, 195, 196, 197, 198, 199, 200, 201, 201, 202, 203, 204, 205,
    206, 207, 207, 208, 209, 210, 211, 211, 212, 213, 214, 215, 215, 216, 217, 218, 218, 219, 220, 221, 221, 222, 223, 224, 224,
    225, 226, 226, 227, 228, 228, 229, 230, 230, 231, 232, 232, 233, 234, 234, 235, 236, 236, 237, 237, 238, 238, 239, 240, 240,
    241, 241, 242, 242, 243, 243, 244, 244, 245, 245, 245, 246, 246, 247, 247, 247, 248, 248, 248, 249, 249, 249, 249, 250, 250,
    250, 250, 251, 251, 251, 251, 251, 252, 252, 252, 252, 252, 253, 253, 253, 253, 253, 253, 253, 253, 253, 253, 253, 253, 253,
    254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255,
};

// The colour terms of the two coefficient sets, tabulated over the byte
// values: three additions a channel instead of multiplications.
struct YccTables {
    // One entry per byte value for each colour term. Chroma bytes 156 (C1) and 137 (C2) are the
    // neutral points where the chroma terms vanish, so such a pixel comes out grey.
    double y[256], rFromC2[256], gFromC1[256], gFromC2[256], bFromC1[256];
    const BYTE *tone;
    explicit YccTables(bool firstSet) {
        tone = firstSet ? kToneFirst : kToneSecond;
        for (int v = 0; v < 256; ++v) {
            if (firstSet) {
                y[v] = 1.402 * v;
                rFromC2[v] = 1.88 * (v - 137);
                gFromC1[v] = -0.444066 * (v - 156);
                gFromC2[v] = -0.95692 * (v - 137);
                bFromC1[v] = 2.289 * (v - 156);
            } else {
                y[v] = 1.3584 * v;
                rFromC2[v] = 1.8215 * (v - 137);
                gFromC1[v] = -0.4302726 * (v - 156);
                gFromC2[v] = -0.9271435 * (v - 137);
                bFromC1[v] = 2.2179 * (v - 156);
            }
        }
    }
    // Clamping has to precede the cast, because the sum indexes the table directly. With the first
    // set, luma 255 and neutral chroma give 357.51, which is held to 350, the last entry.
    BYTE Tone(double sum) const {
        if (!(sum > 0)) sum = 0;
        if (sum > kToneEntries - 1) sum = kToneEntries - 1;
        return tone[static_cast<int>(sum)];
    }
    // Worked case with the first set: Y 100, C1 156 and C2 137 give 140.2 for all three channels;
    // the fraction is dropped and entry 140 of the first curve yields 143.
    void Convert(const BYTE ycc[3], BYTE rgb[3]) const {
        const BYTE Y = ycc[0], c1 = ycc[1], c2 = ycc[2];
        // Each sum is (Y term + C1 term) + C2 term; the missing terms are 0.
        rgb[0] = Tone((y[Y] + 0.0) + rFromC2[c2]);
        rgb[1] = Tone((y[Y] + gFromC1[c1]) + gFromC2[c2]);
        rgb[2] = Tone((y[Y] + bFromC1[c1]) + 0.0);
    }
};

const YccTables &Tables(bool firstSet) {
    // Both sets are built on the first call and live until the program ends, so the returned
    // reference stays valid and later calls cost only the choice.
    static const YccTables first(true), second(false);
    return firstSet ? first : second;
}

// The three channels of a level, each with the row stride of the final
// width; a lower level fills the top-left corner until it is upsampled.
struct Channels {
    UINT32 stride = 0;
    std::vector<BYTE> y, c1, c2;
    Channels(UINT32 width, UINT32 height) : stride(width) {
        // Chroma gets the full size too, although it is read at half width and height, because it
        // is later enlarged in the same buffer. The extra byte keeps the vectors non-empty even
        // for a zero size.
        const size_t size = static_cast<size_t>(width) * height + 1;
        y.assign(size, 0);
        c1.assign(size, 0);
        c2.assign(size, 0);
    }
    // No bounds check: the row must be below the height given to the constructor. The
    // multiplication is done in size_t so that it does not wrap at 32 bits where size_t is wider.
    BYTE *Row(std::vector<BYTE> &channel, UINT32 row) { return channel.data() + static_cast<size_t>(row) * stride; }
};

// Base channel data of a w x h level: per pair of rows two luma rows, then
// one row of each chroma channel at half width.
bool ReadBaseChannels(CPXIO &io, Channels &ch, UINT32 width, UINT32 height) {
    // Rows are stored with the final stride but only their first bytes are filled, so chroma ends
    // up in the top-left quarter of its plane. At 192 x 128 that is 64 pairs of 2 * 192 + 2 * 96 =
    // 576 bytes. An odd last row would not be read.
    for (UINT32 pair = 0; pair < height / 2; ++pair) {
        if (!io.ReadExact(ch.Row(ch.y, 2 * pair), width) || !io.ReadExact(ch.Row(ch.y, 2 * pair + 1), width) ||
            !io.ReadExact(ch.Row(ch.c1, pair), width / 2) || !io.ReadExact(ch.Row(ch.c2, pair), width / 2))
            return false;
    }
    return true;
}

// Relative seek in steps an INT32 holds.
bool SkipForward(CPXIO &io, uint64_t bytes) {
    while (bytes > 0) {
        const uint64_t step = bytes < 0x40000000u ? bytes : 0x40000000u;
        if (!io.Seek(static_cast<INT32>(step), 1)) return false;
        bytes -= step;
    }
    return true;
}

// The residual sections are read sector by sector. The section ends
// quietly where the source ends, whatever kind of source it is.
class SectorReader {
public:
    explicit SectorReader(CPXIO &io) : io_(io) {}
    bool Next(BYTE &b) {
        if (pos_ == len_) {
            // A short read is still handed out byte by byte; only a read of zero bytes ends the
            // section. Since whole sectors are fetched, the stream position runs ahead of the
            // bytes consumed, and ReadImage relies on this when it locates the next section.
            len_ = io_.Read(buffer_, kSector);
            pos_ = 0;
            if (len_ == 0) return false;
        }
        b = buffer_[pos_++];
        return true;
    }

private:
    CPXIO &io_;
    BYTE buffer_[kSector];
    UINT32 pos_ = 0;
    UINT32 len_ = 0;
};

// A 32-bit window over the coded bits, most significant first; bytes are
// loaded below the bits held whenever 8 or more low bits are free.
class BitWindow {
public:
    explicit BitWindow(SectorReader &in) : in_(in) {}
    bool Load() {
        window_ = 0;
        for (int i = 0; i < 4; ++i) {
            BYTE b;
            // Fewer than four bytes left counts as the end of the section, since the window must
            // be full before decoding starts.
            if (!in_.Next(b)) return false;
            window_ = (window_ << 8) | b;
        }
        free_ = 0;
        return true;
    }
    bool Shift(int n) {
        // At most 7 bits are free on entry, so a shift of up to 16 leaves 23 at most. With 5 free
        // and n = 4, 9 become free; the new byte is placed 1 bit up and 1 bit stays free.
        window_ <<= n;
        free_ += n;
        while (free_ >= 8) {
            BYTE b;
            if (!in_.Next(b)) return false;
            window_ |= static_cast<uint32_t>(b) << (free_ - 8);
            free_ -= 8;
        }
        return true;
    }
    uint32_t Bits() const { return window_; }
    bool AtSync() const { return (window_ & 0xFFFFFF00u) == 0xFFFFFE00u; }
    // A line starts after 23 one bits and a zero bit.
    bool FindSync() {
        // Whole-byte steps find the neighbourhood quickly. Wherever a run of 23 ones starts, it
        // covers a full byte of the current alignment and at least the next 4 bits, so this 12-bit
        // test cannot step over it.
        while ((window_ & 0x00FFF000u) != 0x00FFF000u)
            if (!Shift(8)) return false;
        // Single-bit steps then align the run exactly. If there are more than 23 ones, the surplus
        // leading ones are shifted out first; if the ones found were not a sync, the search goes
        // on bit by bit.
        while (!AtSync())
            if (!Shift(1)) return false;
        return true;
    }

private:
    SectorReader &in_;
    uint32_t window_ = 0;
    int free_ = 0;
};

// A Huffman table looked up by the top 16 bits of the window: each slot holds
// the first entry whose code matches them (length 0: no entry).
struct HuffmanTable {
    std::vector<BYTE> length = std::vector<BYTE>(65536, 0);
    std::vector<signed char> value = std::vector<signed char>(65536, 0);
};

enum class SectionEnd { kDone, kSourceEnded, kCorrupt };

// count + 1 entries of {length - 1, 16-bit left-aligned code, value}.
SectionEnd ReadTable(SectorReader &in, HuffmanTable &table) {
    BYTE count;
    if (!in.Next(count)) return SectionEnd::kSourceEnded;
    // The count byte is one less than the number of entries, so the loop includes count itself: 0
    // means one entry and 255 means 256.
    for (int e = 0; e <= count; ++e) {
        BYTE bytes[4];
        for (BYTE &b : bytes)
            if (!in.Next(b)) return SectionEnd::kSourceEnded;
        const int length = bytes[0] + 1;
        if (length > kMaxCodeLength) return SectionEnd::kCorrupt;
        // Clearing the bits below the code aligns it to its span, which keeps the slot loop inside
        // the 65536 entries. A stored length byte of 2 means 3 bits: code 0xA000 then fills the
        // 8192 slots 0xA000 to 0xBFFF.
        const UINT32 code = ReadBE16(bytes + 1) & ~((1u << (16 - length)) - 1);
        const UINT32 span = 1u << (16 - length);
        for (UINT32 slot = code; slot < code + span; ++slot)
            if (table.length[slot] == 0) {
                table.length[slot] = static_cast<BYTE>(length);
                table.value[slot] = static_cast<signed char>(bytes[3]);
            }
    }
    return SectionEnd::kDone;
}

// Adds the residuals of one section (4Base: luma only; 16Base: all three
// channels) to the upsampled level of width x height.
int DecodeResiduals(CPXIO &io, Channels &ch, UINT32 width, UINT32 height, int tableCount) {
    // The channels must already be enlarged to this size, since the coded values are corrections
    // to what is there. Reaching the end of the source at any point returns success and keeps the
    // corrections made so far; only a bad table or an impossible channel number is an error.
    SectorReader in(io);
    std::vector<HuffmanTable> tables(static_cast<size_t>(tableCount));
    for (HuffmanTable &t : tables) {
        const SectionEnd end = ReadTable(in, t);
        if (end == SectionEnd::kCorrupt) return kErrPhotoCdForm;
        if (end == SectionEnd::kSourceEnded) return kErrNone;
    }
    BitWindow bits(in);
    // A successful FindSync leaves the window on a sync, so the first pass of the loop takes the
    // line-header branch and sets the line and table pointers before any code is looked up.
    if (!bits.Load() || !bits.FindSync()) return kErrNone;
    BYTE *line = nullptr;
    UINT32 lineWidth = 0, x = 0;
    const HuffmanTable *table = nullptr;
    for (;;) {
        if (bits.AtSync()) {
            // After this shift the last 8 sync bits are still on top. Below them come 2 channel
            // bits and 13 row bits, which is why the row is taken from bit 9 upwards.
            if (!bits.Shift(16)) return kErrNone;
            const UINT32 row = (bits.Bits() >> 9) & 0x1FFF;
            // A row number outside the image is taken as the end of the section, not as
            // corruption, and it also keeps the row pointer within the channel.
            if (row >= height) return kErrNone;
            // Drops the rest of the sync so that the channel bits are the top two. The 16-bit
            // shift that follows skips the whole line header and leaves the window on the first
            // code.
            if (!bits.Shift(8)) return kErrNone;
            const UINT32 channel = bits.Bits() >> 30;
            if (!bits.Shift(16)) return kErrNone;
            if (channel == 0) {
                line = ch.Row(ch.y, row);
                lineWidth = width;
                table = &tables[0];
            } else if (channel >= 2 && tableCount == 3) {
                // Chroma lines are numbered in luma rows, so row 10 addresses chroma row 5.
                // Channels 2 and 3 use tables 1 and 2; channel 1 does not exist, and a section
                // with a single table accepts luma only.
                line = ch.Row(channel == 2 ? ch.c1 : ch.c2, row / 2);
                lineWidth = width / 2;
                table = &tables[channel - 1];
            } else {
                DebugMessage(3, "Corrupt PCD image\n");
                return kErrPhotoCdForm;
            }
            x = 0;
            continue;
        }
        const UINT32 slot = bits.Bits() >> 16;
        const int length = table->length[slot];
        if (length == 0) {
            DebugMessage(3, "Corrupt PCD image, skipping to sync byte\n");
            // Without a matching code the rest of the line cannot be decoded, so those pixels keep
            // their interpolated values and decoding resumes at the next line header.
            if (!bits.FindSync()) return kErrNone;
            continue;
        }
        // Codes beyond the line width are still consumed, to stay in step with the bit stream, but
        // change no pixel.
        if (x < lineWidth) {
            // Residuals are signed, from -128 to 127, so the sum is clamped: 250 + 20 is stored as
            // 255 instead of wrapping to 14.
            const int v = line[x] + table->value[slot];
            line[x] = static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
        ++x;
        if (!bits.Shift(length)) return kErrNone;
    }
}

// Moves to `offset` bytes after `start` for a residual section; false when
// the section lies at or past the end of the source (it then ends quietly).
bool SeekToSection(CPXIO &io, UINT32 start, uint64_t offset, int &error) {
    // The error must be kErrNone on entry, because the later returns test it. A false result
    // therefore has two meanings: with no error the section is absent, with an error the seek
    // failed. When the source cannot tell its size, the end check is skipped.
    UINT32 size = 0;
    if (io.GetSize(&size) && static_cast<uint64_t>(start) + offset >= size) return false;
    UINT32 here = 0;
    if (!io.GetPos(&here) || here < start) {
        error = kErrRead;
        return false;
    }
    const uint64_t target = static_cast<uint64_t>(start) + offset;
    if (target < here) {
        if (target > 0x7FFFFFFFu || !io.Seek(static_cast<INT32>(target), 0)) error = kErrRead;
        return error == kErrNone;
    }
    if (!SkipForward(io, target - here)) error = kErrRead;
    return error == kErrNone;
}

// Width and height are the luma size before doubling; chroma is half of that in each direction,
// both before and after relative to luma.
void UpsampleAll(Channels &ch, UINT32 width, UINT32 height) {
    PcdUpsample(ch.y.data(), ch.stride, width, height);
    PcdUpsample(ch.c1.data(), ch.stride, width / 2, height / 2);
    PcdUpsample(ch.c2.data(), ch.stride, width / 2, height / 2);
}

// Interleaves the channels (chroma already at full size), converts to
// R,G,B with progress per row, turns the image upright and hands it out.
void *FinishImage(int &error, Channels &ch, UINT32 &width, UINT32 &height, bool firstSet, int orientation,
                  bool dib) {
    const auto size = CheckedSize({width, height, 3});
    if (!size) {
        error = kErrNoMemory;
        return nullptr;
    }
    // The R,G,B rows go straight to the caller, or through a private block
    // when a DIB is built from them.
    OutputImageBuffer out;
    // Holds the pixels only when a DIB is wanted, and frees them on every return path.
    std::unique_ptr<BYTE[]> scratch;
    BYTE *image = nullptr;
    if (dib) {
        scratch.reset(new (std::nothrow) BYTE[*size]);
        image = scratch.get();
    } else if (out.Alloc(*size)) {
        image = static_cast<BYTE *>(out.Data());
    }
    if (!image) {
        error = kErrNoMemory;
        return nullptr;
    }
    const YccTables &tables = Tables(firstSet);
    StepProgress progress;
    for (UINT32 r = 0; r < height; ++r) {
        const BYTE *y = ch.Row(ch.y, r), *c1 = ch.Row(ch.c1, r), *c2 = ch.Row(ch.c2, r);
        BYTE *px = image + static_cast<size_t>(r) * width * 3;
        for (UINT32 x = 0; x < width; ++x, px += 3) {
            const BYTE ycc[3] = {y[x], c1[x], c2[x]};
            tables.Convert(ycc, px);
        }
        // A false result from the progress object abandons the conversion, and the caller gets a
        // null image with the cancelled error.
        if (!progress.Done(static_cast<int>(r), static_cast<int>(height))) {
            error = kErrCancelled;
            return nullptr;
        }
    }
    // Orientation bits: 1 a quarter turn counter-clockwise, 2 a half turn, 3
    // a quarter turn clockwise.
    static const UINT32 kTurn[4] = {0, kTurnCounterClockwise, kTurnHalf, kTurnClockwise};
    if (orientation != 0) {
        RotateWorker turn;
        // Works on tightly packed rows of 3 bytes per pixel, so it has to run before the DIB with
        // its padded rows is built.
        if (!turn.QuickRotateImageInPlace(image, width, height, kTurn[orientation], 3)) {
            error = turn.error != kErrNone ? turn.error : kErrNoMemory;
            return nullptr;
        }
        // Quarter turns exchange the sides, so 768 x 512 becomes 512 x 768; a half turn keeps
        // them. Both are references, which is how Deliver learns the final size.
        if (orientation != 2) std::swap(width, height);
    }
    if (!dib) return out.Release();
    // Computed after the turn because the row size depends on the new width. Rows are rounded up
    // to 4 bytes: 192 pixels are 4608 bits, hence 144 units of 32 bits, or 576 bytes.
    const auto dibSize = CheckedSize({(static_cast<uint64_t>(width) * 24 + 31) / 32 * 4, height}, 40);
    if (!dibSize || !out.Alloc(*dibSize)) {
        error = kErrNoMemory;
        return nullptr;
    }
    ImageWorker worker;
    if (!RGBToDIB(worker, image, width, height, out.Data(), 0)) {
        error = worker.error;
        return nullptr;
    }
    return out.Release();
}

// The common end of both reads: chroma to full size, then the finished image
// and its size.
void *Deliver(int &error, Channels &ch, UINT32 w, UINT32 h, bool firstSet, int orientation, bool dib,
              UINT32 *width, UINT32 *height) {
    // Luma must already be w x h here and chroma half that size, so this one doubling makes all
    // three channels equal for the pixel loop.
    PcdUpsample(ch.c1.data(), ch.stride, w / 2, h / 2);
    PcdUpsample(ch.c2.data(), ch.stride, w / 2, h / 2);
    void *image = FinishImage(error, ch, w, h, firstSet, orientation, dib);
    if (image) {
        // The outputs may be null and are written only on success, with the sides as they are
        // after the turn.
        if (width) *width = w;
        if (height) *height = h;
    }
    return image;
}

// The first three sectors; a short read is no Photo CD file.
bool ReadHeaderSectors(CPXIO &io, BYTE *header, int &error) {
    // Success leaves the stream just behind the third sector, the point from which the skips of
    // both readers are counted.
    if (io.ReadExact(header, kHeaderBytes)) return true;
    error = kErrPhotoCdForm;
    return false;
}

}  // namespace

void PcdUpsample(BYTE *channel, UINT32 stride, UINT32 width, UINT32 height) {
    if (width == 0 || height == 0) return;
    // Rows from the last up, each spread to twice its width in row 2r.
    for (UINT32 r = height; r-- > 0;) {
        const BYTE *src = channel + static_cast<size_t>(r) * stride;
        BYTE *dst = channel + static_cast<size_t>(2 * r) * stride;
        for (UINT32 x = width; x-- > 0;) {
            const BYTE p = src[x];
            // Odd pixels are the rounded mean of their neighbours, so 10 and 13 give 12; the last
            // one has no right neighbour and repeats its pixel.
            const BYTE odd = x + 1 < width ? static_cast<BYTE>((p + src[x + 1] + 1) >> 1) : p;
            dst[2 * x + 1] = odd;
            dst[2 * x] = p;
        }
    }
    // The rows between, from the stored rows above and below.
    const UINT32 w2 = 2 * width;
    for (UINT32 r = 0; r + 1 < height; ++r) {
        const BYTE *a = channel + static_cast<size_t>(2 * r) * stride;
        const BYTE *b = a + 2 * static_cast<size_t>(stride);
        BYTE *m = channel + static_cast<size_t>(2 * r + 1) * stride;
        for (UINT32 k = 0; k < width; ++k) {
            m[2 * k] = static_cast<BYTE>((a[2 * k] + b[2 * k] + 1) >> 1);
            // The centre pixel averages the four stored corners directly, not the odd pixels
            // already rounded. Corners 0 and 1 above 0 and 0 give (1 + 2) >> 2 = 0, whereas
            // averaging rounded means would give 1.
            m[2 * k + 1] = k + 1 < width
                               ? static_cast<BYTE>((a[2 * k] + b[2 * k] + a[2 * k + 2] + b[2 * k + 2] + 2) >> 2)
                               : static_cast<BYTE>((a[w2 - 1] + b[w2 - 1] + 1) >> 1);
        }
    }
    // The bottom row has no stored row beneath it to average with, so it repeats the one above.
    std::memcpy(channel + static_cast<size_t>(2 * height - 1) * stride,
                channel + static_cast<size_t>(2 * height - 2) * stride, w2);
}

void PcdYccToRgb(const BYTE ycc[3], bool firstSet, BYTE rgb[3]) { Tables(firstSet).Convert(ycc, rgb); }

void *PcdCodec::ReadImage(CPXIO &io, UINT32 *width, UINT32 *height, int level, bool dib) {
    error = kErrNone;
    UINT32 start = 0;
    // The picture may begin anywhere in the stream; the caller positions it, and the residual
    // section offsets are measured from this point.
    io.GetPos(&start);
    BYTE header[kHeaderBytes];
    if (!ReadHeaderSectors(io, header, error)) return nullptr;
    if (std::memcmp(header, kOverviewSignature, sizeof kOverviewSignature) == 0) {
        // An overview file belongs to ReadIndexImage, which returns this same error when given
        // anything else.
        error = kErrPhotoCdForm2;
        return nullptr;
    }
    if (std::memcmp(header + kSector, kImageSignature, sizeof kImageSignature) != 0) {
        error = kErrPhotoCdForm;
        return nullptr;
    }
    const int orientation = header[kOrientationAt] & 3;
    // Out-of-range levels are clamped, not refused. Level 5, for example, starts from the stored
    // 768 x 512 and is doubled twice to 3072 x 2048.
    level = level < 1 ? 1 : level > kMaxLevel ? kMaxLevel : level;
    const int stored = level < kMaxStoredLevel ? level : kMaxStoredLevel;
    UINT32 baseW = kBaseWidth << (stored - 1), baseH = kBaseHeight << (stored - 1);
    UINT32 w = baseW << (level - stored), h = baseH << (level - stored);
    DebugMessage(0, "Reading PCD sub-image #%d (%d x %d)\n", level, static_cast<int>(w), static_cast<int>(h));

    try {
        Channels ch(w, h);
        // Counted from the end of the header: level 3 skips 93 sectors and starts reading at
        // sector 96.
        if (!SkipForward(io, static_cast<uint64_t>(kBaseSkip[stored - 1]) * kSector) ||
            !ReadBaseChannels(io, ch, baseW, baseH)) {
            error = kErrRead;
            return nullptr;
        }
        UINT32 cw = baseW, chh = baseH;
        if (level >= 4) {
            UpsampleAll(ch, cw, chh);
            cw *= 2, chh *= 2;
            UINT32 here = 0;
            io.GetPos(&here);
            // The 288 sectors of the Base channels end at sector 384, so the 4Base section is
            // sought at sector 388.
            const uint64_t section = static_cast<uint64_t>(here - start) + kResidualGapSectors * kSector;
            bool more = SeekToSection(io, start, section, error);
            if (error != kErrNone) return nullptr;
            // With no section present the doubled picture stands as it is, and the flag also stops
            // the search for the 16Base section.
            if (more) {
                error = DecodeResiduals(io, ch, cw, chh, 1);
                if (error != kErrNone) return nullptr;
            }
            if (level >= 5) {
                UpsampleAll(ch, cw, chh);
                cw *= 2, chh *= 2;
                if (more) {
                    io.GetPos(&here);
                    // The decoder fetched whole sectors, so the position marks the end of the
                    // sector in which it stopped. Ending at sector 500, the next section is sought
                    // at 512; the division drops a partial sector after a short read.
                    const uint64_t next = (static_cast<uint64_t>(here - start) / kSector + k16BaseOffsetSectors) * kSector;
                    more = SeekToSection(io, start, next, error);
                    if (error != kErrNone) return nullptr;
                    if (more) {
                        error = DecodeResiduals(io, ch, cw, chh, 3);
                        if (error != kErrNone) return nullptr;
                    }
                }
                if (level >= 6) {
                    // The largest size takes no residuals from here: it is a plain enlargement of
                    // the previous one.
                    UpsampleAll(ch, cw, chh);
                    cw *= 2, chh *= 2;
                }
            }
        }
        return Deliver(error, ch, w, h, true, orientation, dib, width, height);
    } catch (const std::bad_alloc &) {
        error = kErrNoMemory;
        return nullptr;
    }
}

void *PcdCodec::ReadIndexImage(CPXIO &io, UINT32 *width, UINT32 *height, int index, bool dib) {
    error = kErrNone;
    BYTE header[kHeaderBytes];
    if (!ReadHeaderSectors(io, header, error)) return nullptr;
    if (std::memcmp(header, kOverviewSignature, sizeof kOverviewSignature) != 0) {
        error = kErrPhotoCdForm2;
        return nullptr;
    }
    const UINT32 count = ReadBE16(header + kThumbnailCountAt);
    // The index is zero-based, so a file with 20 thumbnails accepts 0 to 19 and an empty one
    // accepts none.
    if (index < 0 || static_cast<UINT32>(index) >= count) {
        error = kErrBadArgument;
        return nullptr;
    }
    UINT32 w = kBaseWidth, h = kBaseHeight;
    DebugMessage(0, "Reading PCD index sub-image #%d (%d x %d)\n", index, static_cast<int>(w), static_cast<int>(h));
    // An attribute beyond the header bytes read counts as upright.
    const UINT32 attributeAt = kThumbnailAttributesAt + static_cast<UINT32>(index);
    const int orientation = attributeAt < kHeaderBytes ? header[attributeAt] & 3 : 0;
    // The image signature in the second sector selects the colour coefficients and tone curve; its
    // absence is not an error here.
    const bool firstSet = std::memcmp(header + kSector, kImageSignature, sizeof kImageSignature) == 0;
    try {
        Channels ch(w, h);
        // Thumbnails follow each other without gaps from sector 5 on, so index 2 starts at sector
        // 5 + 2 * 18 = 41.
        if (!SkipForward(io, 2 * kSector + static_cast<uint64_t>(index) * kThumbnailBytes)) {
            error = kErrRead;
            return nullptr;
        }
        if (!ReadBaseChannels(io, ch, w, h)) {
            error = kErrRead;
            return nullptr;
        }
        return Deliver(error, ch, w, h, firstSet, orientation, dib, width, height);
    } catch (const std::bad_alloc &) {
        error = kErrNoMemory;
        return nullptr;
    }
}

UINT32 PcdCodec::GetIndexCount(CPXIO &io) {
    error = kErrNone;
    // Reads just the 12 bytes up to the end of the big-endian count and does not move the stream
    // back, so the caller must reposition it before reading an image. A return of 0 can also mean
    // failure; the error field tells the two apart.
    BYTE header[kThumbnailAttributesAt];
    if (!io.ReadExact(header, sizeof header)) {
        error = kErrPhotoCdForm;
        return 0;
    }
    if (std::memcmp(header, kOverviewSignature, sizeof kOverviewSignature) != 0) {
        error = kErrPhotoCdForm2;
        return 0;
    }
    return ReadBE16(header + kThumbnailCountAt);
}
