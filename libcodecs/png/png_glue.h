// The libpng glue every PNG operation shares: error and warning functions,
// I/O over a CPXIO, the gamma and background rules, the palette builder, and
// the capture of text chunks and of the bKGD colour into the thread state.
#ifndef PX_LIBCODECS_PNG_GLUE_H
#define PX_LIBCODECS_PNG_GLUE_H

#include "core/io/cpxio.h"
#include "core/thread_state.h"
#include "pexilar_win.h"

#include <png.h>

#include <csetjmp>
#include <string>

// libpng's error pointer: where the error function leaves its message before
// it jumps back to the boundary in PngCall.
struct PngErrorContext {
    char message[256] = {};
};

// libpng error function: records the message and longjmps to png_jmpbuf.
// libpng is C and promises only setjmp/longjmp, so no C++ exception crosses
// its frames; PngCall turns the jump into a PXException in our own frames.
void PngThrowingError(png_structp png, png_const_charp message);
// libpng warning function: warnings go to the debug sink and never stop work.
void PngWarning(png_structp png, png_const_charp message);
// libpng I/O functions over the CPXIO given as io pointer.
void PngReadFromIO(png_structp png, png_bytep data, size_t length);
void PngWriteToIO(png_structp png, png_bytep data, size_t length);
void PngFlushNothing(png_structp png);

// Runs `f` (libpng calls only: no object with a destructor may live inside
// it, the jump skips them) under a fresh jump buffer; false when libpng
// reported an error.
template <class F>
bool PngCallNoThrow(png_structp png, F &&f) {
    if (setjmp(png_jmpbuf(png))) return false;
    f();
    return true;
}

// Raises PXException with the message the error function recorded.
[[noreturn]] void ThrowPngError(png_structp png);

// The same, raising PXException with libpng's message on error.
template <class F>
void PngCall(png_structp png, F &&f) {
    if (!PngCallNoThrow(png, f)) ThrowPngError(png);
}

// A read or write struct with its info struct, destroyed with the object.
class PngStructs {
public:
    PngStructs() = default;
    ~PngStructs() { Destroy(); }
    PngStructs(const PngStructs &) = delete;
    PngStructs &operator=(const PngStructs &) = delete;

    // False when libpng cannot create its structures (error 16).
    bool Create(CPXIO *io, bool write);
    bool CreateRead(CPXIO *io) { return Create(io, false); }
    bool CreateWrite(CPXIO *io) { return Create(io, true); }
    void Destroy();
    png_structp png = nullptr;
    png_infop info = nullptr;

private:
    bool write_ = false;
    PngErrorContext context_;
};

// Colour types as IHDR gives them.
inline bool PngHasAlpha(int colourType) { return (colourType & PNG_COLOR_MASK_ALPHA) != 0; }

// The thread's last background := the file's bKGD colour, or zeros.
void RecordBackground(png_structp png, png_infop info, PngThreadSettings &settings);
// Appends the text chunks libpng holds for `info` to the input text list.
void CapturePngText(png_structp png, png_infop info, PngThreadSettings &settings);
// Gamma correction for flag 1 with the thread's screen gamma.
void ApplyPngGamma(png_structp png, png_infop info, const PngThreadSettings &settings, UINT32 flags);
// Composites alpha and tRNS transparency over the file's bKGD colour, or over
// the thread's default background; `bits` is the depth delivered (24 expands
// low-bit grey, whose bKGD level is then scaled with it).
void ApplyPngBackground(png_structp png, png_infop info, const PngThreadSettings &settings, int bits);

// Fills all 256 entries of `palette`: from PLTE (entries past its count repeat
// entry 0) for a palette file, the grey ramp of `greyBits` for a grey file;
// with `withAlphas`, tRNS alphas go into the reserved bytes (255 otherwise).
// Returns the PLTE count, or 0.
int BuildPngPalette(png_structp png, png_infop info, RGBQUAD *palette, int greyBits, bool withAlphas);

// Sets the transformations that deliver `bits` per pixel; false when the file
// cannot be delivered at that depth.
bool SetupPngTransforms(png_structp png, png_infop info, RGBQUAD *palette, int bits, int bitDepth,
                        int colourType);

// Reports a caught PXException the way every PNG operation does and returns
// `code`.
int ReportPngException(const std::exception &e, int code);

#endif
