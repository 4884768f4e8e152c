// PngCodec: the PNG readers and writers over libpng, run on the API frame's
// stack.
#ifndef PX_LIBCODECS_PNG_CODEC_H
#define PX_LIBCODECS_PNG_CODEC_H

#include "core/io/cpxio.h"
#include "core/thread_state.h"
#include "core/workers.h"
#include "pexilar30.h"

struct PngHeaderOutputs {
    UINT32 width = 0;
    UINT32 height = 0;
    UINT32 bitDepth = 0;
    UINT32 colourType = 0;
    UINT32 interlace = 0;
    ResolutionRecord density{};
    // The tRNS colour of a grey or RGB file; 0xFFFFFFFF each without one.
    UINT32 transRed = 0xFFFFFFFFu;
    UINT32 transGreen = 0xFFFFFFFFu;
    UINT32 transBlue = 0xFFFFFFFFu;
    UINT32 transGrey = 0xFFFFFFFFu;
    RGBQUAD palette[256] = {};
    bool hasColours = false;  // false: leave the caller's colour count alone
    UINT32 colours = 0;
};

struct PngWriteParams {
    const BYTE *image = nullptr;  // the whole-image writer's rows
    UINT32 width = 0;
    UINT32 height = 0;
    UINT32 rowStride = 0;
    UINT32 bitDepth = 0;
    UINT32 paletteColours = 0;
    const RGBQUAD *palette = nullptr;
    UINT32 colourType = 0;
    double gamma = 0;
    const ResolutionRecord *density = nullptr;
    UINT32 flags = 0;
};

// The line reader's and the line writer's handles (two kinds of one state).
struct PngReadLines;
struct PngWriteLines;

class PngCodec {
public:
    // The codec reads and writes the thread's PNG settings and text lists.
    explicit PngCodec(CPXThreadState &state);

    BOOL ReadHeader(CPXIO &io, PngHeaderOutputs &out);
    // The body of _PX3ReadPNG: null before the image block exists; after that
    // the block, with `error` set when the read did not complete.
    void *ReadImage(CPXIO &io, UINT32 *width, UINT32 *height, UINT32 bitsPerPixel, RGBQUAD *palette,
                    UINT32 flags);
    // The iCCP profile's bytes in a new GlobalAlloc block (66 without one).
    BOOL ReadIccProfile(CPXIO &io, HGLOBAL *profile, UINT32 *length);

    PngReadLines *OpenLines(CPXIO &io, UINT32 *width, UINT32 *height, RGBQUAD *palette, UINT32 flags);
    BOOL ReadLine(PngReadLines *lines, BYTE *row, UINT32 *rowCount);
    BOOL CloseLines(PngReadLines *handle);

    // Returns the destination's size, or 0 when an error is set.
    UINT32 WriteImage(CPXIO &io, const PngWriteParams &params);
    PngWriteLines *OpenWriteLines(CPXIO &io, const PngWriteParams &params);
    BOOL WriteLine(PngWriteLines *lines, const BYTE *row);
    BOOL CloseWriteLines(PngWriteLines *handle);

    int error = 0;
    ResolutionRecord density{1, 1, 0};

private:
    CPXThreadState &state_;
    CallDepthGuard depth_;
};

#endif
