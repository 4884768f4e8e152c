#include "libcodecs/png/png_glue.h"

#include "core/debug.h"
#include "core/exceptions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

void PngThrowingError(png_structp png, png_const_charp message) {
    auto *context = static_cast<PngErrorContext *>(png_get_error_ptr(png));
    if (context) std::snprintf(context->message, sizeof context->message, "%s", message ? message : "");
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp message) { DebugMessage(2, "%s\n", message ? message : ""); }

void ThrowPngError(png_structp png) {
    auto *context = static_cast<PngErrorContext *>(png_get_error_ptr(png));
    throw PXException(context ? context->message : "libpng error");
}

void PngReadFromIO(png_structp png, png_bytep data, size_t length) {
    auto *io = static_cast<CPXIO *>(png_get_io_ptr(png));
    // libpng asks for chunk-sized pieces; anything beyond 32 bits is a lie of
    // the file and fails like a short read.
    bool ok = length <= std::numeric_limits<UINT32>::max() && io &&
              io->ReadExact(data, static_cast<UINT32>(length));
    if (!ok) png_error(png, "read Error");
}

void PngWriteToIO(png_structp png, png_bytep data, size_t length) {
    auto *io = static_cast<CPXIO *>(png_get_io_ptr(png));
    bool ok = length <= std::numeric_limits<UINT32>::max() && io && io->Write(data, static_cast<UINT32>(length));
    if (!ok) png_error(png, "Write error");
}

void PngFlushNothing(png_structp) {}

namespace {

// libpng 1.6 allocates (and clears) a text chunk's stated length before it
// reads a byte of it, so a 2 GB length in a 100-byte file costs 2 GB. No
// single block of a sound read comes near this bound (the widest row libpng
// accepts, 1,000,000 pixels of 64 bits, is 8 MB); a refused block makes libpng
// skip the chunk or fail the read.
constexpr png_alloc_size_t kPngLargestBlock = 64u << 20;

png_voidp PngMalloc(png_structp, png_alloc_size_t size) {
    return size <= kPngLargestBlock ? std::malloc(size) : nullptr;
}

void PngFree(png_structp, png_voidp block) { std::free(block); }

}  // namespace

bool PngStructs::Create(CPXIO *io, bool write) {
    Destroy();
    write_ = write;
    png = write ? png_create_write_struct(PNG_LIBPNG_VER_STRING, &context_, PngThrowingError, PngWarning)
                : png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &context_, PngThrowingError, PngWarning,
                                           nullptr, PngMalloc, PngFree);
    if (!png) return false;
    info = png_create_info_struct(png);
    if (!info) {
        Destroy();
        return false;
    }
    if (write) {
        png_set_write_fn(png, io, PngWriteToIO, PngFlushNothing);
    } else {
        png_set_read_fn(png, io, PngReadFromIO);
    }
    return true;
}

void PngStructs::Destroy() {
    if (!png) return;
    if (write_)
        png_destroy_write_struct(&png, info ? &info : nullptr);
    else
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    png = nullptr;
    info = nullptr;
}

void RecordBackground(png_structp png, png_infop info, PngThreadSettings &settings) {
    png_color_16p background = nullptr;
    settings.lastBackground = PngColor16{};
    if (png_get_bKGD(png, info, &background) && background) {
        settings.lastBackground.index = background->index;
        settings.lastBackground.red = background->red;
        settings.lastBackground.green = background->green;
        settings.lastBackground.blue = background->blue;
        settings.lastBackground.gray = background->gray;
    }
}

void CapturePngText(png_structp png, png_infop info, PngThreadSettings &settings) {
    png_textp text = nullptr;
    int count = 0;
    png_get_text(png, info, &text, &count);
    for (int i = 0; i < count; ++i) {
        PngTextEntry entry;
        entry.key = text[i].key ? text[i].key : "";
        // iTXt chunks come back too: their text is UTF-8 and kept as it is.
        if (text[i].text) entry.text.assign(text[i].text, text[i].compression >= PNG_ITXT_COMPRESSION_NONE
                                                               ? text[i].itxt_length
                                                               : text[i].text_length);
        entry.compression = (text[i].compression == PNG_TEXT_COMPRESSION_zTXt ||
                             text[i].compression == PNG_ITXT_COMPRESSION_zTXt)
                                ? 1
                                : 0;
        settings.inputText.push_back(std::move(entry));
    }
}

namespace {

// libpng 1.6 builds gamma tables whenever the file's gamma (gAMA, sRGB) is
// significant, and then composites alpha over the background in linear light
// even when no correction was asked for. Declaring file and screen gamma both
// 1.0 keeps every sample, and the compositing, in the stored values.
void NoGammaCorrection(png_structp png) { png_set_gamma_fixed(png, PNG_FP_1, PNG_FP_1); }

}  // namespace

void ApplyPngGamma(png_structp png, png_infop info, const PngThreadSettings &settings, UINT32 flags) {
    double screen = settings.screenGamma;
    double fileGamma = screen == 0 ? 0.45455 : 1 / screen;
    int intent = 0;
    if (png_get_sRGB(png, info, &intent)) {
        png_set_sRGB(png, info, intent);
        return NoGammaCorrection(png);
    }
    if (!(flags & 1)) return NoGammaCorrection(png);
    double stored = 0;
    if (png_get_gAMA(png, info, &stored)) fileGamma = stored;
    // libpng 1.6 refuses a screen or file gamma of 0 or less as an error; such
    // a setting (or a NaN, which libpng would convert to fixed point unchecked)
    // means no correction.
    if (!(screen > 0) || !(fileGamma > 0)) return NoGammaCorrection(png);
    png_set_gamma(png, screen, fileGamma);
}

void ApplyPngBackground(png_structp png, png_infop info, const PngThreadSettings &settings, int bits) {
    png_color_16p fileBackground = nullptr;
    if (png_get_bKGD(png, info, &fileBackground) && fileBackground) {
        int depth = png_get_bit_depth(png, info);
        if (bits == 24 && png_get_color_type(png, info) == PNG_COLOR_TYPE_GRAY && depth < 8) {
            // Low-bit grey expanded to 8 bits: libpng 1.6 scales the bKGD's
            // red, green and blue but composites grey rows with its unscaled
            // grey level, so the background is given already expanded.
            png_color_16 expanded = *fileBackground;
            int scale = 255 / ((1 << depth) - 1);
            expanded.gray = static_cast<png_uint_16>((fileBackground->gray & ((1 << depth) - 1)) * scale);
            expanded.red = expanded.green = expanded.blue = expanded.gray;
            png_set_background(png, &expanded, PNG_BACKGROUND_GAMMA_FILE, 0, 1.0);
            return;
        }
        png_set_background(png, fileBackground, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
        return;
    }
    png_color_16 background{};
    background.index = settings.defaultBackground.index;
    background.red = settings.defaultBackground.red;
    background.green = settings.defaultBackground.green;
    background.blue = settings.defaultBackground.blue;
    background.gray = settings.defaultBackground.gray;
    png_set_background(png, &background, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
}

namespace {

void SetEntry(RGBQUAD &entry, BYTE r, BYTE g, BYTE b) {
    entry.rgbBlue = b;
    entry.rgbGreen = g;
    entry.rgbRed = r;
    entry.rgbReserved = 255;
}

}  // namespace

int BuildPngPalette(png_structp png, png_infop info, RGBQUAD *palette, int greyBits, bool withAlphas) {
    std::memset(palette, 0, 256 * sizeof(RGBQUAD));
    png_colorp plte = nullptr;
    int count = 0;
    int colourType = png_get_color_type(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        if (png_get_PLTE(png, info, &plte, &count) && plte && count > 0) {
            int used = count < 256 ? count : 256;
            for (int i = 0; i < used; ++i) SetEntry(palette[i], plte[i].red, plte[i].green, plte[i].blue);
            for (int i = used; i < 256; ++i) palette[i] = palette[0];
        } else {
            for (int i = 0; i < 256; ++i) SetEntry(palette[i], BYTE(i), BYTE(i), BYTE(i));
        }
    } else if (greyBits >= 1 && greyBits <= 8) {
        int levels = 1 << greyBits;
        int step = 255 / (levels - 1);
        for (int i = 0; i < levels; ++i) {
            BYTE v = static_cast<BYTE>(i * step);
            SetEntry(palette[i], v, v, v);
        }
    }
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    png_color_16p transColour = nullptr;
    if (withAlphas && colourType == PNG_COLOR_TYPE_PALETTE &&
        png_get_tRNS(png, info, &alphas, &alphaCount, &transColour) && alphas) {
        for (int i = 0; i < alphaCount && i < 256; ++i) palette[i].rgbReserved = alphas[i];
    }
    return count;
}

bool SetupPngTransforms(png_structp png, png_infop info, RGBQUAD *palette, int bits, int bitDepth,
                        int colourType) {
    bool isPalette = colourType == PNG_COLOR_TYPE_PALETTE;
    bool isGrey = colourType == PNG_COLOR_TYPE_GRAY;
    switch (bits) {
    case 24:
        if (isPalette || (isGrey && bitDepth < 8)) png_set_expand(png);
        if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
        return true;
    case 8:
    case 4:
        if (!palette || !(isPalette || isGrey)) return false;
        if (bits == 8) png_set_packing(png);
        BuildPngPalette(png, info, palette, bitDepth < 8 ? bitDepth : 8, true);
        return true;
    case 1:
        // 1-bit palettes carry no alphas: their reserved bytes stay 255.
        if (!palette || !(isPalette || isGrey)) return false;
        BuildPngPalette(png, info, palette, bitDepth, false);
        return true;
    default:
        return true;
    }
}

int ReportPngException(const std::exception &e, int code) {
    DebugMessage(3, "PXLib PNG Error : %s\n", e.what());
    return code;
}
