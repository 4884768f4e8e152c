// Exported entries of the PNG family: each forwards to its frame and codec.
#include "core/caller_memory.h"
#include "core/frame.h"
#include "libcodecs/png/png_codec.h"
#include "pexilar30.h"

#include <cstring>

namespace {

// The three header exports: one read of the header, each copying what it
// returns once the outputs it requires were checked.
template <class Copy>
BOOL HeaderFrame(HPX3IO source, bool outputsGiven, Copy &&copy) {
    return RunFrame<PngCodec, BOOL>(FALSE, Io(source), [&](PngCodec &codec, CPXIO &io) -> BOOL {
        // Tested inside the frame so that the refusal can be recorded in codec.error. It must come
        // before the read, because copy later writes through these pointers without testing them
        // again.
        if (!outputsGiven) {
            codec.error = kErrBadArgument;
            return FALSE;
        }
        PngHeaderOutputs out;
        BOOL ok = codec.ReadHeader(io, out);
        // The outputs are written also on failure: zeros and -1 where the
        // header could not be read.
        copy(out);
        return ok;
    });
}

// Writes through every pointer but density without a test; the callers' outputsGiven condition is
// what makes that valid. A new required output has to be added to that condition as well.
void CopyDims(const PngHeaderOutputs &out, UINT32 *width, UINT32 *height, UINT32 *bitDepth, UINT32 *colourType,
              UINT32 *interlace, ResolutionRecord *density) {
    *width = out.width;
    *height = out.height;
    *bitDepth = out.bitDepth;
    *colourType = out.colourType;
    *interlace = out.interlace;
    // The density is optional, which is why the callers leave it out of their required outputs.
    if (density) *density = out.density;
}

// Shared by the one-call writer and the line writer. Assigning field by field ties each value to a
// name, so the order of the struct's fields does not matter. The image, palette and density are
// held as the caller's pointers.
PngWriteParams WriteParams(const BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, UINT32 bitDepth,
                           UINT32 paletteColours, const RGBQUAD *palette, UINT32 colourType, double gamma,
                           const ResolutionRecord *density, UINT32 flags) {
    PngWriteParams p;
    p.image = image;
    p.width = width;
    p.height = height;
    p.rowStride = rowStride;
    p.bitDepth = bitDepth;
    p.paletteColours = paletteColours;
    p.palette = palette;
    p.colourType = colourType;
    p.gamma = gamma;
    p.density = density;
    p.flags = flags;
    return p;
}

// Keywords of tEXt and zTXt chunks: 1 to 79 printable Latin-1 characters,
// without leading, trailing or consecutive spaces (PNG 1.2, section 4.2.3).
// libpng rewrites such spaces on writing and fails every write whose keyword
// is nothing but spaces, so they are refused here, when the text is added.
bool ValidKeyword(const char *keyword) {
    size_t n = std::strlen(keyword);
    // The length test comes first: for an empty keyword, n - 1 would wrap round and index far
    // outside the string. A single space fails on the leading-space test.
    if (n < 1 || n > 79 || keyword[0] == ' ' || keyword[n - 1] == ' ') return false;
    for (size_t i = 0; i < n; ++i) {
        // Plain char may be signed; without the cast, the Latin-1 byte 233 would read as -23 and
        // be refused as a control character.
        unsigned char c = static_cast<unsigned char>(keyword[i]);
        // Refuses 0 to 31 and 127 to 160, so 32 to 126 and 161 to 255 remain. The non-breaking
        // space, 160, is among those refused.
        if (c < 32 || (c > 126 && c < 161)) return false;
        // On the last character, i + 1 is the terminating NUL, so this look ahead stays inside the
        // string.
        if (c == ' ' && keyword[i + 1] == ' ') return false;
    }
    return true;
}

// A NUL-terminated copy in a zero-filled GlobalAlloc block.
HGLOBAL CopyString(const std::string &s) {
    // The extra byte stays zero and ends the string. It also makes an empty string a 1-byte
    // request, so null from here means that the allocation failed, not that the text was empty.
    HGLOBAL block = AllocCallerBlock(s.size() + 1);
    if (block) std::memcpy(block, s.data(), s.size());
    return block;
}

}  // namespace

// ---- reading ----

BOOL PX_STDCALL _PX3GetPNGDims(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 *bitDepth,
                               UINT32 *colourType, UINT32 *interlace, ResolutionRecord *density) {
    return HeaderFrame(source, width && height && bitDepth && colourType && interlace, [&](const PngHeaderOutputs &out) {
        CopyDims(out, width, height, bitDepth, colourType, interlace, density);
    });
}

BOOL PX_STDCALL _PX3GetPNGDimsEx(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 *bitDepth,
                                 UINT32 *colourType, UINT32 *interlace, ResolutionRecord *density, void *,
                                 UINT32 *red, UINT32 *green, UINT32 *blue, UINT32 *grey) {
    // The four transparency values are required along with the basic outputs, since the lambda
    // below stores all of them. The unnamed pointer parameter is not used.
    bool given = width && height && bitDepth && colourType && interlace && red && green && blue && grey;
    return HeaderFrame(source, given, [&](const PngHeaderOutputs &out) {
        CopyDims(out, width, height, bitDepth, colourType, interlace, density);
        *red = out.transRed;
        *green = out.transGreen;
        *blue = out.transBlue;
        *grey = out.transGrey;
    });
}

BOOL PX_STDCALL _PX3GetPNGPalette(HPX3IO source, UINT32 *colours, RGBQUAD *palette) {
    return HeaderFrame(source, colours && palette, [&](const PngHeaderOutputs &out) {
        // Copies the whole table of out.palette, not just the colours in use, so the caller's
        // buffer must be that large even for a small palette.
        std::memcpy(palette, out.palette, sizeof out.palette);
        // Without hasColours the count keeps the caller's value, so set it before the call if it
        // will be read afterwards.
        if (out.hasColours) *colours = out.colours;
    });
}

void *PX_STDCALL _PX3ReadPNG(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 bitsPerPixel, RGBQUAD *palette,
                             UINT32 flags) {
    return RunFrame<PngCodec, void *>(nullptr, Io(source), [&](PngCodec &codec, CPXIO &io) {
        return codec.ReadImage(io, width, height, bitsPerPixel, palette, flags);
    });
}

// ---- line reader ----

void *PX_STDCALL _PX3InitReadPNGLines(HPX3IO source, UINT32 *width, UINT32 *height, RGBQUAD *palette,
                                      UINT32 flags) {
    return RunFrame<PngCodec, void *>(nullptr, Io(source), [&](PngCodec &codec, CPXIO &io) {
        return codec.OpenLines(io, width, height, palette, flags);
    });
}

BOOL PX_STDCALL _PX3ReadNextPNGLine(void *handle, BYTE *row, UINT32 *rowCount) {
    // The handle is a plain void pointer, so the compiler accepts any address; it must be one that
    // _PX3InitReadPNGLines returned.
    return RunFrame<PngCodec, BOOL>(FALSE, Lines<PngReadLines>(handle), [&](PngCodec &codec, PngReadLines *lines) {
        return codec.ReadLine(lines, row, rowCount);
    });
}

BOOL PX_STDCALL _PX3DestroyReadPNGLines(void *handle) {
    return RunFrame<PngCodec, BOOL>(FALSE, Lines<PngReadLines>(handle),
                                    [&](PngCodec &codec, PngReadLines *lines) { return codec.CloseLines(lines); });
}

// ---- writing ----

UINT32 PX_STDCALL _PX3WritePNG(HPX3IO destination, const BYTE *image, UINT32 width, UINT32 height,
                               UINT32 rowStride, UINT32 bitDepth, UINT32 paletteColours, const RGBQUAD *palette,
                               UINT32 colourType, double gamma, const ResolutionRecord *density, UINT32 flags) {
    return RunFrame<PngCodec, UINT32>(0, Io(destination), [&](PngCodec &codec, CPXIO &io) {
        // The density goes to the codec by value here and again as a pointer in the parameters.
        // With a null pointer, codec.density keeps the value it already had.
        if (density) codec.density = *density;
        return codec.WriteImage(io, WriteParams(image, width, height, rowStride, bitDepth, paletteColours, palette,
                                                colourType, gamma, density, flags));
    });
}

void *PX_STDCALL _PX3InitWritePNGLines(HPX3IO destination, UINT32 width, UINT32 height, UINT32, UINT32 bitDepth,
                                       UINT32 paletteColours, const RGBQUAD *palette, UINT32 colourType,
                                       double gamma, const ResolutionRecord *density, UINT32 flags) {
    return RunFrame<PngCodec, void *>(nullptr, Io(destination), [&](PngCodec &codec, CPXIO &io) {
        if (density) codec.density = *density;
        // No image and a stride of 0, because the rows arrive one at a time through
        // _PX3WriteNextPNGLine. The caller's own stride parameter is unnamed and has no effect.
        return codec.OpenWriteLines(io, WriteParams(nullptr, width, height, 0, bitDepth, paletteColours, palette,
                                                    colourType, gamma, density, flags));
    });
}

BOOL PX_STDCALL _PX3WriteNextPNGLine(void *handle, const BYTE *row) {
    return RunFrame<PngCodec, BOOL>(FALSE, Lines<PngWriteLines>(handle),
                                    [&](PngCodec &codec, PngWriteLines *lines) { return codec.WriteLine(lines, row); });
}

BOOL PX_STDCALL _PX3DestroyWritePNGLines(void *handle) {
    // Closes what _PX3InitWritePNGLines opened; the result is that of CloseWriteLines, so the
    // caller should check it too.
    return RunFrame<PngCodec, BOOL>(FALSE, Lines<PngWriteLines>(handle), [&](PngCodec &codec, PngWriteLines *lines) {
        return codec.CloseWriteLines(lines);
    });
}

// ---- settings and text: these work on the thread's fields directly and,
// except where noted, leave the last error as it was ----

BOOL PX_STDCALL _PX3PNGSetScreenGamma(double gamma) {
    return SettingFrame<BOOL>(FALSE, [&](CPXThreadState &state, int &) {
        state.png.screenGamma = gamma;
        return TRUE;
    });
}

namespace {

// Narrows without a range check: the index keeps its low 8 bits and the others their low 16. So
// 255 and 65535 survive, while an index of 256 or a red of 65536 becomes 0.
PngColor16 Colour(UINT32 index, UINT32 red, UINT32 green, UINT32 blue, UINT32 grey) {
    PngColor16 c;
    c.index = static_cast<BYTE>(index);
    c.red = static_cast<WORD>(red);
    c.green = static_cast<WORD>(green);
    c.blue = static_cast<WORD>(blue);
    c.gray = static_cast<WORD>(grey);
    return c;
}

}  // namespace

BOOL PX_STDCALL _PX3PNGSetDefBackground(UINT32 index, UINT32 red, UINT32 green, UINT32 blue, UINT32 grey) {
    return SettingFrame<BOOL>(FALSE, [&](CPXThreadState &state, int &) {
        state.png.defaultBackground = Colour(index, red, green, blue, grey);
        return TRUE;
    });
}

UINT32 PX_STDCALL _PX3PNGGetLastBackground(UINT32 *index, UINT32 *red, UINT32 *green, UINT32 *blue, UINT32 *grey) {
    // Every output is optional, so a caller can ask for one component alone. Grey is also the
    // return value, which means a returned 0 may be either a grey of 0 or the failure value.
    return SettingFrame<UINT32>(0, [&](CPXThreadState &state, int &) -> UINT32 {
        const PngColor16 &c = state.png.lastBackground;
        if (index) *index = c.index;
        if (red) *red = c.red;
        if (green) *green = c.green;
        if (blue) *blue = c.blue;
        if (grey) *grey = c.gray;
        return c.gray;
    });
}

BOOL PX_STDCALL _PX3PNGSetTransparencyIndex(BOOL set, UINT32 index, UINT32 red, UINT32 green, UINT32 blue,
                                            UINT32 grey) {
    return SettingFrame<BOOL>(FALSE, [&](CPXThreadState &state, int &) {
        if (set) {
            state.png.transparent = Colour(index, red, green, blue, grey);
            state.png.transparentSet = 1;
        } else {
            // Just the switch is cleared; the stored colour stays, and the colour arguments are
            // ignored when set is FALSE.
            state.png.transparentSet = 0;
        }
        return TRUE;
    });
}

UINT32 PX_STDCALL _PX3GetPNGInputTextCount(void) {
    return SettingFrame<UINT32>(
        0, [](CPXThreadState &state, int &) { return static_cast<UINT32>(state.png.inputText.size()); });
}

BOOL PX_STDCALL _PX3GetPNGInputText(UINT32 index, HGLOBAL *text, HGLOBAL *keyword, INT32 *compression) {
    return SettingFrame<BOOL>(FALSE, [&](CPXThreadState &state, int &error) -> BOOL {
        const auto &list = state.png.inputText;
        // One of the noted exceptions: a bad argument does set the error. The index is unsigned,
        // so -1 is refused as too large, and with an empty list every index is.
        if (index >= list.size() || !text || !keyword || !compression) {
            error = kErrBadArgument;
            return FALSE;
        }
        const PngTextEntry &e = list[index];
        HGLOBAL textCopy = CopyString(e.text);
        // The keyword is copied only if the text was, so a null keyCopy covers both failures and a
        // single test is enough.
        HGLOBAL keyCopy = textCopy ? CopyString(e.key) : nullptr;
        if (!keyCopy) {
            // Frees the first block when the second could not be had. The outputs are set only
            // once both exist, so the caller gets two blocks to release or none.
            if (textCopy) GlobalFree(textCopy);
            error = kErrNoMemory;
            return FALSE;
        }
        *text = textCopy;
        *keyword = keyCopy;
        *compression = e.compression;
        return TRUE;
    });
}

BOOL PX_STDCALL _PX3ClearPNGInputText(void) {
    return SettingFrame<BOOL>(FALSE, [](CPXThreadState &state, int &) {
        state.png.inputText.clear();
        return TRUE;
    });
}

BOOL PX_STDCALL _PX3AddPNGOutputText(const char *text, const char *keyword, INT32 compression) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &state, int &error) -> BOOL {
        // The null tests must stand before ValidKeyword, which calls strlen on the keyword at
        // once.
        if (!text || !keyword || !ValidKeyword(keyword)) {
            error = kErrBadArgument;
            return FALSE;
        }
        // PngTextEntry takes the keyword first, the reverse of this function's parameters. Entries
        // are appended, so adding the same keyword twice keeps both until _PX3ClearPNGOutputText.
        state.png.outputText.push_back(PngTextEntry{keyword, text, compression});
        return TRUE;
    });
}

BOOL PX_STDCALL _PX3ClearPNGOutputText(void) {
    return SettingFrame<BOOL>(FALSE, [](CPXThreadState &state, int &) {
        state.png.outputText.clear();
        return TRUE;
    });
}

BOOL PX_STDCALL _PX3CopyPNGInputMetadataToOutputMetadata(void) {
    // A copy that cannot be had is error 1 (the last error is set only then).
    return SettingFrame<BOOL>(FALSE, [](CPXThreadState &state, int &) {
        // Replaces the output list rather than adding to it: entries added earlier are lost, so
        // copy first and add afterwards. The input list stays as it is, and text entries are all
        // that is copied.
        state.png.outputText = state.png.inputText;
        return TRUE;
    });
}
