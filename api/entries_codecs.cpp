// Exported entries of file-type detection and the native codecs.
#include "codecs/bmp/bmp_codec.h"
#include "codecs/detect/file_type.h"
#include "codecs/gif/gif_lzw_encoder.h"
#include "codecs/gif/gif_reader.h"
#include "codecs/pcx/pcx_codec.h"
#include "codecs/tga/tga_codec.h"
#include "codecs/wbmp/wbmp_codec.h"
#include "core/frame.h"
#include "pexilar30.h"

#include <cstring>

// ---- file-type detection ----

INT32 PX_STDCALL _PX3GuessFileType(HPX3IO source) {
    // The second template argument names the result type because this entry returns an INT32
    // instead of the BOOL used elsewhere; the 0 before Io is the matching fallback.
    return RunFrame<FileTypeGuesser, INT32>(0, Io(source),
                                            [&](FileTypeGuesser &guesser, CPXIO &io) { return guesser.Guess(io); });
}

// ---- GIF ----

void *PX_STDCALL _PX3ReadGIFTo8Bit(HPX3IO source, INT32 *width, INT32 *height, INT32 *transparentIndex,
                                   RGBQUAD *palette, UINT32 flags) {
    // The output pointers go on untested, unlike in _PX3GetGIFDimsEx, so ReadFirstImage settles
    // which of them may be null.
    return RunFrame<GifReader, void *>(nullptr, Io(source), [&](GifReader &reader, CPXIO &io) {
        return reader.ReadFirstImage(io, width, height, transparentIndex, palette, flags);
    });
}

BOOL PX_STDCALL _PX3GetGIFDimsEx(HPX3IO source, INT32 *width, INT32 *height, INT32 *bitsPerPixel,
                                 INT32 *transparentIndex, RGBQUAD *palette, BOOL *interlaced) {
    // Just these three outputs are required. transparentIndex, palette and interlaced stay out of
    // the test and reach GetDims as given, null included.
    const bool argsOk = width && height && bitsPerPixel;
    // A missing output is turned into a null source, so it takes the same way through the frame as
    // a null source does and needs no error code here.
    return RunFrame<GifReader, BOOL>(FALSE, Io(argsOk ? source : nullptr), [&](GifReader &reader, CPXIO &io) {
        return reader.GetDims(io, width, height, bitsPerPixel, transparentIndex, palette, interlaced);
    });
}

BOOL PX_STDCALL _PX3GetGIFDims(HPX3IO source, INT32 *width, INT32 *height, INT32 *bitsPerPixel,
                               INT32 *transparentIndex, RGBQUAD *palette) {
    // Passes null for interlaced, so GetDims must keep accepting a null there. No frame is opened
    // here because the called export opens its own.
    return _PX3GetGIFDimsEx(source, width, height, bitsPerPixel, transparentIndex, palette, nullptr);
}

BOOL PX_STDCALL _PX3ReadMultiFrameGIFTo8Bit(HPX3IO source, PX3GifInfo *info) {
    // ReadAllFrames receives *info, a dereferenced pointer, so a null info is mapped to a null
    // source before the lambda can be reached with it.
    return RunFrame<GifReader, BOOL>(FALSE, Io(info ? source : nullptr),
                                     [&](GifReader &reader, CPXIO &io, CPXThreadState &state) {
                                         // The frames go into state.gifFrames and not into info,
                                         // so they outlast this call. _PX3GetGIFFrameCount and the
                                         // frame getters read that store later and must run
                                         // against the same CPXThreadState to find them.
                                         return reader.ReadAllFrames(io, state.gifFrames, *info);
                                     });
}

BOOL PX_STDCALL _PX3ReadMultiFrameGIFTo8BitEx(HPX3IO source, INT32 *frameCount, INT32 *width, INT32 *height,
                                              INT32 *loopCount, INT32 *backgroundIndex, INT32 *transparentIndex,
                                              RGBQUAD *palette, UINT32) {
    PX3GifInfo info;
    // The outputs below are written even when the read fails. Clearing the struct first means that
    // fields the reader never reached come out as 0 and not as stack contents.
    std::memset(&info, 0, sizeof(info));
    // The result is kept, not tested, so that the outputs are filled either way. A caller has to
    // look at the return value to tell a failed read from a real one.
    BOOL ok = _PX3ReadMultiFrameGIFTo8Bit(source, &info);
    // Each output is optional from here on: a null pointer skips that value without making the
    // call fail.
    if (frameCount) *frameCount = info.frameCount;
    if (width) *width = info.screenWidth;
    if (height) *height = info.screenHeight;
    if (loopCount) *loopCount = info.loopCount;
    if (backgroundIndex) *backgroundIndex = info.backgroundIndex;
    if (transparentIndex) *transparentIndex = info.transparentIndex;
    // Copies the whole palette array whatever number of colours the image uses, so the caller's
    // buffer must have room for sizeof(info.palette) bytes.
    if (palette) std::memcpy(palette, info.palette, sizeof(info.palette));
    return ok;
}

INT32 PX_STDCALL _PX3GetGIFFrameCount(void) {
    return ApiFrame<INT32>(0, [&](CPXThreadState &state, int &) {
        // Reports the size of the store that the multi-frame read fills; valid indexes for the
        // getters run from 0 to this value minus 1. With an empty store the result is 0.
        return static_cast<INT32>(state.gifFrames.Frames().size());
    });
}

BOOL PX_STDCALL _PX3GetGIFFrame(UINT32 index, PX3GifFrame *frame) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &state, int &error) {
        auto &frames = state.gifFrames.Frames();
        // index is unsigned, so one comparison covers the range. With two stored frames, 0 and 1
        // pass and 2 is refused; with an empty store no index passes. On refusal *frame is left
        // untouched.
        if (!frame || index >= frames.size()) {
            error = kErrBadArgument;
            return FALSE;
        }
        // A reference to the stored record, not a copy; it must not be kept beyond a call that
        // changes the store.
        const GifFrameRecord &r = frames[index];
        frame->frameIndex = r.frameIndex;
        frame->one = r.one;
        // The handle is copied, not the pixels behind it. The record keeps it as well, so asking
        // for the same frame twice returns the same handle, and the caller and the store share one
        // block.
        frame->pixels = r.pixels;
        frame->width = r.width;
        frame->height = r.height;
        frame->left = r.left;
        frame->top = r.top;
        frame->delay = r.delay;
        frame->disposal = r.disposal;
        frame->userInput = r.userInput;
        frame->localPalette = r.localPalette;
        frame->transparentIndex = r.transparentIndex;
        // The length comes from the record's array, so the palette in PX3GifFrame must be at least
        // that large.
        std::memcpy(frame->palette, r.palette, sizeof(r.palette));
        return TRUE;
    });
}

// Returns the same record as _PX3GetGIFFrame through separate pointers and adds the interlace
// flag, which that entry does not copy.
BOOL PX_STDCALL _PX3GetGIFFrameEx2(UINT32 index, HGLOBAL *pixels, INT32 *width, INT32 *height, INT32 *left,
                                   INT32 *top, INT32 *delay, INT32 *disposal, INT32 *userInput, INT32 *localPalette,
                                   INT32 *transparentIndex, INT32 *interlaced, RGBQUAD *palette, UINT32) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &state, int &error) {
        auto &frames = state.gifFrames.Frames();
        // Here every output is required, in contrast to _PX3ReadMultiFrameGIFTo8BitEx, where they
        // are optional. Testing them all before the first write means a refused call changes none
        // of the caller's variables.
        if (!pixels || !width || !height || !left || !top || !delay || !disposal || !userInput || !localPalette ||
            !transparentIndex || !interlaced || !palette || index >= frames.size()) {
            error = kErrBadArgument;
            return FALSE;
        }
        const GifFrameRecord &r = frames[index];
        *pixels = r.pixels;
        *width = r.width;
        *height = r.height;
        *left = r.left;
        *top = r.top;
        *delay = r.delay;
        *disposal = r.disposal;
        *userInput = r.userInput;
        *localPalette = r.localPalette;
        *transparentIndex = r.transparentIndex;
        *interlaced = r.interlaced;
        // palette is a bare pointer, so nothing here can check its size; it must hold as many
        // bytes as the record's array.
        std::memcpy(palette, r.palette, sizeof(r.palette));
        return TRUE;
    });
}

BOOL PX_STDCALL _PX3GetGIFFrameEx(UINT32 index, HGLOBAL *pixels, INT32 *width, INT32 *height, INT32 *left, INT32 *top,
                                  INT32 *delay, INT32 *disposal, INT32 *userInput, INT32 *localPalette,
                                  INT32 *transparentIndex, RGBQUAD *palette, UINT32 unused) {
    // _PX3GetGIFFrameEx2 refuses a null interlaced pointer, so this local takes the flag and its
    // value is then discarded.
    INT32 interlaced = 0;
    return _PX3GetGIFFrameEx2(index, pixels, width, height, left, top, delay, disposal, userInput, localPalette,
                              transparentIndex, &interlaced, palette, unused);
}

BOOL PX_STDCALL _PX3ClearGIFFrames(void) {
    // The fallback is TRUE here, unlike in the other BOOL entries, and the error parameter is
    // unnamed because the body has no failure to report.
    return ApiFrame<BOOL>(TRUE, [&](CPXThreadState &state, int &) {
        // Empties the store shared with the count and frame getters, so read out the frames that
        // are still needed before this call.
        state.gifFrames.Clear();
        return TRUE;
    });
}

void *PX_STDCALL _PX3ReadGIFToRGB(HPX3IO, INT32 *, INT32 *, INT32 *, UINT32) {
    return ApiFrame<void *>(nullptr, [&](CPXThreadState &, int &error) -> void * {
        // Reports kErrNotAvailable and returns null without reading the arguments; the output
        // variables keep their old values.
        error = kErrNotAvailable;
        return nullptr;
    });
}

BOOL PX_STDCALL _PX3ReadMultiFrameGIFToRGB(HPX3IO, void *) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &, int &error) {
        // Same behaviour as _PX3ReadGIFToRGB, with FALSE as the result.
        error = kErrNotAvailable;
        return FALSE;
    });
}

UINT32 PX_STDCALL _PX3Write8BitToGIF(HPX3IO dest, const BYTE *image, UINT32 width, UINT32 height, BOOL interlaced,
                                     INT32 backgroundIndex, INT32 transparentIndex, UINT32 bitsPerPixel,
                                     const RGBQUAD *palette) {
    // A single image is written within this one call, so no handle is involved, in contrast to the
    // multi-frame functions below.
    return RunFrame<GifLzwEncoder, UINT32>(0, Io(dest), [&](GifLzwEncoder &encoder, CPXIO &io) {
        return encoder.WriteSingle(io, image, width, height, interlaced, backgroundIndex, transparentIndex,
                                   bitsPerPixel, palette);
    });
}

void *PX_STDCALL _PX3InitWriteMultiframedGIF(HPX3IO dest, UINT32 screenWidth, UINT32 screenHeight,
                                             UINT32 bitsPerPixel, const RGBQUAD *globalPalette, INT32 backgroundIndex,
                                             INT32 transparentIndex, UINT32 loopCount, INT32 loopSwitch) {
    return RunFrame<GifLzwEncoder, void *>(nullptr, [&](GifLzwEncoder &encoder) {
        // dest is passed on as the raw handle and not opened through Io, unlike in the
        // single-image write, so InitMulti itself has to deal with a null one. The returned
        // pointer is the handle for _PX3AddGIFFrame and _PX3DestroyMultiGIF.
        return encoder.InitMulti(dest, screenWidth, screenHeight, bitsPerPixel, globalPalette, backgroundIndex,
                                 transparentIndex, loopCount, loopSwitch);
    });
}

BOOL PX_STDCALL _PX3AddGIFFrame(void *handle, const BYTE *image, UINT32 width, UINT32 height, UINT32 left,
                                UINT32 top, UINT32 delay, INT32 transparentIndex, UINT32 bitsPerPixel,
                                const RGBQUAD *localPalette, UINT32 flags) {
    // Lines<GifMultiWriter> turns the opaque handle into the typed writer the lambda receives. The
    // type must match what InitMulti returned, since a void pointer carries no type of its own; a
    // handle from another codec must not be passed.
    return RunFrame<GifLzwEncoder, BOOL>(
        FALSE, Lines<GifMultiWriter>(handle), [&](GifLzwEncoder &encoder, GifMultiWriter *writer) {
            return encoder.AddFrame(writer, image, width, height, left, top, delay, transparentIndex, bitsPerPixel,
                                    localPalette, flags);
        });
}

// Ends the sequence init, add, destroy; the handle must not be used after it.
BOOL PX_STDCALL _PX3DestroyMultiGIF(void *handle) {
    return RunFrame<GifLzwEncoder, BOOL>(
        FALSE, Lines<GifMultiWriter>(handle),
        [&](GifLzwEncoder &encoder, GifMultiWriter *writer) { return encoder.DestroyMulti(writer); });
}

// ---- WBMP ----

BOOL PX_STDCALL _PX3GetWBMPDims(HPX3IO source, UINT32 *width, UINT32 *height) {
    // ReadHeader is given *width and *height, so both pointers must be valid before the lambda
    // runs. A null one replaces the source with null.
    return RunFrame<WbmpCodec, BOOL>(FALSE, Io(width && height ? source : nullptr), [&](WbmpCodec &codec, CPXIO &io) {
        return codec.ReadHeader(io, *width, *height);
    });
}

void *PX_STDCALL _PX3ReadWBMP(HPX3IO source, UINT32 *width, UINT32 *height, RGBQUAD *palette, INT32 depth,
                              UINT32 flags) {
    // The two size outputs are required as in _PX3GetWBMPDims, while palette is passed on untested
    // and may reach the codec as null.
    return RunFrame<WbmpCodec, void *>(
        nullptr, Io(width && height ? source : nullptr),
        [&](WbmpCodec &codec, CPXIO &io) { return codec.Read(io, width, height, palette, depth, flags); });
}

// The last parameter is ignored, and no palette or depth can be given.
UINT32 PX_STDCALL _PX3WriteWBMP(HPX3IO dest, const BYTE *image, UINT32 width, UINT32 height, UINT32) {
    return RunFrame<WbmpCodec, UINT32>(
        0, Io(dest), [&](WbmpCodec &codec, CPXIO &io) { return codec.Write(io, image, width, height); });
}

// ---- PCX and TGA: one frame shape for every export of a codec ----

BOOL PX_STDCALL _PX3GetPCXDims(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 *bitsPerPixel) {
    return RunFrame<PcxCodec>(FALSE, Io(source),
                              [&](PcxCodec &c, CPXIO &io) { return c.GetDims(io, width, height, bitsPerPixel); });
}

BOOL PX_STDCALL _PX3GetPCXPalette(HPX3IO source, INT32 *count, RGBQUAD *palette) {
    return RunFrame<PcxCodec>(FALSE, Io(source),
                              [&](PcxCodec &c, CPXIO &io) { return c.GetPalette(io, count, palette); });
}

void *PX_STDCALL _PX3ReadPCX(HPX3IO source, UINT32 *width, UINT32 *height, INT32 depth, RGBQUAD *palette,
                             UINT32 flags) {
    return RunFrame<PcxCodec, void *>(nullptr, Io(source), [&](PcxCodec &c, CPXIO &io) -> void * {
        // Bit value 2 in flags switches the depth check off. Depth 4 with flags 0 ends in
        // kErrBadArgument, while depth 4 with flags 2 goes on to Read. The explicit void * return
        // type lets the lambda return both nullptr and the result of Read.
        if (!(flags & 2) && depth != 1 && depth != 8 && depth != 24) {
            c.error = kErrBadArgument;
            return nullptr;
        }
        return c.Read(io, width, height, depth, palette, flags);
    });
}

void *PX_STDCALL _PX3InitReadPCXLines(HPX3IO source, UINT32 *width, UINT32 *height, RGBQUAD *palette) {
    return RunFrame<PcxCodec, void *>(nullptr, Io(source), [&](PcxCodec &c, CPXIO &io) -> void * {
        // The caller picks the row format through palette: with one the lines are 8 bits per
        // pixel, without one 24. For a width of 10 that is 10 or 30 bytes of pixel data, and the
        // row buffer given to _PX3ReadNextPCXLine must be sized to suit.
        int depth = palette ? 8 : 24;
        return c.InitReadLines(io, width, height, palette, depth, 0);
    });
}

BOOL PX_STDCALL _PX3ReadNextPCXLine(void *handle, void *row, INT32 *rowNumber) {
    // The handle must come from _PX3InitReadPCXLines. Reader and writer states are different
    // types, so a handle of one kind must not go to the functions of the other.
    return RunFrame<PcxCodec>(FALSE, Lines<PcxReadLinesState>(handle), [&](PcxCodec &c, PcxReadLinesState *lines) {
        return c.ReadNextLine(lines, static_cast<BYTE *>(row), rowNumber);
    });
}

// Call this once for a handle, after the last line wanted; the handle is not valid afterwards.
BOOL PX_STDCALL _PX3DestroyReadPCXLines(void *handle) {
    return RunFrame<PcxCodec>(FALSE, Lines<PcxReadLinesState>(handle),
                              [&](PcxCodec &c, PcxReadLinesState *lines) { return c.DestroyReadLines(lines); });
}

UINT32 PX_STDCALL _PX3WritePCX(HPX3IO dest, const void *image, UINT32 width, UINT32 height, INT32 depth,
                               const RGBQUAD *palette, UINT32) {
    return RunFrame<PcxCodec, UINT32>(0, Io(dest), [&](PcxCodec &c, CPXIO &io) {
        // The image arrives as const void * and is viewed as bytes whatever the depth, so how many
        // bytes make a row follows from width and depth inside the codec.
        return c.Write(io, static_cast<const BYTE *>(image), width, height, depth, palette);
    });
}

void *PX_STDCALL _PX3InitWritePCXLines(HPX3IO dest, UINT32 width, UINT32 height, INT32 depth, const RGBQUAD *palette,
                                       UINT32) {
    return RunFrame<PcxCodec, void *>(nullptr, Io(dest), [&](PcxCodec &c, CPXIO &io) -> void * {
        // Width, height, depth and palette are fixed here for the whole file, because the later
        // line calls take just the handle and a row.
        return c.InitWriteLines(io, width, height, depth, palette);
    });
}

BOOL PX_STDCALL _PX3WriteNextPCXLine(void *handle, const void *row) {
    return RunFrame<PcxCodec>(FALSE, Lines<PcxWriteLinesState>(handle), [&](PcxCodec &c, PcxWriteLinesState *lines) {
        // No row number is passed, so lines are taken in the order of the calls.
        return c.WriteNextLine(lines, static_cast<const BYTE *>(row));
    });
}

// Takes the writer state and not the reader state, and is the last call of the writing sequence.
BOOL PX_STDCALL _PX3DestroyWritePCXLines(void *handle) {
    return RunFrame<PcxCodec>(FALSE, Lines<PcxWriteLinesState>(handle),
                              [&](PcxCodec &c, PcxWriteLinesState *lines) { return c.DestroyWriteLines(lines); });
}

BOOL PX_STDCALL _PX3GetTGADims(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 *bitsPerPixel) {
    return RunFrame<TgaCodec>(FALSE, Io(source),
                              [&](TgaCodec &c, CPXIO &io) { return c.GetDims(io, width, height, bitsPerPixel); });
}

BOOL PX_STDCALL _PX3GetTGAPalette(HPX3IO source, INT32 *count, RGBQUAD *palette) {
    return RunFrame<TgaCodec>(FALSE, Io(source),
                              [&](TgaCodec &c, CPXIO &io) { return c.GetPalette(io, count, palette); });
}

void *PX_STDCALL _PX3ReadTGA(HPX3IO source, UINT32 *width, UINT32 *height, INT32 depth, RGBQUAD *palette,
                             UINT32 flags) {
    // Unlike _PX3ReadPCX, this entry does not filter depth; the value reaches TgaCodec::Read as
    // the caller gave it.
    return RunFrame<TgaCodec, void *>(
        nullptr, Io(source), [&](TgaCodec &c, CPXIO &io) { return c.Read(io, width, height, depth, palette, flags); });
}

UINT32 PX_STDCALL _PX3WriteTGA(HPX3IO dest, const void *image, UINT32 width, UINT32 height, INT32 depth,
                               const RGBQUAD *palette, UINT32) {
    return RunFrame<TgaCodec, UINT32>(0, Io(dest), [&](TgaCodec &c, CPXIO &io) {
        return c.Write(io, static_cast<const BYTE *>(image), width, height, depth, palette);
    });
}

void *PX_STDCALL _PX3InitWriteTGALines(HPX3IO dest, UINT32 width, UINT32 height, INT32 depth, const RGBQUAD *palette,
                                       UINT32) {
    // The returned pointer is passed back as the handle of the next two functions, which treat it
    // as a TgaWriteLinesState.
    return RunFrame<TgaCodec, void *>(nullptr, Io(dest), [&](TgaCodec &c, CPXIO &io) -> void * {
        return c.InitWriteLines(io, width, height, depth, palette);
    });
}

BOOL PX_STDCALL _PX3WriteNextTGALine(void *handle, const void *row) {
    return RunFrame<TgaCodec>(FALSE, Lines<TgaWriteLinesState>(handle), [&](TgaCodec &c, TgaWriteLinesState *lines) {
        // row has no length argument; it must hold a full line at the width and depth given to the
        // init call.
        return c.WriteNextLine(lines, static_cast<const BYTE *>(row));
    });
}

BOOL PX_STDCALL _PX3DestroyWriteTGALines(void *handle) {
    return RunFrame<TgaCodec>(FALSE, Lines<TgaWriteLinesState>(handle),
                              [&](TgaCodec &c, TgaWriteLinesState *lines) { return c.DestroyWriteLines(lines); });
}

// ---- BMP ----

BOOL PX_STDCALL _PX3GetBMPDimsEx(HPX3IO source, UINT32 *width, INT32 *height, INT32 *bitCount, ResolutionRecord *res,
                                 UINT32 flags) {
    // res is left out of the test and is passed on as given. height is signed because a BMP header
    // may hold a negative height for rows stored from the top down.
    const bool argsOk = width && height && bitCount;
    return RunFrame<BmpCodec>(FALSE, Io(argsOk ? source : nullptr), [&](BmpCodec &c, CPXIO &io) {
        return c.GetDims(io, width, height, bitCount, res, flags);
    });
}

BOOL PX_STDCALL _PX3GetBMPDims(HPX3IO source, UINT32 *width, INT32 *height, INT32 *bitCount, ResolutionRecord *res) {
    // Same as the Ex form with flags 0, which also does the argument check.
    return _PX3GetBMPDimsEx(source, width, height, bitCount, res, 0);
}

BOOL PX_STDCALL _PX3GetBMPPalette(HPX3IO source, INT32 *count, RGBQUAD *palette) {
    return RunFrame<BmpCodec>(FALSE, Io(source),
                              [&](BmpCodec &c, CPXIO &io) { return c.GetPalette(io, count, palette); });
}

void *PX_STDCALL _PX3ReadBMP(HPX3IO source, UINT32 *width, INT32 *height, INT32 bitDepth, RGBQUAD *palette,
                             UINT32 flags) {
    // Width and height are required, but palette is not tested here and goes on as given.
    return RunFrame<BmpCodec, void *>(nullptr, Io(width && height ? source : nullptr), [&](BmpCodec &c, CPXIO &io) {
        return c.Read(io, width, height, bitDepth, palette, flags);
    });
}

void *PX_STDCALL _PX3InitReadBMPLines(HPX3IO source, INT32 *width, INT32 *height, RGBQUAD *palette) {
    return RunFrame<BmpCodec, void *>(nullptr, Io(source), [&](BmpCodec &c, CPXIO &io) -> void * {
        // Unlike the whole-image read, this takes no depth, and width is signed. Both size
        // pointers are handed on untested.
        return c.InitReadLines(io, width, height, palette);
    });
}

BOOL PX_STDCALL _PX3ReadNextBMPLine(void *handle, void *row, INT32 *rowNumber) {
    // rowNumber goes on together with the buffer, so the codec can tell the caller which row it
    // delivered; with BMP, file order often runs from the bottom row up.
    return RunFrame<BmpCodec>(FALSE, Lines<BmpReadLinesState>(handle), [&](BmpCodec &c, BmpReadLinesState *lines) {
        return c.ReadNextLine(lines, static_cast<BYTE *>(row), rowNumber);
    });
}

BOOL PX_STDCALL _PX3DestroyReadBMPLines(void *handle) {
    return RunFrame<BmpCodec>(FALSE, Lines<BmpReadLinesState>(handle),
                              [&](BmpCodec &c, BmpReadLinesState *lines) { return c.DestroyReadLines(lines); });
}

UINT32 PX_STDCALL _PX3WriteBMP(HPX3IO dest, const void *image, UINT32 width, UINT32 height, INT32 bitCount,
                               INT32 colours, const RGBQUAD *palette, const ResolutionRecord *res, UINT32 flags) {
    return RunFrame<BmpCodec, UINT32>(0, Io(dest), [&](BmpCodec &c, CPXIO &io) {
        // colours is passed apart from bitCount, so a palette may be shorter than the depth
        // allows: an 8-bit image can have up to 256 entries but use 16.
        return c.Write(io, static_cast<const BYTE *>(image), width, height, bitCount, colours, palette, res, flags);
    });
}

void *PX_STDCALL _PX3InitWriteBMPLines(HPX3IO dest, UINT32 width, UINT32 height, INT32 bitCount, INT32 colours,
                                       const RGBQUAD *palette, const ResolutionRecord *res, UINT32) {
    return RunFrame<BmpCodec, void *>(nullptr, Io(dest), [&](BmpCodec &c, CPXIO &io) -> void * {
        // Takes the same description as _PX3WriteBMP except for flags, which is accepted and
        // dropped.
        return c.InitWriteLines(io, width, height, bitCount, colours, palette, res);
    });
}

BOOL PX_STDCALL _PX3WriteNextBMPLine(void *handle, const void *row) {
    return RunFrame<BmpCodec>(FALSE, Lines<BmpWriteLinesState>(handle), [&](BmpCodec &c, BmpWriteLinesState *lines) {
        // The cast changes just the pointer type; the row must already be in the format announced
        // at init.
        return c.WriteNextLine(lines, static_cast<const BYTE *>(row));
    });
}

// Closes the line-writing sequence for a handle from _PX3InitWriteBMPLines; the handle is finished
// after this.
BOOL PX_STDCALL _PX3DestroyWriteBMPLines(void *handle) {
    return RunFrame<BmpCodec>(FALSE, Lines<BmpWriteLinesState>(handle),
                              [&](BmpCodec &c, BmpWriteLinesState *lines) { return c.DestroyWriteLines(lines); });
}
