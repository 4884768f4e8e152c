// The generic reads over a memory source: the format guessed from the bytes
// (a memory source has no name to fall back on), then the file read to RGBA,
// to RGB and to a packed DIB.
//
// The generic read turns the thread's allocation callbacks off while it runs,
// so the capped allocator of the other targets cannot stop a header that
// claims a huge image. Instead the format's own dimension query, chosen by
// the same guess, must vouch for the size first; a file whose header the
// query refuses is skipped (its reader refuses the same header). The library
// itself is not changed: the harness only declines such inputs.
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>

namespace {

// RGBA of this many pixels is 16 MB, and the RGB and index blocks that the
// expansion goes through come beside it: large enough for every path, small
// enough that zero-filling them under the sanitizer stays quick.
constexpr uint64_t kMaxPixels = 1u << 22;

// File type codes as _PX3GuessFileType returns them.
enum : INT32 {
    kBmp = 1, kGif = 2, kJpeg = 3, kPng = 4, kPcx = 5, kTiff = 6, kPsd = 10, kZrl = 12, kWbmp = 13, kTga = 14,
    kPhotoCdImage = 16,
};

// The size of a GIF's first image, which is what the GIF read allocates (the
// dimension query gives the logical screen, which may be far smaller). False
// when no image descriptor is found, as the reader would not find one.
bool FirstGifImage(const uint8_t *d, size_t n, uint64_t &pixels) {
    auto le16 = [&](size_t at) { return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8; };
    if (n < 13) return false;
    size_t p = 13;
    if (d[10] & 0x80) p += size_t(3) << ((d[10] & 7) + 1);
    while (p < n) {
        if (d[p] == 0x2C) {
            if (p + 9 > n) return false;
            pixels = uint64_t(le16(p + 5)) * le16(p + 7);
            return true;
        }
        if (d[p] != 0x21 || p + 2 > n) return false;
        // An extension: its label, then sub-blocks up to an empty one.
        p += 2;
        while (p < n && d[p] != 0) p += size_t(d[p]) + 1;
        ++p;
    }
    return false;
}

// True when the file's header, read by the format's own query, claims at most
// kMaxPixels, or the generic read will not get as far as allocating.
bool SizeIsSafe(HPX3IO src, INT32 type, const uint8_t *data, size_t size) {
    UINT32 w = 0, h = 0, bits = 0, mode = 0, other = 0;
    INT32 sw = 0, sh = 0, sbits = 0, transparent = 0;
    RGBQUAD palette[256];
    BOOL known = FALSE;
    uint64_t pixels = 0;
    switch (type) {
    case kBmp:
        known = _PX3GetBMPDims(src, &w, &sh, &sbits, nullptr);
        pixels = uint64_t(w) * uint64_t(sh < 0 ? -int64_t(sh) : sh);
        break;
    case kGif:
        known = _PX3GetGIFDims(src, &sw, &sh, &sbits, &transparent, palette) && FirstGifImage(data, size, pixels);
        break;
    case kJpeg: known = _PX3GetJPGDims(src, &w, &h, &bits, nullptr); break;
    case kPng: known = _PX3GetPNGDims(src, &w, &h, &bits, &mode, &other, nullptr); break;
    case kPcx: known = _PX3GetPCXDims(src, &w, &h, &bits); break;
    case kTiff: known = _PX3GetTIFFDims(src, 0, &w, &h, &bits, nullptr); break;
    case kPsd: known = _PX3GetPSDDims(src, &w, &h, &mode, nullptr); break;
    case kZrl: known = _PX3GetZRLDims(src, &w, &h, &bits, nullptr); break;
    case kWbmp: known = _PX3GetWBMPDims(src, &w, &h); break;
    case kTga: known = _PX3GetTGADims(src, &w, &h, &bits); break;
    // Level 3 is always 768 x 512.
    case kPhotoCdImage: return true;
    // Unknown formats end with error 2, enciphered ZRL with 52 and metafiles
    // (not from a named file) with 5, before any pixel is read.
    default: return true;
    }
    if (type != kBmp && type != kGif) pixels = uint64_t(w) * h;
    return known && pixels <= kMaxPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0 || size > (4u << 20)) return 0;
    HPX3IO src = _PX3OpenMemorySource(data, static_cast<UINT32>(size));
    if (!src) return 0;
    const INT32 type = _PX3GuessFileType(src);
    _PX3Seek(src, 0, 0);
    const bool safe = SizeIsSafe(src, type, data, size);
    if (safe) {
        int w = 0, h = 0;
        _PX3Seek(src, 0, 0);
        if (void *image = _PX3ReadImageToRGBA(src, &w, &h)) GlobalFree(image);
        _PX3Seek(src, 0, 0);
        if (void *image = _PX3ReadImageToRGB(src, &w, &h)) GlobalFree(image);
        _PX3Seek(src, 0, 0);
        if (void *dib = _PX3ReadImageToDIB(src)) GlobalFree(dib);
    }
    _PX3CloseSource(src);
    return 0;
}
