#include "codecs/psd/psd_codec.h"
#include "gdi/dib.h"

#include "codecs/codec_util.h"
#include "core/byte_order.h"
#include "core/checked_size.h"
#include "core/debug.h"
#include "core/errors.h"
#include "core/output_buffer.h"
#include "core/progress.h"
#include "libcodecs/metadata/photoshop_resources.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr uint8_t kSignature[4] = {'8', 'B', 'P', 'S'};
constexpr uint32_t kHeaderBytes = 26;
constexpr uint32_t kColourTableBytes = 768;
constexpr uint16_t kThumbnailResource = 1033;
constexpr uint16_t kThumbnailResourceBgr = 1036;
constexpr uint32_t kThumbnailHeaderBytes = 28;
// Inches to centimetres for a vertical resolution given per centimetre.
constexpr double kPerCmToPerInch = 0.39370079;

bool ReadBE16From(CPXIO &io, uint16_t &v) {
    uint8_t b[2];
    if (!io.ReadExact(b, 2)) return false;
    v = ReadBE16(b);
    return true;
}

bool ReadBE32From(CPXIO &io, uint32_t &v) {
    uint8_t b[4];
    if (!io.ReadExact(b, 4)) return false;
    v = ReadBE32(b);
    return true;
}

bool WriteBE16To(CPXIO &io, uint16_t v) {
    uint8_t b[2];
    WriteBE16(b, v);
    return io.Write(b, 2) != FALSE;
}

bool WriteBE32To(CPXIO &io, uint32_t v) {
    uint8_t b[4];
    WriteBE32(b, v);
    return io.Write(b, 4) != FALSE;
}

// Bytes left in the source after its position; the largest value when the
// source cannot tell (a caller's callbacks), so only real sizes refuse.
uint64_t BytesLeft(CPXIO &io) {
    UINT32 size = 0, pos = 0;
    if (!io.GetSize(&size) || !io.GetPos(&pos) || size < pos) return std::numeric_limits<uint64_t>::max();
    return size - pos;
}

// Skips `length` bytes, which must lie inside the source.
bool Skip(CPXIO &io, uint32_t length) {
    if (length == 0) return true;
    UINT32 pos = 0;
    if (length > BytesLeft(io) || !io.GetPos(&pos)) return false;
    const uint64_t target = uint64_t(pos) + length;
    return target <= uint64_t(std::numeric_limits<INT32>::max()) && io.Seek(static_cast<INT32>(target), 0);
}

void GreyRamp(RGBQUAD *palette) {
    for (int i = 0; i < 256; ++i) palette[i] = MakeRgbQuad(uint8_t(i), uint8_t(i), uint8_t(i));
}

bool HasPalette(uint16_t mode) {
    return mode == kPsdBitmap || mode == kPsdGrayscale || mode == kPsdIndexed || mode == kPsdDuotone;
}

// Depth and channels a mode can be read with: 1 bit only for bitmaps, RGB
// with three channels or more, CMYK with four.
bool ModeReadable(const PsdHeader &h) {
    if (h.width == 0 || h.height == 0 || h.channels == 0) return false;
    if (h.mode == kPsdBitmap) return h.depth == 1;
    if (h.depth != 8 && h.depth != 16) return false;
    switch (h.mode) {
    case kPsdGrayscale:
    case kPsdIndexed:
    case kPsdDuotone: return true;
    case kPsdRgb: return h.channels >= 3;
    case kPsdCmyk: return h.channels >= 4;
    default: return false;
    }
}

// Decode failures that leave nothing of the image to hand out: a depth the
// data cannot have, or a row-count table too large to hold. Others (a short
// file, a cancel) keep the rows read so far.
bool DecodeRefused(int error) { return error == kErrPsdDepthChannels || error == kErrNoMemory; }

// One channel plane, row by row: raw rows, or PackBits rows whose byte counts
// come from the table at the start of the image data.
class PlaneReader {
public:
    PlaneReader(CPXIO &io, const PsdHeader &h, bool packBits, std::vector<uint16_t> counts)
        : io_(io), packBits_(packBits), counts_(std::move(counts)) {
        rowBytes_ = h.depth == 1 ? (uint64_t(h.width) + 7) / 8 : uint64_t(h.width) * (h.depth / 8);
    }
    uint64_t RowBytes() const { return rowBytes_; }

    // The next row of the plane (raw file bytes, depth as stored), or false
    // when the data ends or does not decode.
    bool NextRow(std::vector<uint8_t> &row) {
        row.assign(static_cast<size_t>(rowBytes_), 0);
        if (!packBits_) return io_.ReadExact(row.data(), static_cast<UINT32>(rowBytes_)) != FALSE;
        if (next_ >= counts_.size()) return false;
        const uint32_t n = counts_[next_++];
        if (n > BytesLeft(io_)) return false;
        packed_.resize(n);
        if (n && !io_.ReadExact(packed_.data(), n)) return false;
        return PsdCodec::DecodePackBits(row.data(), static_cast<uint32_t>(rowBytes_), 1, 0, packed_.data(), n);
    }

    // An 8-bit row straight to dst[x x step], for x below the width; false
    // when the data ends or does not decode, with the row all 0 again (the
    // runs before the broken one are undone). The image starts zero-filled
    // (a caller's block too: the check that it is writable fills it from
    // /dev/zero) and each of its bytes is one row's, so what the data does
    // not reach stays 0, as NextRow's zeroed row would leave it.
    bool NextRowTo(uint8_t *dst, uint32_t step, std::vector<uint8_t> &row) {
        const uint32_t n = static_cast<uint32_t>(rowBytes_);
        if (!packBits_) {
            if (!NextRow(row)) return false;
            for (uint32_t x = 0; x < n; ++x) dst[size_t(x) * step] = row[x];
            return true;
        }
        if (next_ >= counts_.size()) return false;
        const uint32_t packed = counts_[next_++];
        if (packed > BytesLeft(io_)) return false;
        packed_.resize(packed);
        if (packed && !io_.ReadExact(packed_.data(), packed)) return false;
        if (PsdCodec::DecodePackBits(dst, n, step, 0, packed_.data(), packed)) return true;
        for (uint32_t x = 0; x < n; ++x) dst[size_t(x) * step] = 0;
        return false;
    }

private:
    CPXIO &io_;
    bool packBits_;
    std::vector<uint16_t> counts_;
    size_t next_ = 0;
    uint64_t rowBytes_ = 0;
    std::vector<uint8_t> packed_;
};

// The sample of pixel x in a stored row as a byte.
inline uint8_t SampleAt(const uint8_t *row, uint32_t x, uint16_t depth) {
    if (depth == 16) return static_cast<uint8_t>(uint32_t(ReadBE16(row + 2 * x)) * 255 / 65535);
    return row[x];
}

}  // namespace

bool PsdCodec::DecodePackBits(uint8_t *output, uint32_t pixelCount, uint32_t step, uint32_t offset,
                              const uint8_t *source, uint32_t sourceLength, const RGBQUAD *palette) {
    uint32_t in = 0, out = 0;
    // Pixels [out, out + n) from `bytes` (a literal run) or all `v` (a
    // repeat): whole runs at a time, since this is the inner loop of every
    // PackBits file.
    auto put = [&](const uint8_t *bytes, uint8_t v, uint32_t n) {
        uint8_t *p = output + size_t(out) * step + offset;
        if (palette) {
            for (uint32_t k = 0; k < n; ++k, p += step) {
                const RGBQUAD &c = palette[bytes ? bytes[k] : v];
                p[0] = c.rgbRed;
                p[1] = c.rgbGreen;
                p[2] = c.rgbBlue;
            }
        } else if (step == 1) {
            if (bytes) std::memcpy(p, bytes, n);
            else std::memset(p, v, n);
        } else {
            for (uint32_t k = 0; k < n; ++k, p += step) *p = bytes ? bytes[k] : v;
        }
        out += n;
    };
    while (out < pixelCount && in < sourceLength) {
        const int8_t n = static_cast<int8_t>(source[in++]);
        if (n == -128) continue;
        if (n >= 0) {
            const uint32_t count = uint32_t(n) + 1;
            if (count > sourceLength - in) return false;
            // A run longer than the row is cut at the row's end.
            put(source + in, 0, std::min(count, pixelCount - out));
            in += count;
            if (out == pixelCount && in < sourceLength) DebugMessage(2, "RLE Row Size Mismatch in PSD decode [1].\n");
        } else {
            if (in >= sourceLength) return false;
            const uint8_t v = source[in++];
            put(nullptr, v, std::min(uint32_t(1 - n), pixelCount - out));
            if (out == pixelCount && in < sourceLength) DebugMessage(2, "RLE Row Size Mismatch in PSD decode [2].\n");
        }
    }
    return true;
}

bool PsdCodec::ReadHeaderFields(CPXIO &io, PsdHeader &h, ResolutionRecord *density) {
    uint8_t head[kHeaderBytes];
    if (!io.ReadExact(head, 6) || std::memcmp(head, kSignature, 4) != 0 || ReadBE16(head + 4) != 1) {
        error = kErrPsdVersionMode;
        return false;
    }
    if (!io.ReadExact(head + 6, kHeaderBytes - 6)) {
        error = kErrRead;
        return false;
    }
    h.channels = ReadBE16(head + 12);
    h.height = ReadBE32(head + 14);
    h.width = ReadBE32(head + 18);
    h.depth = ReadBE16(head + 22);
    h.mode = ReadBE16(head + 24);

    // Colour mode data: the palette of bitmaps (white, black), of grey and
    // duotone files (the ramp; their data is skipped), of indexed files (the
    // 768-byte table, as much of it as the section holds, else the ramp).
    uint32_t length = 0;
    if (!ReadBE32From(io, length)) {
        error = kErrRead;
        return false;
    }
    std::memset(h.palette, 0, sizeof h.palette);
    uint32_t consumed = 0;
    if (h.mode == kPsdBitmap) {
        h.palette[0] = MakeRgbQuad(255, 255, 255);
        h.palette[1] = MakeRgbQuad(0, 0, 0);
    } else if (h.mode == kPsdGrayscale || h.mode == kPsdDuotone || (h.mode == kPsdIndexed && length == 0)) {
        GreyRamp(h.palette);
    } else if (h.mode == kPsdIndexed) {
        uint8_t table[kColourTableBytes] = {};
        consumed = std::min(length, kColourTableBytes);
        if (!io.ReadExact(table, consumed)) {
            error = kErrRead;
            return false;
        }
        for (int i = 0; i < 256; ++i) h.palette[i] = MakeRgbQuad(table[i], table[256 + i], table[512 + i]);
    }
    if (!Skip(io, length - consumed)) {
        error = kErrRead;
        return false;
    }

    // Image resources, kept whole.
    resources.Release();
    if (!ReadBE32From(io, length)) {
        error = kErrRead;
        return false;
    }
    if (length) {
        if (length > BytesLeft(io) || length > uint32_t(std::numeric_limits<int>::max())) {
            error = kErrRead;
            return false;
        }
        uint8_t *p = resources.SetSize(static_cast<int>(length));
        if (!p) {
            error = kErrNoMemory;
            return false;
        }
        if (!io.ReadExact(p, length)) {
            error = kErrRead;
            return false;
        }
    }

    if (density) {
        *density = ResolutionRecord{0, 0, 0};
        PsdResourceList list;
        PsdResourceParser parser(list);
        parser.wanted = {kPsdResolutionResource};
        const PsdResourceRecord *r =
            parser.Parse(resources.Data(), static_cast<uint32_t>(resources.Size()), true) ? list.Find(kPsdResolutionResource)
                                                                                         : nullptr;
        // ResolutionInfo: hRes (16.16), hResUnit, widthUnit, vRes (16.16),
        // vResUnit, heightUnit.
        if (r && r->DataLength() >= 16) {
            const uint8_t *d = r->Data();
            const uint32_t x = ReadBE32(d) >> 16, y = ReadBE32(d + 8) >> 16;
            const uint16_t hUnit = ReadBE16(d + 4), vUnit = ReadBE16(d + 12);
            if (hUnit == 1) {
                *density = {x, vUnit == 2 ? static_cast<UINT32>(y * kPerCmToPerInch) : y, 1};
            } else if (hUnit == 2) {
                *density = {x, y, 2};
            } else {
                *density = {x, y, 0};
            }
        }
    }
    return true;
}

BOOL PsdCodec::ReadHeader(CPXIO &io, UINT32 *width, UINT32 *height, UINT32 *mode, ResolutionRecord *density) {
    error = kErrNone;
    if (!width || !height || !mode) {
        error = kErrBadArgument;
        return FALSE;
    }
    PsdHeader h;
    if (!ReadHeaderFields(io, h, density)) return FALSE;
    *width = h.width;
    *height = h.height;
    *mode = h.mode;
    return TRUE;
}

BOOL PsdCodec::GetPalette(CPXIO &io, UINT32 *colours, RGBQUAD *palette) {
    error = kErrNone;
    if (colours) *colours = 0;
    if (!colours || !palette) {
        error = kErrBadArgument;
        return FALSE;
    }
    PsdHeader h;
    if (!ReadHeaderFields(io, h, nullptr)) return FALSE;
    std::memset(palette, 0, 256 * sizeof(RGBQUAD));
    if (h.depth != 1 && h.depth != 8) {
        error = kErrPsdDepthChannels;
        return FALSE;
    }
    if (!HasPalette(h.mode)) {
        error = kErrNoPaletteOrDepth;
        return FALSE;
    }
    std::memcpy(palette, h.palette, sizeof h.palette);
    *colours = 256;
    return TRUE;
}

bool PsdCodec::DecodeImage(CPXIO &io, const PsdHeader &h, int bits, uint8_t *out, bool cmykRaw) {
    // Layer and mask information: skipped.
    uint32_t layers = 0;
    UINT32 at = 0;
    io.GetPos(&at);
    if (!ReadBE32From(io, layers) || !Skip(io, layers)) {
        error = kErrRead;
        return false;
    }
    DebugMessage(1, "read %d. layersLen %d\n", static_cast<int>(at), static_cast<int>(layers));
    uint16_t compression = 0;
    if (!ReadBE16From(io, compression) || compression > 1) {
        error = kErrRead;
        return false;
    }
    const bool packBits = compression == 1;
    if (packBits && h.depth == 16) {
        error = kErrPsdDepthChannels;
        return false;
    }
    std::vector<uint16_t> counts;
    if (packBits) {
        // The row byte counts of every channel come first.
        const uint64_t entries = uint64_t(h.channels) * h.height;
        if (2 * entries > BytesLeft(io)) {
            error = kErrRead;
            return false;
        }
        // A source that cannot tell its size bounds nothing above: the table
        // is sized through the checked rule before a size_t is formed (2^32
        // entries and more would wrap where size_t has 32 bits).
        const auto tableBytes = CheckedSize({entries, 2});
        if (!tableBytes) {
            error = kErrNoMemory;
            return false;
        }
        std::vector<uint8_t> table(*tableBytes);
        if (!io.ReadExact(table.data(), *tableBytes)) {
            error = kErrRead;
            return false;
        }
        counts.resize(*tableBytes / 2);
        for (size_t i = 0; i < counts.size(); ++i) counts[i] = ReadBE16(table.data() + 2 * i);
    }
    PlaneReader planes(io, h, packBits, std::move(counts));
    std::vector<uint8_t> row;
    StepProgress progress;
    const uint32_t w = h.width, ht = h.height;

    if (bits == 8 || h.mode == kPsdBitmap || HasPalette(h.mode)) {
        // One channel: indices, or colours through the palette.
        for (uint32_t y = 0; y < ht; ++y) {
            if (!planes.NextRow(row)) {
                error = kErrRead;
                return false;
            }
            uint8_t *dst = out + size_t(y) * w * (bits / 8);
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t index =
                    h.mode == kPsdBitmap ? (row[x >> 3] >> (7 - (x & 7))) & 1 : SampleAt(row.data(), x, h.depth);
                if (bits == 8) {
                    dst[x] = index;
                } else {
                    dst[3 * x] = h.palette[index].rgbRed;
                    dst[3 * x + 1] = h.palette[index].rgbGreen;
                    dst[3 * x + 2] = h.palette[index].rgbBlue;
                }
            }
            if (!progress.Done(static_cast<int>(y), static_cast<int>(ht))) {
                error = kErrCancelled;
                return false;
            }
        }
        return true;
    }
    // RGB (three channels) or CMYK (four), one plane after another.
    const uint32_t channels = h.mode == kPsdCmyk ? 4 : 3;
    const uint32_t step = (h.mode == kPsdCmyk && cmykRaw) ? 4 : channels == 4 ? 4 : 3;
    // CMYK converted to RGB goes through a four-byte scratch image.
    std::vector<uint8_t> cmyk;
    uint8_t *target = out;
    if (h.mode == kPsdCmyk && !cmykRaw) {
        cmyk.assign(size_t(w) * ht * 4, 0);
        target = cmyk.data();
    }
    bool ok = true;
    for (uint32_t c = 0; c < channels && ok; ++c) {
        for (uint32_t y = 0; y < ht; ++y) {
            uint8_t *dst = target + size_t(y) * w * step + c;
            bool read = false;
            if (h.depth == 8) {
                read = planes.NextRowTo(dst, step, row);
            } else if ((read = planes.NextRow(row))) {
                for (uint32_t x = 0; x < w; ++x) dst[size_t(x) * step] = SampleAt(row.data(), x, h.depth);
            }
            if (!read) {
                error = kErrRead;
                ok = false;
                break;
            }
            if (!progress.Done(static_cast<int>(c * ht + y), static_cast<int>(channels * ht))) {
                error = kErrCancelled;
                ok = false;
                break;
            }
        }
    }
    if (!cmyk.empty()) {
        // red = cyan x black / 255 and so on, on the stored values.
        for (size_t i = 0; i < size_t(w) * ht; ++i) {
            const uint32_t k = cmyk[4 * i + 3];
            out[3 * i] = static_cast<uint8_t>(cmyk[4 * i] * k / 255);
            out[3 * i + 1] = static_cast<uint8_t>(cmyk[4 * i + 1] * k / 255);
            out[3 * i + 2] = static_cast<uint8_t>(cmyk[4 * i + 2] * k / 255);
        }
    }
    return ok;
}

void *PsdCodec::Read(CPXIO &io, UINT32 *width, UINT32 *height, UINT32 bitDepth, RGBQUAD *palette, UINT32 flags) {
    error = kErrNone;
    if (!width || !height) {
        error = kErrBadArgument;
        return nullptr;
    }
    const bool dib = (flags & 2) != 0, cmykRaw = (flags & 4) != 0;
    if (!dib && bitDepth != 8 && bitDepth != 24 && bitDepth != 32) {
        error = kErrBadArgument;
        return nullptr;
    }
    if (!dib && bitDepth == 8 && !palette) {
        error = kErrBadArgument;
        return nullptr;
    }
    PsdHeader h;
    if (!ReadHeaderFields(io, h, nullptr)) return nullptr;
    if (!ModeReadable(h)) {
        error = kErrPsdDepthChannels;
        return nullptr;
    }
    // The pixels as decoded: 8-bit indices, 3-byte RGB or 4-byte CMYK.
    int bits = 24;
    if (dib) {
        bits = HasPalette(h.mode) ? 8 : (h.mode == kPsdCmyk && cmykRaw) ? 32 : 24;
    } else if (bitDepth == 8) {
        if (!HasPalette(h.mode)) {
            error = kErrPsdDepthChannels;
            return nullptr;
        }
        bits = 8;
    } else {
        bits = (h.mode == kPsdCmyk && cmykRaw) ? 32 : 24;
    }
    *width = h.width;
    *height = h.height;
    if (bits == 8 && palette) std::memcpy(palette, h.palette, sizeof h.palette);

    if (!dib) {
        OutputImageBuffer out;
        uint8_t *pixels = AllocReaderOutput(out, {h.width, h.height, uint64_t(bits / 8)}, 0, error);
        if (!pixels) return nullptr;
        if (!DecodeImage(io, h, bits, pixels, cmykRaw) && DecodeRefused(error)) return nullptr;
        return out.Release();
    }
    // The DIB is built from an image of our own; only the DIB comes from the
    // caller's allocator.
    auto bytes = CheckedSize({h.width, h.height, uint64_t(bits / 8)});
    if (!bytes) {
        error = kErrNoMemory;
        return nullptr;
    }
    std::vector<uint8_t> image(static_cast<size_t>(*bytes));
    if (!DecodeImage(io, h, bits, image.data(), cmykRaw) && DecodeRefused(error)) return nullptr;
    const int decodeError = error;
    ImageWorker builder;
    const UINT32 size = GetPXDIBSize(builder, h.width, h.height, bits, bits == 8 ? 256 : 0);
    OutputImageBuffer out;
    if (!size || !out.Alloc(size)) {
        error = kErrNoMemory;
        return nullptr;
    }
    void *built = bits == 8    ? EightBitToDIB(builder, image.data(), h.width, h.height, 256, 8, h.palette, out.Data())
                  : bits == 24 ? RGBToDIB(builder, image.data(), h.width, h.height, out.Data(), 0)
                               : RGBAToDIB(builder, image.data(), h.width, h.height, out.Data());
    if (!built) {
        error = builder.error;
        return nullptr;
    }
    // A truncated or cancelled decode keeps its error; the DIB holds what was read.
    error = decodeError ? decodeError : builder.error;
    return out.Release();
}

void *PsdCodec::GetThumbnail(CPXIO &io, PsdThumbnailInfo *info) {
    error = kErrNone;
    if (!info) {
        error = kErrBadArgument;
        return nullptr;
    }
    PsdHeader h;
    if (!ReadHeaderFields(io, h, nullptr)) return nullptr;
    if (resources.Size() == 0) {
        error = kErrPsdResourceNotFound;
        return nullptr;
    }
    PsdResourceList list;
    PsdResourceParser parser(list);
    parser.wanted = {kThumbnailResource, kThumbnailResourceBgr};
    if (!parser.Parse(resources.Data(), static_cast<uint32_t>(resources.Size()), true)) {
        error = parser.error;
        return nullptr;
    }
    const PsdResourceRecord *r = list.Find(kThumbnailResource);
    UINT32 source = 0;
    if (!r) {
        r = list.Find(kThumbnailResourceBgr);
        source = 1;
    }
    // A resource shorter than its own header holds no thumbnail.
    if (!r || r->DeclaredLength() < kThumbnailHeaderBytes) {
        error = kErrPsdResourceNotFound;
        return nullptr;
    }
    const uint8_t *d = r->Data();
    info->source = source;
    info->format = ReadBE32(d);
    info->width = ReadBE32(d + 4);
    info->height = ReadBE32(d + 8);
    info->rowBytes = ReadBE32(d + 12);
    info->totalSize = ReadBE32(d + 16);
    info->compressedSize = ReadBE32(d + 20);
    info->bitsPerPixel = ReadBE16(d + 24);
    info->planes = ReadBE16(d + 26);
    const uint32_t n = std::min(info->compressedSize, r->DeclaredLength() - kThumbnailHeaderBytes);
    OutputImageBuffer out;
    if (n == 0 || !out.Alloc(n)) {
        error = kErrNoMemory;
        return nullptr;
    }
    std::memcpy(out.Data(), d + kThumbnailHeaderBytes, n);
    return out.Release();
}

UINT32 PsdCodec::Write(CPXIO &io, const BYTE *image, UINT32 width, UINT32 height, UINT32 bitDepth,
                       const RGBQUAD *palette) {
    error = kErrNone;
    if (!image || (bitDepth != 8 && bitDepth != 24 && bitDepth != 32) || (bitDepth == 8 && !palette)) {
        error = kErrBadArgument;
        return 0;
    }
    const uint16_t channels = static_cast<uint16_t>(bitDepth == 8 ? 1 : bitDepth / 8);
    uint8_t head[kHeaderBytes] = {'8', 'B', 'P', 'S', 0, 1};
    WriteBE16(head + 12, channels);
    WriteBE32(head + 14, height);
    WriteBE32(head + 18, width);
    WriteBE16(head + 22, 8);
    WriteBE16(head + 24, bitDepth == 8 ? kPsdIndexed : kPsdRgb);
    bool ok = io.Write(head, kHeaderBytes) != FALSE;
    if (bitDepth == 8) {
        uint8_t table[kColourTableBytes];
        for (int i = 0; i < 256; ++i) {
            table[i] = palette[i].rgbRed;
            table[256 + i] = palette[i].rgbGreen;
            table[512 + i] = palette[i].rgbBlue;
        }
        ok = ok && WriteBE32To(io, kColourTableBytes) && io.Write(table, kColourTableBytes);
    } else {
        ok = ok && WriteBE32To(io, 0);
    }
    const PXArray<uint8_t> &block = state_.psdOutputResources;
    ok = ok && WriteBE32To(io, static_cast<uint32_t>(block.Size())) &&
         (block.Size() == 0 || io.Write(block.Data(), static_cast<UINT32>(block.Size())));
    ok = ok && WriteBE32To(io, 0) && WriteBE16To(io, 0);
    StepProgress progress;
    std::vector<uint8_t> row(width);
    for (uint32_t c = 0; c < channels && ok; ++c) {
        for (uint32_t y = 0; y < height && ok; ++y) {
            const BYTE *src = image + size_t(y) * width * channels + c;
            for (uint32_t x = 0; x < width; ++x) row[x] = src[size_t(x) * channels];
            ok = width == 0 || io.Write(row.data(), width);
        }
        if (!ok) break;
        // After each plane (an indexed file has one).
        if (!progress.Done(static_cast<int>((c + 1) * height), static_cast<int>(channels * height))) {
            error = kErrCancelled;
            return 0;
        }
    }
    UINT32 size = 0;
    if (!ok || !io.GetSize(&size)) {
        error = kErrWrite;
        return 0;
    }
    return size;
}

BOOL PsdCodec::CopyWithNewResources(CPXIO &source, CPXIO &destination) {
    error = kErrNone;
    uint8_t head[kHeaderBytes];
    if (!source.ReadExact(head, kHeaderBytes)) {
        error = kErrRead;
        return FALSE;
    }
    if (std::memcmp(head, kSignature, 4) != 0 || ReadBE16(head + 4) != 1) {
        error = kErrPsdVersionMode;
        return FALSE;
    }
    if (!destination.Write(head, kHeaderBytes)) {
        error = kErrWrite;
        return FALSE;
    }
    uint32_t length = 0;
    if (!ReadBE32From(source, length) || length > BytesLeft(source)) {
        error = kErrRead;
        return FALSE;
    }
    if (!WriteBE32To(destination, length)) {
        error = kErrWrite;
        return FALSE;
    }
    if ((error = destination.CopyFrom(source, length)) != kErrNone) return FALSE;
    if (!ReadBE32From(source, length) || !Skip(source, length)) {
        error = kErrRead;
        return FALSE;
    }
    const PXArray<uint8_t> &block = state_.psdOutputResources;
    if (!WriteBE32To(destination, static_cast<uint32_t>(block.Size())) ||
        (block.Size() && !destination.Write(block.Data(), static_cast<UINT32>(block.Size())))) {
        error = kErrWrite;
        return FALSE;
    }
    error = destination.CopyFrom(source, 0xFFFFFFFFu);
    return error == kErrNone ? TRUE : FALSE;
}
