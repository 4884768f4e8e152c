// Shared helpers of the PNG tests: reading through the public interface and
// listing the chunks of a written file.
#ifndef PX_TESTS_SUPPORT_PNG_FIXTURES_H
#define PX_TESTS_SUPPORT_PNG_FIXTURES_H

#include "pexilar30.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pxtest {

inline std::string PngSuite(const std::string &name) { return std::string(PX3_CORPUS_DIR) + "/pngsuite/png/" + name; }

struct PngRead {
    std::vector<uint8_t> pixels;  // empty when the read returned null
    UINT32 width = 0;
    UINT32 height = 0;
    int error = 0;
    RGBQUAD palette[256] = {};
};

// _PX3ReadPNG of a file or of bytes; the block's bytes (size from
// GlobalSize, or width x height x bits for the given depth) are copied out.
PngRead ReadPngFile(const std::string &path, UINT32 bits, UINT32 flags, bool withPalette = true);
PngRead ReadPngBytes(const std::vector<uint8_t> &bytes, UINT32 bits, UINT32 flags, bool withPalette = true);

struct PngChunk {
    std::string type;
    std::vector<uint8_t> data;
};
// The chunks of a PNG stream in file order (empty when the signature is wrong).
std::vector<PngChunk> ListPngChunks(const std::vector<uint8_t> &file);

// Writes through _PX3WritePNG into a memory destination; returns the file's
// bytes (the result's length) and the error.
std::vector<uint8_t> WritePngBytes(const uint8_t *image, UINT32 width, UINT32 height, UINT32 stride,
                                   UINT32 bitDepth, UINT32 paletteColours, const RGBQUAD *palette,
                                   UINT32 colourType, double gamma, const ResolutionRecord *density, UINT32 flags,
                                   int *error);

}  // namespace pxtest

#endif
