// PCX: run-length encoded, planar scan lines after a 128-byte header.
#ifndef PX_CODECS_PCX_PCX_CODEC_H
#define PX_CODECS_PCX_PCX_CODEC_H

#include "codecs/buffered_reader.h"
#include "core/io/cpxio.h"
#include "core/workers.h"
#include "pexilar_win.h"

#include <cstdint>
#include <memory>
#include <vector>

struct PcxHeader {
    uint8_t manufacturer = 0;
    uint8_t version = 0;
    uint8_t encoding = 0;
    uint8_t bitsPerPixel = 0;
    uint16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    uint16_t hres = 0, vres = 0;
    uint8_t colorMap[48] = {};
    uint8_t reserved = 0;
    uint8_t planes = 0;
    uint16_t bytesPerLine = 0;
    uint16_t paletteInfo = 0;

    // Both corners are inclusive, hence the 1, and the cast keeps the result in 16 bits. Corners 0
    // and 639 give 640, but 0 and 65535 wrap to 0, and xmin 10 with xmax 5 gives 65532, so a
    // result must be range-checked before it sizes a buffer.
    uint32_t Width() const { return static_cast<uint16_t>(xmax - xmin + 1); }
    uint32_t Height() const { return static_cast<uint16_t>(ymax - ymin + 1); }
    // Bits of one pixel summed over its planes: 3 planes of 8 bits give 24, 4 planes of 1 bit give
    // 4. Either field being 0 makes the result 0.
    uint32_t TotalBits() const { return static_cast<uint32_t>(planes) * bitsPerPixel; }
};

struct PcxReadLinesState {
    int depth = 0;
    RGBQUAD palette[256] = {};
    PcxHeader header;
    uint32_t width = 0, height = 0, rowsRead = 0;
    uint32_t totalBits = 0, mask = 0;
    // The state owns this object and deletes it with itself. Members are destroyed in reverse
    // order, so the reader, declared after it, goes first; keep that order. The unique_ptr also
    // makes the struct impossible to copy.
    std::unique_ptr<CPXIO> io;
    BufferedReader reader;
    std::vector<uint8_t> line;
    std::vector<uint8_t> missingRow;  // the converted all-zero line, once the data has ended
};

struct PcxWriteLinesState {
    std::unique_ptr<CPXIO> io;
    PcxHeader header;
    uint32_t lineBytes = 0, rowsWritten = 0, height = 0, width = 0;
    std::vector<uint8_t> line;
    std::vector<uint8_t> encoded;
    RGBQUAD palette[256] = {};
};

// The line calls share no fields here beyond the error and the depth guard; progress through an
// image lives in the state object passed to each call.
struct PcxCodec {
    int error = 0;
    CallDepthGuard depthGuard;

    BOOL ReadHeader(CPXIO &io, PcxHeader &h);
    BOOL GetDims(CPXIO &io, UINT32 *width, UINT32 *height, UINT32 *bits);
    BOOL GetPalette(CPXIO &io, int *count, RGBQUAD *palette);
    // depth: the requested output (1, 8, 24); with flags value 2 it becomes
    // the file's own depth.
    PcxReadLinesState *InitReadLines(CPXIO &io, UINT32 *width, UINT32 *height, RGBQUAD *palette, int &depth,
                                     UINT32 flags);
    BOOL ReadNextLine(PcxReadLinesState *s, BYTE *row, int *rowNumber);
    BOOL DestroyReadLines(PcxReadLinesState *s);
    void *Read(CPXIO &io, UINT32 *width, UINT32 *height, int depth, RGBQUAD *palette, UINT32 flags);

    PcxWriteLinesState *InitWriteLines(CPXIO &io, UINT32 width, UINT32 height, int depth, const RGBQUAD *palette);
    BOOL WriteNextLine(PcxWriteLinesState *s, const BYTE *row);
    BOOL DestroyWriteLines(PcxWriteLinesState *s);
    UINT32 Write(CPXIO &io, const BYTE *image, UINT32 width, UINT32 height, int depth, const RGBQUAD *palette);

private:
    void BuildPalette(CPXIO &io, const PcxHeader &h, RGBQUAD *palette);
};

#endif
