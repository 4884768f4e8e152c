// Windows bitmap files: the 14-byte file header, a BITMAPINFOHEADER, the
// colour table or BI_BITFIELDS masks, and rows padded to 32 bits.
#ifndef PX_CODECS_BMP_BMP_CODEC_H
#define PX_CODECS_BMP_BMP_CODEC_H

#include "codecs/bmp/bmp_header.h"
#include "core/io/cpxio.h"
#include "core/workers.h"
#include "pexilar30.h"
#include "pexilar_win.h"

#include <cstdint>
#include <memory>
#include <vector>

// What a line read carries between calls. InitReadLines fills it after the stream has reached the
// pixels, and ReadNextLine changes only rowsLeft, the row buffer and the stream position.
struct BmpReadLinesState {
    BmpTable table;
    int bitCount = 0;
    bool indexMode = false;
    std::unique_ptr<CPXIO> io;
    // stride is the padded length of a file row; rowsLeft starts at height and ends at 0.
    uint32_t width = 0, height = 0, stride = 0, rowsLeft = 0;
    std::vector<uint8_t> row;
};

// What a line write carries between calls; the headers and palette are already written when the
// caller receives it.
struct BmpWriteLinesState {
    uint32_t width = 0, height = 0;
    int bitCount = 0;
    // The caller's rows are unpadded, the file's padded to 32 bits: 5 pixels at 24 bits are 15 and
    // 16 bytes.
    uint32_t inputRowBytes = 0, fileStride = 0;
    std::unique_ptr<CPXIO> io;
    // Compared with height to refuse rows beyond the last.
    uint32_t rowsWritten = 0;
    std::vector<uint8_t> row;
};

class BmpCodec {
public:
    // The reason for a FALSE, null or 0 result. Read can also set it beside a returned image, when
    // a cancel or bad data cut the rows short, so callers must check both.
    int error = 0;

    BOOL GetDims(CPXIO &io, UINT32 *width, int *height, int *bitCount, ResolutionRecord *res, UINT32 flags);
    BOOL GetPalette(CPXIO &io, int *count, RGBQUAD *palette);
    void *Read(CPXIO &io, UINT32 *width, int *height, int bitDepth, RGBQUAD *palette, UINT32 flags);

    // Init, then one call per row in file order, then Destroy with the same state.
    BmpReadLinesState *InitReadLines(CPXIO &io, int *width, int *height, RGBQUAD *palette);
    BOOL ReadNextLine(BmpReadLinesState *s, BYTE *row, int *rowNumber);
    BOOL DestroyReadLines(BmpReadLinesState *s);

    UINT32 Write(CPXIO &io, const BYTE *image, UINT32 width, UINT32 height, int bitCount, int colours,
                 const RGBQUAD *palette, const ResolutionRecord *res, UINT32 flags);
    BmpWriteLinesState *InitWriteLines(CPXIO &io, UINT32 width, UINT32 height, int bitCount, int colours,
                                       const RGBQUAD *palette, const ResolutionRecord *res);
    BOOL WriteNextLine(BmpWriteLinesState *s, const BYTE *row);
    BOOL DestroyWriteLines(BmpWriteLinesState *s);

private:
    bool ReadHeader(CPXIO &io, BmpHeader &header, bool requireSize40);
    void *ReadIndexed(CPXIO &io, UINT32 *width, int *height, int depth, RGBQUAD *palette);
    void *ReadTrueColor(CPXIO &io, UINT32 *width, int *height, int depth);
    void *ReadDib(CPXIO &io, UINT32 *width, int *height);
    UINT32 WriteDib(CPXIO &io, const BYTE *dib);
    UINT32 WriteRle8(CPXIO &io, const BYTE *image, UINT32 width, UINT32 height, int colours, const RGBQUAD *palette,
                     const ResolutionRecord *res);

    CallDepthGuard depthGuard_;
};

#endif
