// TIFF test files: a raw writer for the layouts tools will not produce, and
// reading and writing through the public interface.
#ifndef PX_TESTS_SUPPORT_TIFF_FIXTURES_H
#define PX_TESTS_SUPPORT_TIFF_FIXTURES_H

#include "pexilar30.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pxtest {

// One IFD entry. Values are numbers of the entry's type (RATIONAL: numerator
// and denominator pairs; ASCII: the bytes, with their final 0).
struct RawField {
    uint16_t tag;
    uint16_t type;  // 1 BYTE, 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL, 7 UNDEFINED, 11 FLOAT
    std::vector<uint64_t> values;
};

struct RawPage {
    std::vector<RawField> fields;        // sorted by the writer; strip tags added
    std::vector<std::vector<uint8_t>> strips;  // one entry a strip (or tile with tiled = true)
    bool tiled = false;
};

struct RawTiffOptions {
    bool bigEndian = false;
    bool loop = false;  // the last IFD points back to the first
};

// A classic TIFF file of the pages; StripOffsets/StripByteCounts (or the tile
// tags) are added from the strips.
std::vector<uint8_t> MakeRawTiff(const std::vector<RawPage> &pages, const RawTiffOptions &options = {});

// A one-strip page of width x height with the given fields and pixel bytes.
RawPage SimplePage(uint32_t width, uint32_t height, uint16_t bits, uint16_t samples, uint16_t photometric,
                   std::vector<uint8_t> pixels, std::vector<RawField> extra = {});

struct TiffRead {
    std::vector<uint8_t> pixels;  // the whole block (a DIB with its header)
    UINT32 width = 0;
    UINT32 height = 0;
    int error = 0;
    RGBQUAD palette[256] = {};
};

TiffRead ReadTiffBytes(const std::vector<uint8_t> &file, int depth, int page = 0, int flags = 0);

// _PX3WriteTIFF into a memory destination: the file's bytes (empty on
// failure) and the error.
std::vector<uint8_t> WriteTiffBytes(const std::vector<uint8_t> &image, int width, int height, int bits,
                                    const RGBQUAD *palette, int compression, int flags, int *error = nullptr,
                                    const ResolutionRecord *resolution = nullptr);

}  // namespace pxtest

#endif
