// The front of a Windows bitmap file, read once by every reader: the 14-byte
// BITMAPFILEHEADER ("BM", file size, two reserved words, bfOffBits), the
// 40-byte BITMAPINFOHEADER, then the BI_BITFIELDS masks or the colour table,
// and the way on to the pixels at bfOffBits. Also the two headers as the
// writers put them.
#ifndef PX_CODECS_BMP_BMP_HEADER_H
#define PX_CODECS_BMP_BMP_HEADER_H

#include "codecs/codec_util.h"
#include "core/io/cpxio.h"
#include "gdi/dib.h"
#include "pexilar30.h"
#include "pexilar_win.h"

#include <cstdint>

// File and info header together: 54 bytes.
inline constexpr uint32_t kBmpHeadersBytes = kFileHeaderSize + kDibHeaderSize;

inline bool BmpBitCountIndexed(uint32_t bits) { return bits == 1 || bits == 4 || bits == 8; }

// Colours used, or 2^bit count when 0 (for up to `maxBits` bits; 0 above).
uint64_t DibColourCount(const DibHeader &h, int maxBits);
// |biHeight|: negative heights mark top-down rows.
uint32_t DibAbsHeight(const DibHeader &h);
// The bytes between the info header and the rows of a packed DIB: the colour
// table of a palette DIB, or the three masks of a BI_BITFIELDS one of 15, 16
// or 32 bits.
uint64_t DibTableBytes(const DibHeader &h);

struct BmpHeader {
    uint32_t fileSize = 0;
    uint32_t offBits = 0;  // bfOffBits: where the pixel data starts
    DibHeader info;
    uint8_t raw[kDibHeaderSize] = {};  // the info header as it stands in the file

    bool Indexed() const { return BmpBitCountIndexed(info.bitCount); }
    // BI_RLE4 at 4 bits or BI_RLE8 at 8 bits: the two encodings the RLE
    // decoder reads.
    bool Rle() const {
        return (info.compression == kBiRle4 && info.bitCount == 4) ||
               (info.compression == kBiRle8 && info.bitCount == 8);
    }
};

// Reads both headers from the start of the file. Errors: 3 for a short read;
// 6 without the "BM" signature or, with requireSize40, for an info header
// whose size field is not 40 (the readers that walk on to the table rely on
// it).
int ReadBmpHeader(CPXIO &io, BmpHeader &header, bool requireSize40);

// What lies between a 40-byte info header and the pixels, for the readers
// that decode rows of every depth.
struct BmpTable {
    RGBQUAD palette[256] = {};
    uint32_t entries = 0;  // palette entries read, at most 256
    UINT32 masks[3] = {};
    bool hasMasks = false;

    // The masks a DIB row decoder takes: those of a 16-bit BI_BITFIELDS file,
    // else none (5-5-5, or the fixed layouts of 24 and 32 bits).
    const UINT32 *RowMasks(uint32_t bits) const { return bits == 16 && hasMasks ? masks : nullptr; }
    // The bytes read from the start of the file.
    uint64_t Consumed() const { return kBmpHeadersBytes + 4ull * entries + (hasMasks ? kDibMasksBytes : 0); }
};

// BI_BITFIELDS masks (with compression 3) and, for palette depths, the first
// min(colours, 256) table entries. Errors: 3 for a short read;
// `compressionError` for a compression other than BI_RGB or BI_BITFIELDS; 6
// for a bit count other than 1, 4, 8, 16, 24 and 32.
int ReadBmpMasksAndPalette(CPXIO &io, const BmpHeader &header, BmpTable &table, int compressionError);

// min(count, 256) entries of the colour table into `palette`; false on a
// short read.
bool ReadBmpPalette(CPXIO &io, uint64_t count, RGBQUAD *palette);
// The whole table of `count` entries: the first 256 into the palette, the
// rest read past; false on a short read.
bool ReadBmpColourTable(CPXIO &io, uint64_t count, RGBQUAD *palette);
bool SkipBmpBytes(CPXIO &io, uint64_t count);
// From `consumed` bytes on to bfOffBits, reading past a gap; a bfOffBits
// inside what was read (or a short gap) is error 6.
int SkipForwardToBmpPixels(CPXIO &io, const BmpHeader &header, uint64_t consumed);
// The same, but an overlap is sought back to (error 6 when it cannot be).
int SeekToBmpPixels(CPXIO &io, const BmpHeader &header, uint64_t consumed);

// The two headers of a written file (BITMAPFILEHEADER at p, the info header
// after it): resolution in pixels per metre, clrUsed = clrImportant = colours.
void PutBmpFileHeader(uint8_t *p, uint32_t fileSize, uint32_t offBits);
void PutBmpInfoHeader(uint8_t *p, uint32_t width, uint32_t height, uint32_t bits, uint32_t compression,
                      uint32_t sizeImage, const ResolutionRecord *res, uint32_t colours);

#endif
