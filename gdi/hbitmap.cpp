// GDI bitmaps and packed DIBs, both ways.
#include "gdi/hbitmap.h"

#include "core/byte_order.h"
#include "core/caller_memory.h"
#include "core/checked_size.h"
#include "core/debug.h"
#include "core/errors.h"
#include "core/thread_state.h"
#include "gdi/dib.h"
#include "gdi/dib_convert.h"
#include "gdi/gdi_scope.h"

#include <cstring>
#include <vector>

// A thread without state counts as 0, and so does any stored value other than 1, so callers need
// to tell only two cases apart.
int HBitmapCreateMethod() {
    CPXThreadState *state = PeekThreadState();
    return state && state->hbitmapMethod == 1 ? 1 : 0;
}

HPALETTE PaletteFromQuads(const RGBQUAD *quads, UINT32 count) {
    if (!quads || count == 0 || count > 256) return nullptr;
    // Room for 256 entries, as GDI's LOGPALETTE users allocate it.
    std::vector<BYTE> block(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY), 0);
    auto *lp = reinterpret_cast<LOGPALETTE *>(block.data());
    // 0x300 is the version number CreatePalette expects in a LOGPALETTE.
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(count);
    // The colours are copied field by field because the layouts differ: an RGBQUAD stores blue
    // first, a PALETTEENTRY red first.
    for (UINT32 i = 0; i < count; ++i)
        lp->palPalEntry[i] = PALETTEENTRY{quads[i].rgbRed, quads[i].rgbGreen, quads[i].rgbBlue, 0};
    return CreatePalette(lp);
}

HPALETTE PaletteFromDIBHeader(const void *header, UINT32 *count, UINT32 tableEntries) {
    // Clearing the count first makes the early returns below report 0 entries.
    if (count) *count = 0;
    if (!header) return nullptr;
    const DibHeader h = ReadDibHeader(header);
    if (h.size != kDibHeaderSize || h.bitCount > 8) return nullptr;
    UINT32 n = h.clrUsed ? h.clrUsed : 1u << h.bitCount;
    // An 8-bit header with a biClrUsed of 0 asks for 256 entries; a `tableEntries` of 16 lowers
    // that to 16, so nothing behind the shorter table is read.
    if (n > tableEntries) n = tableEntries;
    if (count) *count = n;
    // GDI palettes of DIB tables hold 256 entries at most.
    return PaletteFromQuads(reinterpret_cast<const RGBQUAD *>(static_cast<const BYTE *>(header) + kDibHeaderSize),
                            n > 256 ? 256 : n);
}

// Calls GetDIBits twice on one block. The first call, without a buffer, completes the header with
// the image size; the block is then grown by that size and the second call fills in the rows
// behind the table. Every failure after the allocation frees the block.
void *HBITMAPToDIB(ImageWorker &w, HBITMAP bitmap, HPALETTE palette) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!palette) palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    // A handle GetObject does not describe fails before anything is sized.
    BITMAP bm{};
    if (GetObject(bitmap, sizeof(BITMAP), &bm) != static_cast<int>(sizeof(BITMAP)) || bm.bmWidth <= 0 ||
        bm.bmHeight <= 0) {
        w.error = kErrGetDIBits;
        return nullptr;
    }
    // Planes and bits are multiplied to give one packed depth: 4 planes of 1 bit become 4 bits a
    // pixel, with 16 table entries and 40 + 64 = 104 bytes before the pixels.
    const UINT32 bits = static_cast<UINT32>(bm.bmPlanes) * bm.bmBitsPixel;
    const UINT32 tableEntries = bits <= 8 ? 1u << bits : 0;
    ScreenDc screen;
    // Declared after `screen`, so it is destroyed first: the old palette is back in the DC before
    // the DC is released.
    PaletteSelection selection(screen.Get(), palette);
    const auto headerBytes = CheckedSize({tableEntries, 4}, kDibHeaderSize);
    BYTE *block = headerBytes ? static_cast<BYTE *>(AllocCallerBlock(*headerBytes)) : nullptr;
    if (!block) {
        w.error = kErrNoMemory;
        return nullptr;
    }
    DibHeader h;
    h.width = bm.bmWidth;
    // A positive height asks GetDIBits for rows stored from the bottom up.
    h.height = bm.bmHeight;
    h.bitCount = static_cast<uint16_t>(bits);
    WriteDibHeader(block, h);
    if (!GetDIBits(screen.Get(), bitmap, 0, static_cast<UINT>(bm.bmHeight), nullptr,
                   reinterpret_cast<BITMAPINFO *>(block), DIB_RGB_COLORS)) {
        GlobalFree(block);
        w.error = kErrGetDIBits;
        return nullptr;
    }
    UINT32 imageSize = ReadDibHeader(block).sizeImage;
    const auto stride = DibRowStride(static_cast<uint64_t>(bm.bmWidth), bits);
    // When the first call left the size at 0, it is worked out from the padded rows: 3 by 2 pixels
    // at 24 bits give 12 * 2 = 24 bytes. A size that cannot be computed stays 0 and ends below as
    // kErrNoMemory.
    if (imageSize == 0) {
        const auto computed = stride ? CheckedSize({*stride, static_cast<uint64_t>(bm.bmHeight)}) : std::nullopt;
        imageSize = computed.value_or(0);
    }
    const auto total = imageSize ? CheckedSize({imageSize}, *headerBytes) : std::nullopt;
    // The result goes into its own variable because the old block must still be freed if the
    // resize fails.
    BYTE *grown = total ? static_cast<BYTE *>(ResizeGlobalBlock(block, *total)) : nullptr;
    if (!grown) {
        GlobalFree(block);
        w.error = kErrNoMemory;
        return nullptr;
    }
    block = grown;
    // Both pointers have to come from the grown block, as resizing may have moved it.
    if (GetDIBits(screen.Get(), bitmap, 0, static_cast<UINT>(bm.bmHeight), block + *headerBytes,
                  reinterpret_cast<BITMAPINFO *>(block), DIB_RGB_COLORS) == 0) {
        GlobalFree(block);
        w.error = kErrGetDIBits;
        return nullptr;
    }
    return block;
}

namespace {

// Goes through a temporary packed DIB: HBITMAPToDIB reads the bitmap, and DIBToRGB or DIBToRGBA
// turns the rows into top-first pixels.
BOOL HBITMAPToPixels(ImageWorker &w, HBITMAP bitmap, HDC dc, HPALETTE palette, bool alphaWanted, BYTE alpha,
                     BYTE *out) {
    CallDepthGuard depth;
    w.error = kErrNone;
    // A null DC reads as a device without capabilities, so it fails with kErrBadDevice like a DC
    // that cannot transfer bitmaps.
    const int caps = dc ? GetDeviceCaps(dc, RASTERCAPS) : 0;
    if (!(caps & RC_DI_BITMAP)) {
        w.error = kErrBadDevice;
        return FALSE;
    }
    // A palette device without a palette reads through its system palette.
    OwnedObject systemPalette;
    // `systemPalette` owns the palette until this function returns. HBITMAPToDIB has selected the
    // previous palette back by then, so it is no longer in use when it is deleted.
    if ((caps & RC_PALETTE) && !palette) {
        std::vector<BYTE> block(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY), 0);
        auto *lp = reinterpret_cast<LOGPALETTE *>(block.data());
        lp->palVersion = 0x300;
        lp->palNumEntries = static_cast<WORD>(GetSystemPaletteEntries(dc, 0, 256, lp->palPalEntry));
        systemPalette.Reset(CreatePalette(lp));
        palette = static_cast<HPALETTE>(systemPalette.Get());
    }
    void *dib = HBITMAPToDIB(w, bitmap, palette);
    if (!dib) return FALSE;
    const BOOL ok = alphaWanted ? DIBToRGBA(w, dib, alpha, out) : DIBToRGB(w, dib, out);
    // The header is copied out before the block is freed, since the depth and size are still
    // needed for the alpha pass.
    const DibHeader h = ReadDibHeader(dib);
    GlobalFree(dib);
    // A device bitmap's fourth bytes are not the image's: it takes the
    // caller's alpha, as every other depth does.
    BITMAP bm{};
    // bmBits is null for a device bitmap and set for a DIB section, which is how the two are told
    // apart.
    if (ok && alphaWanted && h.bitCount == 32 && GetObject(bitmap, sizeof(BITMAP), &bm) == sizeof(BITMAP) &&
        !bm.bmBits) {
        const size_t pixels = static_cast<size_t>(h.width) * static_cast<size_t>(h.height);
        for (size_t i = 0; i < pixels; ++i) out[4 * i + 3] = alpha;
    }
    return ok;
}

}  // namespace

BOOL HBITMAPToRGB(ImageWorker &w, HBITMAP bitmap, HDC dc, HPALETTE palette, BYTE *out) {
    return HBITMAPToPixels(w, bitmap, dc, palette, false, 0, out);
}

BOOL HBITMAPToRGBA(ImageWorker &w, HBITMAP bitmap, HDC dc, HPALETTE palette, BYTE alpha, BYTE *out) {
    return HBITMAPToPixels(w, bitmap, dc, palette, true, alpha, out);
}

// Works out where the bits start and how long they are, checks both against the block, makes sure
// a palette device has a palette, and then builds either a DIB section or a device bitmap by the
// thread's method.
HBITMAP DIBToHBITMAP(ImageWorker &w, const void *dib, HPALETTE palette, HDC dc) {
    CallDepthGuard depth;
    w.error = kErrNone;
    // Takes the screen DC only when the caller gave none, so the caller's own DC is never released
    // here.
    ScreenDc screen(dc == nullptr);
    if (!dc) dc = screen.Get();
    const int method = HBitmapCreateMethod();
    if (!dib) {
        w.error = kErrBadArgument;
        return nullptr;
    }
    if (method != 1 && !(GetDeviceCaps(dc, RASTERCAPS) & RC_DI_BITMAP)) {
        w.error = kErrBadDevice;
        return nullptr;
    }
    const DibHeader h = ReadDibHeader(dib);
    if (h.size != kDibHeaderSize) {
        w.error = kErrBadArgument;
        return nullptr;
    }
    // The bits follow the table a DIB declares, also a deep one's (which
    // DIBPixelStart ignores); 2^bits stands for a zero count only up to 8 bits.
    const uint64_t n = h.clrUsed ? h.clrUsed : (h.bitCount <= 8 ? 1u << h.bitCount : 0);
    // Deep DIBs can have entries to skip too: a 16-bit bitfield DIB with a biClrUsed of 0 has 3
    // masks, so its bits start at 40 + 12 = 52.
    const uint64_t entries = h.bitCount <= 8 ? n : h.clrUsed + (h.compression == kBiBitfields ? 3 : 0);
    const uint64_t offset = kDibHeaderSize + 4 * entries;
    const auto stride = DibRowStride(h.width < 0 ? 0 : static_cast<uint64_t>(h.width), h.bitCount);
    const uint64_t rows = h.height < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(h.height)) : h.height;
    const bool rle = h.compression == kBiRle8 || h.compression == kBiRle4;
    // Run-length data have no fixed row length, so only biSizeImage can tell their size. For plain
    // rows the stride decides, unless the header declares fewer bytes; the next line then takes
    // the smaller number.
    uint64_t bitsBytes = rle ? h.sizeImage : (stride ? static_cast<uint64_t>(*stride) * rows : 0);
    if (!rle && h.sizeImage && h.sizeImage < bitsBytes) bitsBytes = h.sizeImage;
    // A DIB in a live block must hold what its header declares.
    const size_t blockSize = BytesAfterInBlock(dib, 0);
    // The offset is compared first, so that the subtraction behind it cannot wrap below 0.
    if (blockSize != SIZE_MAX && (offset > blockSize || bitsBytes > blockSize - offset)) {
        w.error = kErrBadArgument;
        return nullptr;
    }
    const BYTE *bits = static_cast<const BYTE *>(dib) + offset;
    OwnedObject built;
    // On a palette device without a caller's palette, the DIB's own colour table supplies one.
    // `built` must stay declared ahead of `selection`: destruction runs in reverse, so the palette
    // leaves the DC before it is deleted.
    if (!palette && n <= 256 && (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) && h.bitCount <= 8) {
        std::vector<RGBQUAD> table(static_cast<size_t>(n));
        std::memcpy(table.data(), static_cast<const BYTE *>(dib) + kDibHeaderSize, 4 * table.size());
        built.Reset(PaletteFromQuads(table.data(), static_cast<UINT32>(n)));
        if (!built.Get() && n) {
            w.error = kErrNoMemory;
            return nullptr;
        }
        palette = static_cast<HPALETTE>(built.Get());
    }
    PaletteSelection selection(dc, palette);
    HBITMAP result = nullptr;
    const auto *info = static_cast<const BITMAPINFO *>(dib);
    if (method == 1) {
        GdiFlush();
        void *sectionBits = nullptr;
        result = CreateDIBSection(dc, info, DIB_RGB_COLORS, &sectionBits, nullptr, 0);
        // A section without a pointer to its bits cannot be filled, so it is deleted and reported
        // with its own error.
        if (result && !sectionBits) {
            DeleteObject(result);
            w.error = kErrNoBits;
            return nullptr;
        }
        if (result) std::memcpy(sectionBits, bits, static_cast<size_t>(bitsBytes));
    } else {
        // CBM_INIT has GDI convert the DIB's pixels into the new bitmap at once, using the palette
        // selected above.
        result = CreateDIBitmap(dc, &info->bmiHeader, CBM_INIT, bits, info, DIB_RGB_COLORS);
    }
    if (!result) {
        w.error = kErrCreateHBitmap;
        DebugMessage(2, "DIBToHBITMAP error: GetLatError = %d", static_cast<int>(GetLastError()));
    }
    return result;
}

HBITMAP CreateDIBSectionFromRGB(ImageWorker &w, const BYTE *rgb, UINT32 width, UINT32 height, HPALETTE palette,
                                HDC dc) {
    CallDepthGuard depth;
    w.error = kErrNone;
    ScreenDc screen(dc == nullptr);
    if (!dc) dc = screen.Get();
    PaletteSelection selection(dc, palette, palette != nullptr);
    const auto stride = DibRowStride(width, 24);
    const auto size = stride ? CheckedSize({*stride, height}) : std::nullopt;
    // The sides go into signed LONG header fields, so values above 0x7FFFFFFF are refused before
    // the casts.
    if (!size || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
        w.error = kErrNoMemory;
        return nullptr;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = kDibHeaderSize;
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = static_cast<LONG>(height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = kBiRgb;
    info.bmiHeader.biSizeImage = *size;
    void *bits = nullptr;
    // An empty image gets no section. RGBToDIBRows is then called with null bits, and its refusal
    // is what ends the call.
    HBITMAP section = (width && height) ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (width && height && (!section || !bits)) {
        if (section) DeleteObject(section);
        w.error = kErrNoBits;
        return nullptr;
    }
    if (!RGBToDIBRows(w, rgb, static_cast<BYTE *>(bits), width, height, *stride, FALSE)) {
        if (section) DeleteObject(section);
        return nullptr;
    }
    return section;
}

// By method 1 the pixels go straight into a DIB section. Otherwise they pass through a packed DIB,
// which can be freed once DIBToHBITMAP returns because CreateDIBitmap has copied its pixels.
HBITMAP RGBToHBITMAP(ImageWorker &w, const BYTE *rgb, UINT32 width, UINT32 height, HPALETTE palette, HDC dc) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!rgb) {
        w.error = kErrBadArgument;
        return nullptr;
    }
    if (HBitmapCreateMethod() == 1) return CreateDIBSectionFromRGB(w, rgb, width, height, palette, dc);
    void *dib = RGBToDIB(w, rgb, width, height, nullptr, 0);
    if (!dib) return nullptr;
    HBITMAP result = DIBToHBITMAP(w, dib, palette, dc);
    GlobalFree(dib);
    return result;
}
