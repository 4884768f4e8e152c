// The library's own RGBA image reader: any TIFF page whose layout it accepts
// becomes a raster of 32-bit pixels, bytes R, G, B, A in memory. It sits on
// libtiff's lower layers (field access, strip and tile decoding, the YCbCr
// and CIE L*a*b* converters) and adds what libtiff's own reader lacks:
// progress with cancellation, an extra sample of unspecified meaning taken as
// unassociated alpha, raw CMYK, palette pages with alpha.
#ifndef PX_LIBCODECS_TIFF_RGBA_READER_H
#define PX_LIBCODECS_TIFF_RGBA_READER_H

#include <cstddef>
#include <cstdint>
#include <tiffio.h>
#include <vector>

inline constexpr int kTiffMessageSize = 1024;

// Raster flips relative to the file's row order.
enum : int { kTiffFlipVertical = 1, kTiffFlipHorizontal = 2 };

struct TiffRgbaImage;

// Converts a block of w x h pixels of source data into the raster. `out` is
// the first pixel of the block's first row and `outStep` the signed distance
// in pixels to the next raster row; the source's rows are `srcRowBytes` apart
// and hold `srcWidth` pixels.
struct TiffPutArgs {
    uint32_t *out;
    ptrdiff_t outStep;
    uint32_t w, h;
    uint32_t srcWidth;
    size_t srcRowBytes;
    const uint8_t *src[4];  // one for contiguous data; red, green, blue, alpha planes for separate data
};
using TiffPutRoutine = void (*)(const TiffRgbaImage &, const TiffPutArgs &);
using TiffGetRoutine = int (*)(TiffRgbaImage &, uint32_t *, uint32_t, uint32_t);

struct TiffRgbaImage {
    TIFF *tif = nullptr;
    int stopOnError = 0;
    int isContig = 1;
    int alpha = 0;  // 0 none, 1 associated, 2 unassociated
    uint32_t width = 0, height = 0;
    uint16_t bitsPerSample = 1;
    uint16_t samplesPerPixel = 1;
    uint16_t dataSamples = 1;  // samples per pixel in one decoded buffer
    uint16_t orientation = 1;
    uint16_t requestedOrientation = 4;
    uint16_t photometric = 0;
    uint16_t ycbcrH = 1, ycbcrV = 1;
    std::vector<uint16_t> redMap, greenMap, blueMap;
    TiffGetRoutine get = nullptr;
    TiffPutRoutine put = nullptr;
    std::vector<uint8_t> map;       // sample value to intensity
    std::vector<uint32_t> bwMap;    // byte value to its 8 / bits grey pixels
    std::vector<uint32_t> palMap;   // byte value to its 8 / bits palette pixels
    TIFFYCbCrToRGB *ycbcr = nullptr;
    TIFFCIELabToRGB *cielab = nullptr;
    int rowOffset = 0, colOffset = 0;
    // -1: flips from the orientations; else the flips to use (the page
    // reader folds its own orientation fix into the read this way).
    int flipOverride = -1;
};

// 1 when the page can be read, else 0 with the reason in `message`.
int TiffRgbaImageOK(TIFF *tif, char message[kTiffMessageSize]);
int TiffRgbaImageBegin(TiffRgbaImage &img, TIFF *tif, int stopOnError, char message[kTiffMessageSize]);
// 1 success, 0 a read failed with stop-on-error, -1 stopped by the handle's
// progress routine (status 14).
int TiffRgbaImageGet(TiffRgbaImage &img, uint32_t *raster, uint32_t w, uint32_t h);
void TiffRgbaImageEnd(TiffRgbaImage &img);

// Flip bits of an image orientation against a requested one.
int TiffOrientationFlips(int imageOrientation, int requestedOrientation);

// The whole page into a raster of rasterWidth x rasterHeight pixels.
// flipOverride as in TiffRgbaImage.
int TiffReadRgbaImageOriented(TIFF *tif, uint32_t rasterWidth, uint32_t rasterHeight, uint32_t *raster,
                              int orientation, int stopOnError, int flipOverride = -1);
int TiffReadRgbaImage(TIFF *tif, uint32_t rasterWidth, uint32_t rasterHeight, uint32_t *raster, int stopOnError);

#endif
