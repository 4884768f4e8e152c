// Truevision TGA: colour-mapped, true-colour and grey images, raw or
// run-length encoded (image types 1-3 and 9-11).
#ifndef PX_CODECS_TGA_TGA_CODEC_H
#define PX_CODECS_TGA_TGA_CODEC_H

#include "codecs/buffered_reader.h"
#include "core/io/cpxio.h"
#include "core/workers.h"
#include "pexilar_win.h"

#include <cstdint>
#include <memory>
#include <vector>

struct TgaHeader {
    uint8_t idLength = 0;
    uint8_t colorMapType = 0;
    uint8_t imageType = 0;
    uint16_t mapFirst = 0;
    uint16_t mapLength = 0;
    uint8_t mapEntryBits = 0;
    uint16_t xOrigin = 0, yOrigin = 0;
    uint16_t width = 0, height = 0;
    uint8_t pixelBits = 0;
    uint8_t descriptor = 0;
};

struct TgaWriteLinesState {
    std::unique_ptr<CPXIO> io;
    uint32_t height = 0, rowsWritten = 0, width = 0;
    uint32_t bytesPerPixel = 0;
    std::vector<uint8_t> row;
};

class TgaCodec {
public:
    int error = 0;

    BOOL GetDims(CPXIO &io, UINT32 *width, UINT32 *height, UINT32 *bits);
    BOOL GetPalette(CPXIO &io, int *count, RGBQUAD *palette);
    void *Read(CPXIO &io, UINT32 *width, UINT32 *height, int depth, RGBQUAD *palette, UINT32 flags);

    TgaWriteLinesState *InitWriteLines(CPXIO &io, UINT32 width, UINT32 height, int depth, const RGBQUAD *palette);
    BOOL WriteNextLine(TgaWriteLinesState *s, const BYTE *row);
    BOOL DestroyWriteLines(TgaWriteLinesState *s);
    UINT32 Write(CPXIO &io, const BYTE *image, UINT32 width, UINT32 height, int depth, const RGBQUAD *palette);

private:
    struct Pixel {
        uint32_t index;
        uint8_t blue, green, red, alpha;
    };

    BOOL ReadHeader(CPXIO &io);
    bool TypeKnown() const;
    // Reads the colour map (after the image id) into `table`; returns the
    // count of entries it fills, at most 256.
    bool ReadColorMap(CPXIO &io, RGBQUAD *table, int &count);
    bool NextPixel(Pixel &p);
    bool ReadRawPixel(Pixel &p);
    // Skips the image id and reads the colour map into `table` (a grey ramp
    // for grey files without one when `greyRamp`); refuses a mapped file
    // without a map and a zero size.
    bool ReadPrologue(CPXIO &io, RGBQUAD *table, bool mapped, bool greyRamp);
    template <class Store>
    void DecodeRows(CPXIO &io, uint8_t *pixels, uint64_t rowBytes, bool dib, Store &&store);
    void *ReadTrueColor(CPXIO &io, UINT32 *width, UINT32 *height, int depth, bool dib);
    void *ReadEightBit(CPXIO &io, UINT32 *width, UINT32 *height, RGBQUAD *palette, bool dib);
    void ProbeFooter(CPXIO &io);

    CallDepthGuard depthGuard_;
    TgaHeader header_;
    bool runLength_ = false;
    int packetLeft_ = 0;
    bool repeat_ = false;
    Pixel current_{};
    BufferedReader reader_;
};

#endif
