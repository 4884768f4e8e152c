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

// A PNG stream built by hand: IHDR from the arguments, then `chunks` (type and
// data) in order, one IDAT of `rows` (each row `rowBytes` long, filter byte 0
// added here; rows past those given are left out) and IEND. For files no tool
// writes the way a test needs.
std::vector<uint8_t> BuildPng(UINT32 width, UINT32 height, int bitDepth, int colourType,
                              const std::vector<PngChunk> &chunks, const std::vector<uint8_t> &rows,
                              size_t rowBytes);

// Reads every row through the line reader (8-bit rows with a palette, 24-bit
// without); `error` is the first failure's code.
PngRead ReadPngLinesBytes(const std::vector<uint8_t> &bytes, bool withPalette, UINT32 flags);

// Pillow's decoding of PNG files, without gamma, as the rules of the readers
// want it: for each file F, `dir`/F.rgba (RGBA; 16-bit samples cut to their
// high byte, tRNS as alpha 0) and `dir`/F.rgb (that RGBA composited over the
// file's bKGD colour, or black). False when Python could not run it.
bool PillowPngReference(const std::string &dir, const std::vector<std::string> &files);

}  // namespace pxtest

#endif
