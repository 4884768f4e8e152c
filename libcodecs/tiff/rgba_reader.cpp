/*
 * Turns the current page of an open TIFF into a raster of 32-bit pixels, red in the low byte and
 * alpha in the high one. A read checks the tags, then Begin settles sample layout, alpha and
 * conversion tables in a TiffRgbaImage and stores two function pointers there: a get loop for
 * strips or tiles and a put routine for the pixel format. The get loop decodes a block into a
 * PlaneBuffer, describes it in a TiffPutArgs and hands it to the put routine, which writes to the
 * raster. Vertical flips come from a negative row step, horizontal ones from a last pass. End
 * frees what Begin allocated, also after a Begin that failed.
 */
#include "libcodecs/tiff/rgba_reader.h"

#include "core/checked_size.h"
#include "imaging/colour/row_convert.h"
#include "libcodecs/tiff/tiff_io.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Short names for libtiff's photometric values, typed as the 16-bit tag value they are compared
// with.
constexpr uint16_t kPhotoMinIsWhite = PHOTOMETRIC_MINISWHITE;
constexpr uint16_t kPhotoMinIsBlack = PHOTOMETRIC_MINISBLACK;
constexpr uint16_t kPhotoRgb = PHOTOMETRIC_RGB;
constexpr uint16_t kPhotoPalette = PHOTOMETRIC_PALETTE;
constexpr uint16_t kPhotoSeparated = PHOTOMETRIC_SEPARATED;
constexpr uint16_t kPhotoYCbCr = PHOTOMETRIC_YCBCR;
constexpr uint16_t kPhotoLab = PHOTOMETRIC_CIELAB;
constexpr uint16_t kPhotoLogL = PHOTOMETRIC_LOGL;
constexpr uint16_t kPhotoLogLuv = PHOTOMETRIC_LOGLUV;

// Channels are shifted into place without masking, so a value above 255 would spill into its
// neighbour. Pack(1, 2, 3) gives 0xFF030201, opaque because alpha defaults to 255.
inline uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
    return r | g << 8 | b << 16 | a << 24;
}

// Goes through memcpy because a sample pointer is computed from byte offsets and need not be
// aligned for a 16-bit load. The value is taken in host byte order.
inline uint16_t Load16(const uint8_t *p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Below 8 these are the depths that divide a byte evenly, which the packed tables rely on when
// they compute 8 / bits. A depth such as 12 is refused before a table is built.
bool ValidBits(unsigned bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16; }

// Consulted when a one-channel page has no photometric tag: fax data conventionally stores white
// as 0, so the guess for it differs from that for other compressions.
bool IsFaxCompression(uint16_t c) {
    return c == COMPRESSION_CCITTRLE || c == COMPRESSION_CCITTFAX3 || c == COMPRESSION_CCITTFAX4 ||
           c == COMPRESSION_CCITTRLEW;
}

// ---- put routines: contiguous data ----

// Every put routine walks the block the same way: `pixel` turns the source
// bytes of pixel x (at x * step in its row) into the raster pixel.
template <class Pixel>
void PutEach(const TiffPutArgs &a, size_t step, Pixel &&pixel) {
    // Source rows advance by srcRowBytes, raster rows by outStep, which is negative when the block
    // is written bottom up. The cast to ptrdiff_t keeps that product signed; in unsigned 32-bit
    // arithmetic a negative step would become a huge positive one.
    for (uint32_t y = 0; y < a.h; ++y) {
        const uint8_t *s = a.src[0] + y * a.srcRowBytes;
        uint32_t *o = a.out + static_cast<ptrdiff_t>(y) * a.outStep;
        for (uint32_t x = 0; x < a.w; ++x) o[x] = pixel(s + x * step, x);
    }
}

// Grey and palette samples below 8 bits: each byte holds 8 / bits pixels,
// most significant first, looked up in a table of 8 / bits entries a byte.
void PutPackedTable(const uint32_t *table, unsigned bits, const TiffPutArgs &a) {
    // A step of 0 makes PutEach pass the start of the row for each x, since several pixels share a
    // byte and the lambda finds the byte itself. With 2 bits, perByte is 4 and pixel 5 reads entry
    // 1 of the four belonging to byte 1 of the row.
    const unsigned perByte = 8 / bits;
    PutEach(a, 0, [&](const uint8_t *s, uint32_t x) { return table[s[x / perByte] * perByte + x % perByte]; });
}

// bwMap already holds finished pixels, with MinIsWhite inversion and scaling to 255 applied while
// it was built.
void PutGreyPacked(const TiffRgbaImage &img, const TiffPutArgs &a) {
    PutPackedTable(img.bwMap.data(), img.bitsPerSample, a);
}

// Assumes one sample per pixel, which PickContigPut checks before choosing it: the packed lookup
// has no way to step over a second sample.
void PutPalettePacked(const TiffRgbaImage &img, const TiffPutArgs &a) {
    PutPackedTable(img.palMap.data(), img.bitsPerSample, a);
}

// The first sample's byte through a 256-entry table; further samples (an
// alpha sample) are skipped.
void PutGrey8(const TiffRgbaImage &img, const TiffPutArgs &a) {
    PutEach(a, img.dataSamples, [&](const uint8_t *p, uint32_t) { return img.bwMap[p[0]]; });
}

// Unlike PutPalette8Alpha this keeps the opaque alpha stored in the table. PickContigPut uses it
// for pages with a single data sample.
void PutPalette8(const TiffRgbaImage &img, const TiffPutArgs &a) {
    PutEach(a, img.dataSamples, [&](const uint8_t *p, uint32_t) { return img.palMap[p[0]]; });
}

// The step counts bytes, hence the factor 2. The high byte picks the entry, so a sample of 0xABCD
// reads bwMap[0xAB] and its low byte has no effect.
void PutGrey16(const TiffRgbaImage &img, const TiffPutArgs &a) {
    PutEach(a, img.dataSamples * size_t{2}, [&](const uint8_t *p, uint32_t) { return img.bwMap[Load16(p) >> 8]; });
}

// Index and alpha samples, 8 bits each.
void PutPalette8Alpha(const TiffRgbaImage &img, const TiffPutArgs &a) {
    // The table entry carries alpha 255, so that byte is masked off before the pixel's own alpha
    // is put in. Colours are not multiplied by the alpha here.
    PutEach(a, img.dataSamples, [&](const uint8_t *p, uint32_t) {
        return (img.palMap[p[0]] & 0x00FFFFFFu) | static_cast<uint32_t>(p[1]) << 24;
    });
}

// Three tightly packed samples go through the row converter a row at a time; with more samples the
// general loop steps over the extra ones. Both ways give alpha 255.
void PutRgb8(const TiffRgbaImage &img, const TiffPutArgs &a) {
    if (img.dataSamples == 3) {
        for (uint32_t y = 0; y < a.h; ++y)
            RGBRowToRGBA(a.src[0] + y * a.srcRowBytes,
                         reinterpret_cast<BYTE *>(a.out + static_cast<ptrdiff_t>(y) * a.outStep), a.w, 255);
        return;
    }
    PutEach(a, img.dataSamples, [](const uint8_t *p, uint32_t) { return Pack(p[0], p[1], p[2]); });
}

// Associated alpha, and the raw bytes of CMYK pixels: the four samples as
// they are.
void PutFourBytes(const TiffRgbaImage &img, const TiffPutArgs &a) {
    // With exactly four samples, source and raster rows have the same size and can be copied
    // whole. The copy equals Pack on a little-endian machine, where the lowest byte of a pixel
    // comes first in memory.
    if (img.dataSamples == 4) {
        for (uint32_t y = 0; y < a.h; ++y)
            std::memcpy(a.out + static_cast<ptrdiff_t>(y) * a.outStep, a.src[0] + y * a.srcRowBytes,
                        static_cast<size_t>(a.w) * 4);
        return;
    }
    PutEach(a, img.dataSamples, [](const uint8_t *p, uint32_t) { return Pack(p[0], p[1], p[2], p[3]); });
}

// Unassociated alpha: colours are premultiplied, c x A / 255.
void PutRgba8Unassociated(const TiffRgbaImage &img, const TiffPutArgs &a) {
    // Integer division rounds down: a colour of 200 under alpha 128 becomes 200 * 128 / 255 = 100.
    // Alpha 0 gives a pixel of all zeros.
    PutEach(a, img.dataSamples, [](const uint8_t *p, uint32_t) {
        const uint32_t al = p[3];
        return Pack(p[0] * al / 255, p[1] * al / 255, p[2] * al / 255, al);
    });
}

// Keeps the high byte of the first three samples. Further samples are stepped over through
// dataSamples, and the pixel comes out opaque.
void PutRgb16(const TiffRgbaImage &img, const TiffPutArgs &a) {
    PutEach(a, img.dataSamples * size_t{2}, [](const uint8_t *p, uint32_t) {
        return Pack(Load16(p) >> 8, Load16(p + 2) >> 8, Load16(p + 4) >> 8);
    });
}

// Inks are inverted and scaled by what black leaves over. With C 0, M 255, Y 0 and K 55, k is 200
// and the pixel becomes red 200, green 0, blue 200. The product of two bytes is at most 65025, so
// it cannot overflow.
void PutCmyk(const TiffRgbaImage &img, const TiffPutArgs &a) {
    PutEach(a, img.dataSamples, [](const uint8_t *p, uint32_t) {
        const uint32_t k = 255u - p[3];
        return Pack(k * (255u - p[0]) / 255, k * (255u - p[1]) / 255, k * (255u - p[2]) / 255);
    });
}

// Blocks of h x v luma samples followed by Cb and Cr, in rows of blocks; the
// blocks that stick out of the image at its right or bottom edge are cut.
void PutYCbCr(const TiffRgbaImage &img, const TiffPutArgs &a) {
    // Both factors must be non-zero, since they are loop steps and bv is a divisor. PickContigPut
    // guarantees that by choosing this routine for known subsamplings alone. At 2 x 2 a block is 6
    // bytes: four luma samples, Cb, Cr.
    const uint32_t bh = img.ycbcrH, bv = img.ycbcrV;
    const size_t blockBytes = static_cast<size_t>(bh) * bv + 2;
    for (uint32_t by = 0; by < a.h; by += bv) {
        // srcRowBytes here spans a whole row of blocks, so at bv 2 the raster rows 4 and 5 both
        // come from the block row at index 2.
        const uint8_t *block = a.src[0] + (by / bv) * a.srcRowBytes;
        const uint32_t rows = std::min(bv, a.h - by);
        for (uint32_t bx = 0; bx < a.w; bx += bh, block += blockBytes) {
            // For a width of 5 and blocks of 2, the third block delivers one column. The block
            // pointer still advances by full blocks, because the padding samples are present in
            // the decoded data.
            const uint32_t cols = std::min(bh, a.w - bx);
            const int32_t cb = block[bh * bv], cr = block[bh * bv + 1];
            for (uint32_t j = 0; j < rows; ++j) {
                uint32_t *o = a.out + static_cast<ptrdiff_t>(by + j) * a.outStep + bx;
                for (uint32_t i = 0; i < cols; ++i) {
                    uint32_t r, g, b;
                    // The luma index steps by bh even when cols is smaller, since a cut block
                    // keeps its full layout. One Cb and Cr pair serves all the pixels of its
                    // block.
                    TIFFYCbCrtoRGB(img.ycbcr, block[j * bh + i], cb, cr, &r, &g, &b);
                    o[i] = Pack(r, g, b);
                }
            }
        }
    }
}

// L is unsigned while a and b are signed bytes, so a stored 0xFF means -1 and not 255. The colour
// passes through XYZ, using the state that InitCieLab prepared from the white point.
void PutLab(const TiffRgbaImage &img, const TiffPutArgs &a) {
    PutEach(a, img.dataSamples, [&](const uint8_t *p, uint32_t) {
        float X, Y, Z;
        uint32_t r, g, b;
        TIFFCIELabToXYZ(img.cielab, p[0], static_cast<int8_t>(p[1]), static_cast<int8_t>(p[2]), &X, &Y, &Z);
        TIFFXYZToRGB(img.cielab, X, Y, Z, &r, &g, &b);
        return Pack(r, g, b);
    });
}

// ---- put routines: separate planes (red, green, blue, alpha) ----

template <int kAlpha>
void PutSeparate8(const TiffRgbaImage &, const TiffPutArgs &a) {
    // kAlpha is 0 for opaque output, 1 to store alpha as it is and 2 to premultiply, and is fixed
    // at compile time so the test costs nothing per pixel. The address for plane 3 is formed in
    // all three cases, which fits the four planes the get loops allocate for separate data.
    for (uint32_t y = 0; y < a.h; ++y) {
        const size_t at = y * a.srcRowBytes;
        const uint8_t *r = a.src[0] + at, *g = a.src[1] + at, *b = a.src[2] + at, *al = a.src[3] + at;
        uint32_t *o = a.out + static_cast<ptrdiff_t>(y) * a.outStep;
        for (uint32_t x = 0; x < a.w; ++x) {
            if (kAlpha == 0) o[x] = Pack(r[x], g[x], b[x]);
            else if (kAlpha == 1) o[x] = Pack(r[x], g[x], b[x], al[x]);
            else o[x] = Pack(r[x] * al[x] / 255u, g[x] * al[x] / 255u, b[x] * al[x] / 255u, al[x]);
        }
    }
}

// Reads three planes with two bytes a sample and keeps the high bytes. The fourth plane is not
// consulted, so the pixels are opaque.
void PutSeparate16(const TiffRgbaImage &, const TiffPutArgs &a) {
    for (uint32_t y = 0; y < a.h; ++y) {
        const size_t at = y * a.srcRowBytes;
        uint32_t *o = a.out + static_cast<ptrdiff_t>(y) * a.outStep;
        for (uint32_t x = 0; x < a.w; ++x)
            o[x] = Pack(Load16(a.src[0] + at + 2 * x) >> 8, Load16(a.src[1] + at + 2 * x) >> 8,
                        Load16(a.src[2] + at + 2 * x) >> 8);
    }
}

// ---- tables ----

bool BuildMap(TiffRgbaImage &img) {
    // Scales samples to 0..255, inverted for MinIsWhite. At 4 bits the range is 15, so sample 5
    // becomes 5 * 255 / 15 = 85, or 170 when white is 0. For 16 bits the map has 256 entries, to
    // be indexed by the high byte.
    const unsigned bits = img.bitsPerSample;
    const uint32_t range = bits == 16 ? 255u : (1u << bits) - 1;
    img.map.assign(range + 1, 0);
    for (uint32_t x = 0; x <= range; ++x)
        img.map[x] = static_cast<uint8_t>(img.photometric == kPhotoMinIsWhite ? (range - x) * 255 / range
                                                                                : x * 255 / range);
    return true;
}

// For every byte value, the 8 / bits pixels it holds (one for 8 and 16 bits:
// 16-bit samples are looked up by their high byte).
void BuildPackedTable(std::vector<uint32_t> &table, unsigned bits, uint32_t (*pixel)(const TiffRgbaImage &, unsigned),
                      const TiffRgbaImage &img) {
    // Unpacks each possible byte once, so the put routines need a single lookup per pixel. At 4
    // bits the table has 512 entries; byte 0xA3 yields the pixels for samples 0xA and 3 at indexes
    // 0xA3 * 2 and 0xA3 * 2 + 1.
    const unsigned perByte = bits >= 8 ? 1 : 8 / bits;
    const unsigned usedBits = bits >= 8 ? 8 : bits;
    table.assign(256 * perByte, 0);
    for (unsigned v = 0; v < 256; ++v)
        for (unsigned i = 0; i < perByte; ++i) {
            // The first pixel sits in the highest bits, so the shift falls as i grows: 6, 4, 2, 0
            // at 2 bits. For 8 and 16 bits it is 0 and the whole byte is the sample.
            const unsigned shift = 8 - usedBits * (i + 1);
            table[v * perByte + i] = pixel(img, (v >> shift) & ((1u << usedBits) - 1));
        }
}

// Reads img.map, so BuildMap has to run before a table is built with this function.
uint32_t GreyPixel(const TiffRgbaImage &img, unsigned sample) {
    const uint32_t c = img.map[sample];
    return Pack(c, c, c);
}

// Colour map entries must already be 8-bit values, because Pack does not mask; CheckColourMap sees
// to that. The index must lie below 2^bits, the size Begin gave the maps.
uint32_t PalettePixel(const TiffRgbaImage &img, unsigned index) {
    return Pack(img.redMap[index], img.greenMap[index], img.blueMap[index]);
}

// Colour maps written with 8-bit values are common: when no entry reaches
// 256, the entries are taken as they are; otherwise as 16-bit values.
void CheckColourMap(TiffRgbaImage &img) {
    // A single entry of 256 or more in one of the three maps decides for all of them, because
    // scaling them separately would shift the hues. In a 16-bit map 65535 becomes 255.
    const size_t n = img.redMap.size();
    bool sixteen = false;
    for (size_t i = 0; i < n && !sixteen; ++i)
        sixteen = img.redMap[i] >= 256 || img.greenMap[i] >= 256 || img.blueMap[i] >= 256;
    if (!sixteen) return;  // "Assuming 8-bit colormap"
    for (size_t i = 0; i < n; ++i) {
        img.redMap[i] = static_cast<uint16_t>(img.redMap[i] >> 8);
        img.greenMap[i] = static_cast<uint16_t>(img.greenMap[i] >> 8);
        img.blueMap[i] = static_cast<uint16_t>(img.blueMap[i] >> 8);
    }
}

bool Finite(float v) { return std::isfinite(v); }

// YCbCrCoefficients and ReferenceBlackWhite divide in libtiff's converter: a
// LumaGreen of 0, a zero range or a value that is not finite is refused here.
bool InitYCbCr(TiffRgbaImage &img, char *message) {
    // The pointers received here lead to arrays that belong to libtiff and are not freed.
    // Defaulted reads let a page without these tags use the standard values.
    float *luma = nullptr, *refBlackWhite = nullptr;
    TIFFGetFieldDefaulted(img.tif, TIFFTAG_YCBCRCOEFFICIENTS, &luma);
    TIFFGetFieldDefaulted(img.tif, TIFFTAG_REFERENCEBLACKWHITE, &refBlackWhite);
    if (!luma || !refBlackWhite || !Finite(luma[0]) || !Finite(luma[1]) || !Finite(luma[2]) || luma[1] == 0.0f) {
        std::snprintf(message, kTiffMessageSize, "Invalid values for YCbCrCoefficients tag");
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        // The tag holds black and white in pairs for Y, Cb and Cr, so component i uses entries 2i
        // and 2i + 1. The difference is tested as well, since two finite floats of opposite sign
        // can overflow to infinity when subtracted.
        const float black = refBlackWhite[2 * i], white = refBlackWhite[2 * i + 1];
        if (!Finite(black) || !Finite(white) || white == black || !std::isfinite(white - black)) {
            std::snprintf(message, kTiffMessageSize, "Invalid values for ReferenceBlackWhite tag");
            return false;
        }
    }
    // Laid out as libtiff's converter expects: the state, then its tables.
    const size_t head = (sizeof(TIFFYCbCrToRGB) + sizeof(long) - 1) / sizeof(long) * sizeof(long);
    // The sizes cover a clamp table of 4 * 256 values, two int tables and three int32_t tables of
    // 256, which the converter places behind the rounded-up head of the same block. A smaller
    // block would make TIFFYCbCrToRGBInit write past its end.
    const size_t bytes = head + 4 * 256 * sizeof(TIFFRGBValue) + 2 * 256 * sizeof(int) + 3 * 256 * sizeof(int32_t);
    img.ycbcr = static_cast<TIFFYCbCrToRGB *>(std::calloc(1, bytes));
    if (!img.ycbcr) {
        std::snprintf(message, kTiffMessageSize, "No space for YCbCr->RGB conversion state");
        return false;
    }
    // On failure the block stays in img.ycbcr, and TiffRgbaImageEnd frees it.
    if (TIFFYCbCrToRGBInit(img.ycbcr, luma, refBlackWhite) < 0) {
        std::snprintf(message, kTiffMessageSize, "Failed to initialize YCbCr->RGB conversion state");
        return false;
    }
    return true;
}

// The display is sRGB: its XYZ to linear RGB matrix, luminance 100 for each
// primary, 255 steps per channel, gamma 2.4.
const TIFFDisplay kSrgbDisplay = {
    {{3.2410f, -1.5374f, -0.4986f}, {-0.9692f, 1.8760f, 0.0416f}, {0.0556f, -0.2040f, 1.0570f}},
    100.0f, 100.0f, 100.0f, 255, 255, 255, 1.0f, 1.0f, 1.0f, 2.4f, 2.4f, 2.4f};

// Converts the page's white point from chromaticity x, y to XYZ with Y at 100. For x 0.3457 and y
// 0.3585, X is about 96.43 and Z about 82.51. y is a divisor, so 0 is refused first.
bool InitCieLab(TiffRgbaImage &img, char *message) {
    float *white = nullptr;
    TIFFGetFieldDefaulted(img.tif, TIFFTAG_WHITEPOINT, &white);
    if (!white || !Finite(white[0]) || !Finite(white[1]) || white[1] == 0.0f) {
        std::snprintf(message, kTiffMessageSize, "Invalid values for WhitePoint tag");
        return false;
    }
    float refWhite[3];
    refWhite[1] = 100.0F;
    refWhite[0] = white[0] / white[1] * refWhite[1];
    refWhite[2] = (1.0F - white[0] - white[1]) / white[1] * refWhite[1];
    // Passing the first test is not enough: a tiny but non-zero y can still push a quotient to
    // infinity.
    if (!Finite(refWhite[0]) || !Finite(refWhite[2])) {
        std::snprintf(message, kTiffMessageSize, "Invalid values for WhitePoint tag");
        return false;
    }
    img.cielab = static_cast<TIFFCIELabToRGB *>(std::calloc(1, sizeof(TIFFCIELabToRGB)));
    if (!img.cielab) {
        std::snprintf(message, kTiffMessageSize, "No space for CIE L*a*b*->RGB conversion state.");
        return false;
    }
    // As with the YCbCr state, a failure here leaves the allocation in img for TiffRgbaImageEnd.
    if (TIFFCIELabToRGBInit(img.cielab, &kSrgbDisplay, refWhite) < 0) {
        std::snprintf(message, kTiffMessageSize, "Failed to initialize CIE L*a*b*->RGB conversion state.");
        return false;
    }
    return true;
}

// Chooses the put routine for interleaved samples and builds the tables it reads. False with an
// empty message means the format has no routine; false with a message means that a converter could
// not be set up. Begin must have settled photometric, depth, alpha and dataSamples before.
bool PickContigPut(TiffRgbaImage &img, char *message) {
    const unsigned bits = img.bitsPerSample;
    img.put = nullptr;
    switch (img.photometric) {
        case kPhotoMinIsWhite:
        case kPhotoMinIsBlack:
            // The order matters: GreyPixel reads img.map while the packed table is filled.
            // Afterwards the put routines use bwMap alone, so the map can be dropped.
            BuildMap(img);
            BuildPackedTable(img.bwMap, bits, GreyPixel, img);
            img.map.clear();
            if (bits == 16) img.put = PutGrey16;
            else if (bits == 8) img.put = PutGrey8;
            else img.put = PutGreyPacked;
            break;
        case kPhotoPalette:
            // Leaving with put still null makes Begin refuse the page. Its colour maps were left
            // empty for this depth, so going on would index past them.
            if (bits > 8) break;
            // Has to come before the table is built, because PalettePixel packs the entries
            // without reducing them.
            CheckColourMap(img);
            BuildPackedTable(img.palMap, bits, PalettePixel, img);
            // Packed palettes take one sample, 8-bit ones also an index with alpha. Two samples
            // without a recognised alpha match no branch, and put stays null.
            if (bits < 8) {
                if (img.dataSamples == 1) img.put = PutPalettePacked;
            } else if (img.dataSamples == 1) {
                img.put = PutPalette8;
            } else if (img.dataSamples == 2 && img.alpha) {
                img.put = PutPalette8Alpha;
            }
            break;
        case kPhotoRgb:
            if (bits == 8) {
                // Associated alpha is already premultiplied, so the four bytes can be copied.
                // Unassociated alpha is multiplied in, and without alpha the pixel is made opaque.
                img.put = img.alpha == 1 ? PutFourBytes : img.alpha == 2 ? PutRgba8Unassociated : PutRgb8;
            } else if (bits == 16) {
                img.put = PutRgb16;
            }
            break;
        case kPhotoSeparated:
            // The rawCmyk setting of the handle delivers the four inks unconverted in the raster's
            // four bytes; otherwise they are turned into opaque RGB.
            if (bits == 8) img.put = TiffExtras(img.tif).rawCmyk ? PutFourBytes : PutCmyk;
            break;
        case kPhotoYCbCr:
            if (bits == 8) {
                // The pairs taken are 4x4, 4x2, 4x1, 2x2, 2x1 and 1x1. A pair such as 1x2, or the
                // 0x0 that Begin stores for a zero factor, leaves put null, and this keeps the
                // later divisions by these factors valid.
                const uint16_t h = img.ycbcrH, v = img.ycbcrV;
                const bool known = (h == 4 && (v == 4 || v == 2 || v == 1)) || (h == 2 && (v == 2 || v == 1)) ||
                                   (h == 1 && v == 1);
                if (known) {
                    // put is set after the converter is ready, so PutYCbCr cannot be reached with
                    // a null or unfinished state.
                    if (!InitYCbCr(img, message)) return false;
                    img.put = PutYCbCr;
                }
            }
            break;
        case kPhotoLab:
            if (bits == 8) {
                if (!InitCieLab(img, message)) return false;
                img.put = PutLab;
            }
            break;
        default: break;
    }
    return img.put != nullptr;
}

// Separate planes are delivered for RGB at 8 or 16 bits; a page with another photometric is
// refused, and so is a lower depth.
bool PickSeparatePut(TiffRgbaImage &img) {
    img.put = nullptr;
    if (img.photometric != kPhotoRgb) return false;
    if (img.bitsPerSample == 8)
        img.put = img.alpha == 1 ? PutSeparate8<1> : img.alpha == 2 ? PutSeparate8<2> : PutSeparate8<0>;
    else if (img.bitsPerSample == 16)
        img.put = PutSeparate16;
    return img.put != nullptr;
}

// ---- get loops ----

// Bytes of one decoded row of `pixels` pixels, and of the rows of one strip
// or tile, as the put routines read them.
// Both stay in 64 bits: a row of 65535 16-bit samples a pixel passes 2^32
// bytes at 32769 pixels, and cut to a 32-bit size_t it would size a buffer
// far smaller than the rows the put routine reads. Only the block size, once
// PlaneBuffer has accepted it, is taken as a size_t.
uint64_t SourceRowBytes(const TiffRgbaImage &img, uint32_t pixels) {
    // A 5-pixel row at 2 x 2 takes 3 blocks of 6 bytes, 18 in all, and these cover two raster
    // rows. The test looks at img.put, so the size is right only after the put routine has been
    // chosen.
    if (img.photometric == kPhotoYCbCr && img.put == PutYCbCr) {
        const uint64_t blocks = (static_cast<uint64_t>(pixels) + img.ycbcrH - 1) / img.ycbcrH;
        return blocks * (static_cast<uint64_t>(img.ycbcrH) * img.ycbcrV + 2);
    }
    // Packed rows round up to whole bytes: 10 pixels of 1 bit take 2 bytes.
    const uint64_t bits = static_cast<uint64_t>(pixels) * img.dataSamples * img.bitsPerSample;
    return (bits + 7) / 8;
}

// Saturates above the caller-memory limit, where PlaneBuffer refuses it anyway.
uint64_t SourceBlockBytes(const TiffRgbaImage &img, uint32_t pixels, uint32_t rows) {
    // For subsampled YCbCr the unit is a row of blocks, rounded up, so 3 rows at vertical factor 2
    // need 2 units. In other formats a unit is one pixel row.
    const uint64_t row = SourceRowBytes(img, pixels);
    const uint64_t units =
        img.photometric == kPhotoYCbCr && img.put == PutYCbCr ? (uint64_t{rows} + img.ycbcrV - 1) / img.ycbcrV : rows;
    const auto bytes = CheckedSize({row, units});
    return bytes ? *bytes : UINT64_MAX;
}

// A zero-filled buffer of `planes` planes, each large enough both for what
// libtiff decodes into it and for what the put routine reads.
struct PlaneBuffer {
    ZeroedBuffer data;
    size_t planeBytes = 0;
    bool Allocate(uint64_t libtiffBytes, uint64_t putBytes, int planes) {
        // Including 1 in the maximum keeps the request non-empty even when both sizes are 0. The
        // plane size is checked first and its product with the plane count afterwards, so neither
        // can wrap unnoticed.
        auto bytes = CheckedSize({std::max<uint64_t>({libtiffBytes, putBytes, 1})});
        auto total = bytes ? CheckedSize({*bytes, static_cast<uint64_t>(planes)}) : std::nullopt;
        if (!total) return false;
        data = AllocZeroed(*total);
        planeBytes = *bytes;
        return data != nullptr;
    }
    // i must be below the plane count given to Allocate, as no range check is made here.
    uint8_t *Plane(int i) const { return data.get() + static_cast<size_t>(i) * planeBytes; }
};

// A non-zero answer from the callback cancels the read: status 14 is left in the handle's extras,
// and the get loops turn the false into -1. Without a callback the read just goes on.
bool AskProgress(TiffRgbaImage &img, uint32_t row) {
    TiffHandleExtras &extras = TiffExtras(img.tif);
    if (extras.progress && extras.progress(row, img.height, extras.user) != 0) {
        extras.status = 14;
        return false;
    }
    return true;
}

// A flipOverride of 0 or more is used directly as the flip bits, so 0 forces no flip. A negative
// one lets the two orientations decide.
int Flips(const TiffRgbaImage &img) {
    return img.flipOverride >= 0 ? img.flipOverride : TiffOrientationFlips(img.orientation, img.requestedOrientation);
}

// Mirrors the full raster width in place. When the raster is wider than the image, the unused
// columns on the right therefore end up on the left.
void ReverseRows(uint32_t *raster, uint32_t w, uint32_t h) {
    for (uint32_t y = 0; y < h; ++y) {
        uint32_t *row = raster + static_cast<ptrdiff_t>(y) * w;
        std::reverse(row, row + w);
    }
}

// The raster position of the block whose first file row is `row`.
uint32_t *BlockStart(uint32_t *raster, uint32_t w, uint32_t h, uint32_t row, uint32_t col, bool vflip) {
    // For h 10 and file row 4 a vertical flip gives raster row 5; the following rows go upwards
    // through the negative outStep. row has to be below h, or the unsigned subtraction wraps.
    const uint32_t rasterRow = vflip ? h - 1 - row : row;
    return raster + static_cast<ptrdiff_t>(rasterRow) * w + col;
}

// Counts the planes that are decoded, which is not the number allocated: separate data without
// alpha decodes three but gets four buffers.
int Planes(const TiffRgbaImage &img) { return img.isContig ? 1 : (img.alpha ? 4 : 3); }

// One fill before the loop is enough, since the decoding loop does not write plane 3 when there is
// no alpha. Interleaved data must be left out, because it has a single plane and Plane(3) would
// lie outside the buffer.
void FillAlphaPlane(TiffRgbaImage &img, PlaneBuffer &buf) {
    if (!img.isContig && !img.alpha) std::memset(buf.Plane(3), 255, buf.planeBytes);
}

// Returns 1 when done, 0 for a lack of memory or a decoding error with stopOnError set, and -1
// when the progress callback cancels.
int GetStrips(TiffRgbaImage &img, uint32_t *raster, uint32_t w, uint32_t h) {
    TIFF *tif = img.tif;
    const int flips = Flips(img);
    const bool vflip = (flips & kTiffFlipVertical) != 0;
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // RowsPerStrip 0 cannot describe any strip: the rows are stepped one by one.
    if (rowsPerStrip == 0) rowsPerStrip = 1;
    // The tag's default is the largest 32-bit number, meaning one strip for the whole image.
    // Capping it at the image height keeps the buffer size and the row step within the real image.
    if (rowsPerStrip > img.height) rowsPerStrip = img.height;
    const int planes = Planes(img);
    PlaneBuffer buf;
    // Separate planes: four buffers, alpha filled with 255 when absent.
    if (!buf.Allocate(static_cast<uint64_t>(std::max<tmsize_t>(TIFFStripSize(tif), 0)),
                      SourceBlockBytes(img, img.width, rowsPerStrip), planes == 1 ? 1 : 4))
        return 0;  // "No space for strip buffer"
    FillAlphaPlane(img, buf);
    // The cast loses nothing: Allocate has accepted a block at least one such row long.
    const size_t rowBytes = static_cast<size_t>(SourceRowBytes(img, img.width));
    // A raster narrower than the image cuts the right-hand columns; a wider one keeps its extra
    // columns untouched by the put routine.
    const uint32_t cols = std::min(w, img.width);
    int result = 1;
    for (uint32_t row = 0; row < h; row += rowsPerStrip) {
        const uint32_t rows = std::min(rowsPerStrip, h - row);
        // The last strip may hold fewer rows, so no more than those rows are requested. With 25
        // rows and 10 per strip, the third request covers 5 rows. The cap at planeBytes keeps
        // libtiff inside the plane.
        const uint64_t want = std::min<uint64_t>(SourceBlockBytes(img, img.width, rows), buf.planeBytes);
        bool failed = false;
        for (int p = 0; p < planes; ++p) {
            const tstrip_t strip = TIFFComputeStrip(tif, row + static_cast<uint32_t>(img.rowOffset),
                                                    static_cast<uint16_t>(p));
            // An error is noted but the remaining planes are still read. Without stopOnError the
            // strip is then converted from whatever the buffer holds, which is why it starts out
            // zero-filled.
            if (TIFFReadEncodedStrip(tif, strip, buf.Plane(p), static_cast<tmsize_t>(want)) < 0) failed = true;
        }
        // Leaves the loop instead of returning, so that strips already delivered still get the
        // horizontal flip below.
        if (failed && img.stopOnError) {
            result = 0;
            break;
        }
        // Interleaved data has one allocated plane, so the four source pointers all name plane 0
        // there. When flipping, the block starts at its lowest raster row and each further row
        // moves back by w pixels.
        TiffPutArgs args{BlockStart(raster, w, h, row, 0, vflip), vflip ? -static_cast<ptrdiff_t>(w) : static_cast<ptrdiff_t>(w), cols, rows,
                         img.width, rowBytes, {buf.Plane(0), buf.Plane(planes > 1 ? 1 : 0),
                                               buf.Plane(planes > 1 ? 2 : 0), buf.Plane(planes > 1 ? 3 : 0)}};
        img.put(img, args);
        // Asked once per strip, after its pixels are in place. A cancel returns at once and skips
        // the horizontal flip, so the raster is then partly filled and not mirrored.
        if (!AskProgress(img, row)) return -1;
    }
    if (flips & kTiffFlipHorizontal) ReverseRows(raster, w, h);
    return result;
}

// Gives the same results as GetStrips, but walks the page in bands of tile rows and, within a
// band, from left to right.
int GetTiles(TiffRgbaImage &img, uint32_t *raster, uint32_t w, uint32_t h) {
    TIFF *tif = img.tif;
    const int flips = Flips(img);
    const bool vflip = (flips & kTiffFlipVertical) != 0;
    uint32_t tw = 0, th = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    // Both sizes are needed below: th as a modulus and tw as the column step, which at 0 would not
    // advance.
    if (tw == 0 || th == 0) return 0;
    const int planes = Planes(img);
    PlaneBuffer buf;
    if (!buf.Allocate(static_cast<uint64_t>(std::max<tmsize_t>(TIFFTileSize(tif), 0)), SourceBlockBytes(img, tw, th),
                      planes == 1 ? 1 : 4))
        return 0;  // "No space for tile buffer"
    FillAlphaPlane(img, buf);
    const size_t rowBytes = static_cast<size_t>(SourceRowBytes(img, tw));
    const uint32_t cols = std::min(w, img.width);
    int result = 1;
    for (uint32_t row = 0; row < h;) {
        // The band may start inside a tile because of rowOffset. With tiles 16 high and an offset
        // of 20, row 0 lies at position 4 and delivers 12 rows; row 12 then starts a tile at
        // position 0, and bands are 16 rows from there on.
        const uint32_t pos = (row + static_cast<uint32_t>(img.rowOffset)) % th;
        const uint32_t rows = std::min(th - pos, h - row);
        // The bound is the number of delivered columns, so tiles lying wholly to the right of the
        // raster are not decoded.
        for (uint32_t col = 0; col < cols; col += tw) {
            bool failed = false;
            for (int p = 0; p < planes; ++p)
                if (TIFFReadTile(tif, buf.Plane(p), col + static_cast<uint32_t>(img.colOffset),
                                 row + static_cast<uint32_t>(img.rowOffset), 0, static_cast<uint16_t>(p)) < 0)
                    failed = true;
            if (failed && img.stopOnError) {
                result = 0;
                break;
            }
            // Moves the source past the rows above the wanted one. The row stride remains that of
            // a full tile, also where the last tile is cut to cols - col pixels.
            const size_t skip = static_cast<size_t>(SourceBlockBytes(img, tw, pos));
            TiffPutArgs args{BlockStart(raster, w, h, row, col, vflip),
                             vflip ? -static_cast<ptrdiff_t>(w) : static_cast<ptrdiff_t>(w),
                             std::min(tw, cols - col),
                             rows,
                             tw,
                             rowBytes,
                             {buf.Plane(0) + skip, buf.Plane(planes > 1 ? 1 : 0) + skip,
                              buf.Plane(planes > 1 ? 2 : 0) + skip, buf.Plane(planes > 1 ? 3 : 0) + skip}};
            img.put(img, args);
        }
        // The break above leaves the column loop alone; this one ends the row loop too.
        if (result == 0) break;
        if (!AskProgress(img, row)) return -1;
        row += rows;
    }
    if (flips & kTiffFlipHorizontal) ReverseRows(raster, w, h);
    return result;
}

// The reason a page is refused, in the caller's message buffer.
void Say(char *message, const char *format, ...) __attribute__((format(printf, 2, 3)));
// vsnprintf cuts long text to kTiffMessageSize bytes with the terminator included, so the buffer
// passed in must be at least that large.
void Say(char *message, const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, kTiffMessageSize, format, args);
    va_end(args);
}

// The checks the OK test and Begin share.
int SeparatedAccepted(TIFF *tif, uint16_t samples, char *message) {
    // A page without the InkSet tag counts as CMYK. Four samples are the minimum because both CMYK
    // put routines read that many bytes a pixel.
    uint16_t inkSet = INKSET_CMYK;
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkSet);
    if (inkSet != INKSET_CMYK) {
        Say(message, "Sorry, can not handle separated image with %s=%d", "InkSet", inkSet);
        return 0;
    }
    if (samples < 4) {
        Say(message, "Sorry, can not handle separated image with %s=%d", "Samples/pixel", samples);
        return 0;
    }
    return 1;
}

// Begin asks the codec for 8-bit RGB from such a page, a conversion that belongs to the SGILog
// codec, so other compressions are refused.
int LogLuvAccepted(uint16_t compression, uint16_t planar, char *message) {
    if (compression != COMPRESSION_SGILOG && compression != COMPRESSION_SGILOG24) {
        Say(message, "Sorry, LogLuv data must have %s=%d or %d", "Compression", COMPRESSION_SGILOG,
            COMPRESSION_SGILOG24);
        return 0;
    }
    if (planar != PLANARCONFIG_CONTIG) {
        Say(message, "Sorry, can not handle LogLuv images with %s=%d", "Planarconfiguration", planar);
        return 0;
    }
    return 1;
}

}  // namespace

// Gives the flips that turn one orientation into the other. From 1, top left, to 4, bottom left,
// the entry is [0][3], a vertical flip; equal orientations give 0. Orientations 5 to 8 are treated
// as their partners, so rows and columns are not exchanged. A value outside 1 to 8 gives no flip.
int TiffOrientationFlips(int image, int requested) {
    if (image < 1 || image > 8 || requested < 1 || requested > 8) return 0;
    // Orientations pair up: 1 with 5, 2 with 6, 3 with 7, 4 with 8.
    static const int kFlips[4][4] = {
        {0, kTiffFlipHorizontal, kTiffFlipVertical | kTiffFlipHorizontal, kTiffFlipVertical},
        {kTiffFlipHorizontal, 0, kTiffFlipVertical, kTiffFlipVertical | kTiffFlipHorizontal},
        {kTiffFlipVertical | kTiffFlipHorizontal, kTiffFlipVertical, 0, kTiffFlipHorizontal},
        {kTiffFlipVertical, kTiffFlipVertical | kTiffFlipHorizontal, kTiffFlipHorizontal, 0},
    };
    return kFlips[(image - 1) % 4][(requested - 1) % 4];
}

// Judges a page by its tags without decoding it or changing the handle's settings. A 1 does not
// promise that Begin succeeds: the colour map, the subsampling and the depth a put routine needs
// are checked there.
int TiffRgbaImageOK(TIFF *tif, char message[kTiffMessageSize]) {
    message[0] = 0;
    uint16_t compression = COMPRESSION_NONE, bits = 1, samples = 1, planar = PLANARCONFIG_CONTIG, photometric = 0;
    uint16_t extraCount = 0;
    const uint16_t *extra = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFIsCODECConfigured(compression)) {
        Say(message, "Sorry, requested compression method is not configured");
        return 0;
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    if (!ValidBits(bits)) {
        Say(message, "Sorry, can not handle images with %d-bit samples", bits);
        return 0;
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    // Computed as a signed number, since a file may state more extra samples than samples. A
    // negative count matches neither guess below and fails the RGB test.
    const int colour = static_cast<int>(samples) - extraCount;
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) {
        if (colour == 1) photometric = kPhotoMinIsBlack;
        else if (colour == 3) photometric = kPhotoRgb;
        else {
            Say(message, "Missing needed %s tag", "PhotometricInterpretation");
            return 0;
        }
    }
    switch (photometric) {
        case kPhotoMinIsWhite:
        case kPhotoMinIsBlack:
            // Below 8 bits the packed tables treat consecutive bits as neighbouring pixels, so a
            // second interleaved sample would be shown as a pixel.
            if (planar == PLANARCONFIG_CONTIG && samples != 1 && bits < 8) {
                Say(message, "Sorry, can not handle contiguous data with %s=%d, and %s=%d and Bits/Sample=%d",
                    "PhotometricInterpretation", photometric, "Samples/pixel", samples, bits);
                return 0;
            }
            return 1;
        case kPhotoLab: return 1;
        case kPhotoRgb:
            if (colour < 3) {
                Say(message, "Sorry, can not handle RGB image with %s=%d", "Color channels", colour);
                return 0;
            }
            return 1;
        case kPhotoPalette:
            // The one interleaved pair accepted is an 8-bit index with one further sample.
            if (planar == PLANARCONFIG_CONTIG && samples != 1 && !(samples == 2 && bits == 8)) {
                Say(message, "Sorry, can not handle contiguous data with %s=%d, and %s=%d",
                    "PhotometricInterpretation", photometric, "Samples/pixel", samples);
                return 0;
            }
            return 1;
        case kPhotoSeparated: return SeparatedAccepted(tif, samples, message);
        case kPhotoYCbCr:
            if (planar != PLANARCONFIG_CONTIG) {
                Say(message, "Sorry, can not handle YCbCr images with %s=%d", "Planarconfiguration", planar);
                return 0;
            }
            return 1;
        case kPhotoLogL:
            if (compression != COMPRESSION_SGILOG) {
                Say(message, "Sorry, LogL data must have %s=%d", "Compression", COMPRESSION_SGILOG);
                return 0;
            }
            return 1;
        case kPhotoLogLuv:
            return LogLuvAccepted(compression, planar, message);
        default:
            Say(message, "Sorry, can not handle image with %s=%d", "PhotometricInterpretation", photometric);
            return 0;
    }
}

// Fills img for TiffRgbaImageGet. Returns 1, or 0 with the reason in message; also after a 0,
// TiffRgbaImageEnd has to be called, because a conversion state may already be allocated.
int TiffRgbaImageBegin(TiffRgbaImage &img, TIFF *tif, int stopOnError, char message[kTiffMessageSize]) {
    message[0] = 0;
    // Clears what an earlier page left behind, which is why the caller sets requestedOrientation
    // and flipOverride after this call and not before.
    img = TiffRgbaImage{};
    img.tif = tif;
    img.stopOnError = stopOnError;
    uint16_t bits = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    if (!ValidBits(bits)) {
        Say(message, "Sorry, can not handle images with %d-bit samples", bits);
        return 0;
    }
    img.bitsPerSample = bits;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &img.samplesPerPixel);
    const uint16_t samples = img.samplesPerPixel;
    uint16_t photometricTag = 0;
    const bool hasPhotometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometricTag) != 0;
    uint16_t extraCount = 0;
    const uint16_t *extra = nullptr;
    TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    // The first extra sample alone decides on alpha. 1 stands for associated alpha, 2 for
    // unassociated and 0 for none.
    if (extraCount >= 1 && extra) {
        switch (extra[0]) {
            case EXTRASAMPLE_UNSPECIFIED:
                // An unspecified fourth sample is taken as associated alpha, and the handle's
                // alphaFlag overrides that with unassociated, so the order of the two tests
                // matters.
                if (samples == 4) img.alpha = 1;
                if (TiffExtras(tif).alphaFlag) img.alpha = 2;
                break;
            case EXTRASAMPLE_ASSOCALPHA: img.alpha = 1; break;
            case EXTRASAMPLE_UNASSALPHA: img.alpha = 2; break;
            default: break;
        }
    } else if (samples == 4 && hasPhotometric && photometricTag == kPhotoRgb) {
        // Four-sample RGB without an ExtraSamples tag: the fourth is counted as associated alpha.
        // Setting extraCount to 1 keeps the colour count at 3.
        img.alpha = 1;
        extraCount = 1;
    }
    const int colour = static_cast<int>(samples) - extraCount;
    uint16_t compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    if (hasPhotometric) {
        img.photometric = photometricTag;
    } else if (colour == 1) {
        // Fax pages default to white as 0, so a missing tag does not turn text white on black.
        img.photometric = IsFaxCompression(compression) ? kPhotoMinIsWhite : kPhotoMinIsBlack;
    } else if (colour == 3) {
        img.photometric = kPhotoRgb;
    } else {
        Say(message, "Missing needed %s tag", "PhotometricInterpretation");
        return 0;
    }
    // Grey and palette pages share one layout check after the switch. LogL does not set this flag,
    // although it becomes MinIsBlack, because its codec delivers 8-bit samples whatever the file's
    // depth.
    bool greyChecks = false;
    switch (img.photometric) {
        case kPhotoRgb:
            if (colour < 3) {
                Say(message, "Sorry, can not handle RGB image with %s=%d", "Color channels", colour);
                return 0;
            }
            break;
        case kPhotoPalette: {
            uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
            if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b) {
                Say(message, "Missing required \"Colormap\" tag");
                return 0;
            }
            // 2^bits entries each; a 16-bit palette has no put routine and is
            // refused below, so only up to 256 entries are copied.
            const size_t n = bits <= 8 ? size_t{1} << bits : 0;
            // Copied because CheckColourMap may shift the entries in place, while the source
            // arrays belong to libtiff.
            img.redMap.assign(r, r + n);
            img.greenMap.assign(g, g + n);
            img.blueMap.assign(b, b + n);
            greyChecks = true;
            break;
        }
        case kPhotoMinIsWhite:
        case kPhotoMinIsBlack: greyChecks = true; break;
        case kPhotoLab: break;
        case kPhotoSeparated:
            if (!SeparatedAccepted(tif, samples, message)) return 0;
            break;
        case kPhotoYCbCr:
            if (planar != PLANARCONFIG_CONTIG) {
                Say(message, "Sorry, can not handle YCbCr images with %s=%d", "Planarconfiguration", planar);
                return 0;
            }
            // The JPEG codecs convert to RGB themselves when they can; an
            // old-JPEG page stays YCbCr when its codec refuses the request.
            if ((compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG) &&
                TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
                img.photometric = kPhotoRgb;
            break;
        case kPhotoLogL:
            if (compression != COMPRESSION_SGILOG) {
                Say(message, "Sorry, LogL data must have %s=%d", "Compression", COMPRESSION_SGILOG);
                return 0;
            }
            // The codec is told to deliver 8-bit grey, and photometric and depth are rewritten to
            // match. Later steps describe the decoded samples, not the stored ones.
            TIFFSetField(tif, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_8BIT);
            img.photometric = kPhotoMinIsBlack;
            img.bitsPerSample = 8;
            break;
        case kPhotoLogLuv:
            if (!LogLuvAccepted(compression, planar, message)) return 0;
            // Same scheme as for LogL, with RGB output. dataSamples is set to 3 further down to go
            // with it.
            TIFFSetField(tif, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_8BIT);
            img.photometric = kPhotoRgb;
            img.bitsPerSample = 8;
            break;
        default:
            Say(message, "Sorry, can not handle image with %s=%d", "PhotometricInterpretation", img.photometric);
            return 0;
    }
    if (greyChecks && planar == PLANARCONFIG_CONTIG && samples != 1 && !(samples == 2 && bits == 8)) {
        Say(message, "Sorry, can not handle contiguous data with %s=%d, and %s=%d and Bits/Sample=%d",
            "PhotometricInterpretation", img.photometric, "Samples/pixel", samples, bits);
        return 0;
    }
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &img.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &img.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &img.orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &img.ycbcrH, &img.ycbcrV);
    // One zero factor clears both, so PickContigPut finds no known pair and refuses a YCbCr page
    // before anything divides by it.
    if (img.ycbcrH == 0 || img.ycbcrV == 0) img.ycbcrH = img.ycbcrV = 0;
    // A planar page with one colour channel is handled as contiguous, and the get loops then read
    // its first plane alone.
    img.isContig = !(planar == PLANARCONFIG_SEPARATE && colour > 1);
    // A page of separate planes read as contiguous (one colour channel) has
    // one sample per pixel in each decoded buffer.
    img.dataSamples = planar == PLANARCONFIG_SEPARATE ? 1 : samples;
    // LogLuv decodes to three bytes a pixel whatever the file's samples.
    if (img.photometric == kPhotoRgb && (compression == COMPRESSION_SGILOG || compression == COMPRESSION_SGILOG24))
        img.dataSamples = 3;
    // Guards the RGB put routines, which read three samples a pixel. It catches a page that became
    // RGB through the JPEG conversion request with fewer samples.
    if (img.photometric == kPhotoRgb && img.dataSamples < 3 && img.isContig) {
        Say(message, "Sorry, can not handle RGB image with %s=%d", "Color channels", img.dataSamples);
        return 0;
    }
    if (img.isContig) {
        // The get loop and the put routine are chosen last, because the choice depends on the
        // photometric, depth, alpha and dataSamples settled above.
        img.get = TIFFIsTiled(tif) ? GetTiles : GetStrips;
        if (!PickContigPut(img, message)) {
            // A message left by InitYCbCr or InitCieLab is more exact, so the general one is used
            // only when there is none.
            if (!message[0]) Say(message, "Can not handle format");
            return 0;
        }
    } else {
        img.get = TIFFIsTiled(tif) ? GetTiles : GetStrips;
        if (!PickSeparatePut(img)) {
            Say(message, "Can not handle format");
            return 0;
        }
    }
    // The alpha a put routine reads must be there.
    if (img.isContig && img.photometric == kPhotoRgb && img.alpha && img.dataSamples < 4 && img.bitsPerSample == 8) {
        Say(message, "Can not handle format");
        return 0;
    }
    // A planar page with 4 samples, 3 of them declared extra, has one colour channel. It is read
    // as contiguous with one data sample, while the CMYK routines would read four bytes a pixel.
    if (img.isContig && img.photometric == kPhotoSeparated && img.dataSamples < 4) {
        Say(message, "Can not handle format");
        return 0;
    }
    return 1;
}

// w is also the raster's row length in pixels, and h the number of rows to deliver. The loop's
// result is passed on, including -1 for a cancelled read.
int TiffRgbaImageGet(TiffRgbaImage &img, uint32_t *raster, uint32_t w, uint32_t h) {
    if (!img.get || !img.put) return 0;  // "No \"get\"/\"put\" routine setupl"
    return img.get(img, raster, w, h);
}

// Pointers are cleared after being freed, so a second call does no harm. The TIFF handle itself
// stays open.
void TiffRgbaImageEnd(TiffRgbaImage &img) {
    img.map.clear();
    img.bwMap.clear();
    img.palMap.clear();
    std::free(img.ycbcr);
    img.ycbcr = nullptr;
    std::free(img.cielab);
    img.cielab = nullptr;
    img.redMap.clear();
    img.greenMap.clear();
    img.blueMap.clear();
}

int TiffReadRgbaImageOriented(TIFF *tif, uint32_t rasterWidth, uint32_t rasterHeight, uint32_t *raster,
                              int orientation, int stopOnError, int flipOverride) {
    char message[kTiffMessageSize];
    TiffRgbaImage img;
    int ok = 0;
    if (TiffRgbaImageOK(tif, message) && TiffRgbaImageBegin(img, tif, stopOnError, message)) {
        // Set between Begin, which resets img, and Get, where Flips reads both values.
        img.requestedOrientation = static_cast<uint16_t>(orientation);
        img.flipOverride = flipOverride;
        // Rows beyond the raster are not read; a raster taller than the
        // image keeps the image in its last rows.
        const uint32_t rows = std::min(img.height, rasterHeight);
        // With a raster 100 rows high and an image of 80, writing starts 20 rows in and the first
        // 20 rows are left as they were. For a raster lower than the image the offset is 0.
        ok = TiffRgbaImageGet(img, raster + static_cast<size_t>(rasterWidth) * (rasterHeight - rows), rasterWidth,
                              rows);
    }
    // Runs on both outcomes, since a failed Begin can leave a conversion state behind.
    TiffRgbaImageEnd(img);
    return ok;
}

// Asks for a bottom-left origin, so the first raster row is the bottom row of the picture: a page
// stored top-left is flipped vertically.
int TiffReadRgbaImage(TIFF *tif, uint32_t rasterWidth, uint32_t rasterHeight, uint32_t *raster, int stopOnError) {
    return TiffReadRgbaImageOriented(tif, rasterWidth, rasterHeight, raster, ORIENTATION_BOTLEFT, stopOnError);
}
