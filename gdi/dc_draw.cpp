// Drawing to device contexts, DC capture, palettes and resource bitmaps.
#include "gdi/dc_draw.h"
#include "imaging/blend/alpha_blend.h"
#include "imaging/geometry/crop.h"

#include "core/byte_order.h"
#include "core/checked_size.h"
#include "core/errors.h"
#include "gdi/dib.h"
#include "gdi/gdi_scope.h"
#include "gdi/hbitmap.h"

#include <optional>
#include <vector>

namespace {

int Caps(HDC dc) { return dc ? GetDeviceCaps(dc, RASTERCAPS) : 0; }

// Whether the crop lies inside the image: x, y >= 0, sizes > 0, and the sums
// (in 64 bits) within the image's width and height.
bool CropInside(const CropRect &c, INT32 imageWidth, INT32 imageHeight) {
    return c.x >= 0 && c.y >= 0 && c.width > 0 && c.height > 0 && imageWidth > 0 && imageHeight > 0 &&
           static_cast<int64_t>(c.x) + c.width <= imageWidth && static_cast<int64_t>(c.y) + c.height <= imageHeight;
}

// The crop cut out of packed rows of `pixelBytes` bytes a pixel.
bool CutOut(ImageWorker &w, const BYTE *image, INT32 imageWidth, INT32 imageHeight, UINT32 pixelBytes,
            const CropRect &c, std::vector<BYTE> &out) {
    const auto size = CheckedSize({static_cast<uint64_t>(c.width), static_cast<uint64_t>(c.height), pixelBytes});
    const auto stride = CheckedSize({static_cast<uint64_t>(imageWidth), pixelBytes});
    if (!size || !stride) {
        w.error = kErrNoMemory;
        return false;
    }
    out.assign(*size, 0);
    const RECT r{c.x, c.y, c.x + c.width, c.y + c.height};
    return CropImage(w, image, static_cast<UINT32>(imageWidth), static_cast<UINT32>(imageHeight), *stride, out.data(),
                     static_cast<UINT32>(c.width) * pixelBytes, &r, pixelBytes) != FALSE;
}

// A packed DIB in a block freed at the end.
struct DibBlock {
    void *p = nullptr;
    explicit DibBlock(void *dib) : p(dib) {}
    ~DibBlock() {
        if (p) GlobalFree(p);
    }
    DibBlock(const DibBlock &) = delete;
    DibBlock &operator=(const DibBlock &) = delete;
};

// Bytes of header and colour table (or masks) before a DIB's bits, as
// StretchDIBits and the resource loader find them.
uint64_t BitsOffset(const DibHeader &h) {
    uint64_t offset = h.size;
    if (h.compression == kBiBitfields) return offset + kDibMasksBytes;
    if (h.bitCount < 16) offset += 4 * static_cast<uint64_t>(h.clrUsed ? h.clrUsed : 1u << h.bitCount);
    return offset;
}

}  // namespace

BOOL DrawHBITMAPCropped(ImageWorker &w, HDC dc, HBITMAP bitmap, INT32 x, INT32 y, INT32 srcX, INT32 srcY,
                        INT32 width, INT32 height, HPALETTE palette) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!bitmap) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    const int caps = Caps(dc);
    if (!(caps & RC_BITBLT)) {
        w.error = kErrBadDevice;
        return FALSE;
    }
    if (!palette) palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    PaletteSelection onDc(dc, palette);
    MemoryDc memory(dc);
    if (!memory.Get()) {
        w.error = kErrGdiObject;
        return FALSE;
    }
    PaletteSelection onMemory(memory.Get(), palette);
    Selection selected(memory.Get(), bitmap);
    if (!selected.Ok()) {
        w.error = (caps & RC_BITMAP64) ? kErrSelectBitmap : kErrBadDevice;
        return FALSE;
    }
    if (!BitBlt(dc, x, y, width, height, memory.Get(), srcX, srcY, SRCCOPY)) {
        w.error = kErrBitBlt;
        return FALSE;
    }
    return TRUE;
}

BOOL DrawRGB(ImageWorker &w, HDC dc, const BYTE *rgb, INT32 imageWidth, INT32 imageHeight, INT32 x, INT32 y,
             INT32 width, INT32 height, HPALETTE palette) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!rgb || !dc || imageWidth < 0 || imageHeight < 0) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    OwnedObject bitmap(RGBToHBITMAP(w, rgb, static_cast<UINT32>(imageWidth), static_cast<UINT32>(imageHeight),
                                    palette, dc));
    if (!bitmap.Get()) return FALSE;
    return DrawHBITMAPCropped(w, dc, static_cast<HBITMAP>(bitmap.Get()), x, y, 0, 0, width, height, palette);
}

BOOL DrawRGBCrop(ImageWorker &w, HDC dc, const BYTE *rgb, INT32 imageWidth, INT32 imageHeight, INT32 x, INT32 y,
                 CropRect crop, HPALETTE palette) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!rgb || !dc || imageWidth <= 0 || imageHeight <= 0) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    // Both rectangles inclusive, intersected here: IntersectRect would take
    // a 1 x 1 crop (left == right) as empty.
    const int64_t left = std::max<int64_t>(0, crop.x), top = std::max<int64_t>(0, crop.y);
    const int64_t right = std::min<int64_t>(imageWidth - 1, static_cast<int64_t>(crop.x) + crop.width - 1);
    const int64_t bottom = std::min<int64_t>(imageHeight - 1, static_cast<int64_t>(crop.y) + crop.height - 1);
    if (crop.width <= 0 || crop.height <= 0 || left > right || top > bottom) {
        // Nothing of the image is inside the crop.
        w.error = kErrBadArgument;
        return FALSE;
    }
    if (left == 0 && top == 0 && right == imageWidth - 1 && bottom == imageHeight - 1)
        return DrawRGB(w, dc, rgb, imageWidth, imageHeight, x, y, imageWidth, imageHeight, palette);
    const CropRect inside{static_cast<INT32>(left), static_cast<INT32>(top), static_cast<INT32>(right - left + 1),
                          static_cast<INT32>(bottom - top + 1)};
    std::vector<BYTE> part;
    if (!CutOut(w, rgb, imageWidth, imageHeight, 3, inside, part)) return FALSE;
    return DrawRGB(w, dc, part.data(), inside.width, inside.height, x, y, inside.width, inside.height, palette);
}

BOOL DrawRGBA(ImageWorker &w, HDC dc, const BYTE *rgba, INT32 imageWidth, INT32 imageHeight, INT32 x, INT32 y,
              INT32 width, INT32 height, HPALETTE palette) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!rgba || !dc || imageWidth < 0 || imageHeight < 0 || width <= 0 || height <= 0) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    const auto size = CheckedSize({static_cast<uint64_t>(width), static_cast<uint64_t>(height), 3});
    if (!size) {
        w.error = kErrNoMemory;
        return FALSE;
    }
    std::vector<BYTE> back(*size);
    if (!DCToRGB(w, dc, x, y, width, height, back.data())) return FALSE;
    PointWorker blend;
    if (!AlphaBlendRGBA(blend, back.data(), 3, static_cast<UINT32>(width), static_cast<UINT32>(height),
                        static_cast<UINT32>(width) * 3, rgba, static_cast<UINT32>(imageWidth),
                        static_cast<UINT32>(imageHeight), static_cast<UINT32>(imageWidth) * 4, 0, 0)) {
        w.error = blend.error;
        return FALSE;
    }
    OwnedObject bitmap(
        RGBToHBITMAP(w, back.data(), static_cast<UINT32>(width), static_cast<UINT32>(height), palette, dc));
    if (!bitmap.Get()) return FALSE;
    return DrawHBITMAPCropped(w, dc, static_cast<HBITMAP>(bitmap.Get()), x, y, 0, 0, width, height, palette);
}

BOOL DrawIndexed(ImageWorker &w, HDC dc, const BYTE *image, UINT32 bits, INT32 imageWidth, INT32 imageHeight,
                 const RGBQUAD *quads, INT32 x, INT32 y, INT32 width, INT32 height, HPALETTE palette) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!image || !quads || !dc || imageWidth < 0 || imageHeight < 0) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    const auto iw = static_cast<UINT32>(imageWidth), ih = static_cast<UINT32>(imageHeight);
    DibBlock dib(bits == 8 ? EightBitToDIB(w, image, iw, ih, 256, 8, quads, nullptr)
                           : OneBitToDIB(w, image, iw, ih, quads, nullptr));
    if (!dib.p) return FALSE;
    OwnedObject bitmap(DIBToHBITMAP(w, dib.p, palette, dc));
    if (!bitmap.Get()) return FALSE;
    return DrawHBITMAPCropped(w, dc, static_cast<HBITMAP>(bitmap.Get()), x, y, 0, 0, width, height, palette);
}

BOOL Draw8BitCrop(ImageWorker &w, HDC dc, const BYTE *image8, INT32 imageWidth, INT32 imageHeight,
                  const RGBQUAD *quads, INT32 x, INT32 y, CropRect crop, HPALETTE palette) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!image8 || !quads || !dc || !CropInside(crop, imageWidth, imageHeight)) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    std::vector<BYTE> part;
    if (!CutOut(w, image8, imageWidth, imageHeight, 1, crop, part)) return FALSE;
    return DrawIndexed(w, dc, part.data(), 8, crop.width, crop.height, quads, x, y, crop.width, crop.height,
                       palette);
}

BOOL StretchDrawImage(ImageWorker &w, HDC dc, const BYTE *image, UINT32 bits, INT32 width, INT32 height,
                      const RGBQUAD *quads, INT32 xDest, INT32 yDest, INT32 destWidth, INT32 destHeight) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!image || !dc || (bits != 24 && !quads) || width < 0 || height < 0) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    if (!(Caps(dc) & RC_STRETCHDIB)) {
        w.error = kErrBadDevice;
        return FALSE;
    }
    const auto iw = static_cast<UINT32>(width), ih = static_cast<UINT32>(height);
    DibBlock dib(bits == 24  ? RGBToDIB(w, image, iw, ih, nullptr, 0)
                 : bits == 8 ? EightBitToDIB(w, image, iw, ih, 256, 8, quads, nullptr)
                             : OneBitToDIB(w, image, iw, ih, quads, nullptr));
    if (!dib.p) return FALSE;
    const int lines =
        StretchDIBits(dc, xDest, yDest, destWidth, destHeight, 0, 0, width, height, DIBPixelStart(w, dib.p),
                      static_cast<const BITMAPINFO *>(dib.p), DIB_RGB_COLORS, SRCCOPY);
    w.error = kErrNone;
    return lines == height;
}

BOOL StretchDrawCropped(ImageWorker &w, HDC dc, const BYTE *image, UINT32 bits, INT32 width, INT32 height,
                        const RGBQUAD *quads, INT32 xDest, INT32 yDest, CropRect crop) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!image || !dc || (bits != 24 && !quads) || !CropInside(crop, width, height)) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    std::vector<BYTE> part;
    if (!CutOut(w, image, width, height, bits / 8, crop, part)) return FALSE;
    return StretchDrawImage(w, dc, part.data(), bits, crop.width, crop.height, quads, xDest, yDest, crop.width,
                            crop.height);
}

BOOL StretchDrawDIB(ImageWorker &w, HDC dc, const void *dib, INT32 xDest, INT32 yDest, INT32 destWidth,
                    INT32 destHeight) {
    CallDepthGuard depth;
    w.error = kErrNone;
    // Every consumer of a packed DIB refuses a biSize other than 40.
    if (!dib || !dc || ReadLE32(static_cast<const BYTE *>(dib)) != kDibHeaderSize) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    if (!(Caps(dc) & RC_STRETCHDIB)) {
        w.error = kErrBadDevice;
        return FALSE;
    }
    const DibHeader h = ReadDibHeader(dib);
    const int lines = StretchDIBits(dc, xDest, yDest, destWidth, destHeight, 0, 0, h.width, h.height,
                                    static_cast<const BYTE *>(dib) + BitsOffset(h),
                                    static_cast<const BITMAPINFO *>(dib), DIB_RGB_COLORS, SRCCOPY);
    return lines == h.height;
}

BOOL DrawTransparentBitmap(ImageWorker &w, HDC dc, HBITMAP bitmap, INT32 x, INT32 y, COLORREF transparent) {
    CallDepthGuard depth;
    w.error = kErrNone;
    const int caps = Caps(dc);
    if ((caps & (RC_BITBLT | RC_BITMAP64)) != (RC_BITBLT | RC_BITMAP64)) {
        w.error = kErrBadDevice;
        return FALSE;
    }
    MemoryDc temp(dc);
    if (!temp.Get()) {
        w.error = kErrGdiObject;
        return FALSE;
    }
    Selection tempBitmap(temp.Get(), bitmap);
    BITMAP bm{};
    if (!tempBitmap.Ok() || GetObject(bitmap, sizeof(BITMAP), &bm) != static_cast<int>(sizeof(BITMAP))) {
        w.error = tempBitmap.Ok() ? kErrGdiObject : kErrSelectBitmap;
        return FALSE;
    }
    POINT size{bm.bmWidth, bm.bmHeight};
    DPtoLP(temp.Get(), &size, 1);
    MemoryDc back(dc), object(dc), mem(dc), save(dc);
    OwnedObject backBitmap(CreateBitmap(size.x, size.y, 1, 1, nullptr));
    OwnedObject objectBitmap(CreateBitmap(size.x, size.y, 1, 1, nullptr));
    OwnedObject memBitmap(CreateCompatibleBitmap(dc, size.x, size.y));
    OwnedObject saveBitmap(CreateCompatibleBitmap(dc, size.x, size.y));
    if (!back.Get() || !object.Get() || !mem.Get() || !save.Get() || !backBitmap.Get() || !objectBitmap.Get() ||
        !memBitmap.Get() || !saveBitmap.Get()) {
        w.error = kErrGdiObject;
        return FALSE;
    }
    Selection s1(back.Get(), backBitmap.Get()), s2(object.Get(), objectBitmap.Get()), s3(mem.Get(), memBitmap.Get()),
        s4(save.Get(), saveBitmap.Get());
    if (!s1.Ok() || !s2.Ok() || !s3.Ok() || !s4.Ok()) {
        w.error = kErrSelectBitmap;
        return FALSE;
    }
    SetMapMode(temp.Get(), GetMapMode(dc));
    const int cx = size.x, cy = size.y;
    BitBlt(save.Get(), 0, 0, cx, cy, temp.Get(), 0, 0, SRCCOPY);
    // The mask: 1 where the bitmap has the transparent colour.
    const COLORREF oldBack = SetBkColor(temp.Get(), transparent);
    BitBlt(object.Get(), 0, 0, cx, cy, temp.Get(), 0, 0, SRCCOPY);
    SetBkColor(temp.Get(), oldBack);
    BitBlt(back.Get(), 0, 0, cx, cy, object.Get(), 0, 0, NOTSRCCOPY);
    BitBlt(mem.Get(), 0, 0, cx, cy, dc, x, y, SRCCOPY);
    BitBlt(mem.Get(), 0, 0, cx, cy, object.Get(), 0, 0, SRCAND);
    BitBlt(temp.Get(), 0, 0, cx, cy, back.Get(), 0, 0, SRCAND);
    BitBlt(mem.Get(), 0, 0, cx, cy, temp.Get(), 0, 0, SRCPAINT);
    BitBlt(dc, x, y, cx, cy, mem.Get(), 0, 0, SRCCOPY);
    // The caller's bitmap as it was.
    BitBlt(temp.Get(), 0, 0, cx, cy, save.Get(), 0, 0, SRCCOPY);
    return TRUE;
}

BOOL DrawTransparentRGB(ImageWorker &w, HDC dc, const BYTE *rgb, INT32 width, INT32 height, INT32 x, INT32 y,
                        COLORREF transparent) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!rgb || !dc || width < 0 || height < 0) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    OwnedObject bitmap(RGBToHBITMAP(w, rgb, static_cast<UINT32>(width), static_cast<UINT32>(height), nullptr, dc));
    if (!bitmap.Get()) return FALSE;
    return DrawTransparentBitmap(w, dc, static_cast<HBITMAP>(bitmap.Get()), x, y, transparent);
}

BOOL DCToRGB(ImageWorker &w, HDC dc, INT32 x, INT32 y, INT32 width, INT32 height, BYTE *out) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!dc || !out || width <= 0 || height <= 0) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    if ((Caps(dc) & (RC_BITBLT | RC_BITMAP64)) != (RC_BITBLT | RC_BITMAP64)) {
        w.error = kErrBadDevice;
        return FALSE;
    }
    MemoryDc memory(dc);
    if (!memory.Get()) {
        w.error = kErrGdiObject;
        return FALSE;
    }
    OwnedObject bitmap(CreateCompatibleBitmap(dc, width, height));
    if (!bitmap.Get()) {
        w.error = kErrCompatibleBitmap;
        return FALSE;
    }
    {
        Selection selected(memory.Get(), bitmap.Get());
        if (!selected.Ok()) {
            w.error = kErrSelectBitmap;
            return FALSE;
        }
        if (!BitBlt(memory.Get(), 0, 0, width, height, dc, x, y, SRCCOPY)) {
            w.error = kErrBitBlt;
            return FALSE;
        }
    }
    return HBITMAPToRGB(w, static_cast<HBITMAP>(bitmap.Get()), dc, nullptr, out);
}

HPALETTE RGBQUADToHPALETTE(ImageWorker &w, const RGBQUAD *palette, UINT32 count) {
    CallDepthGuard depth;
    w.error = kErrNone;
    // A GDI palette of a colour table holds 256 entries at most.
    if (!palette || count > 256) {
        w.error = kErrBadArgument;
        return nullptr;
    }
    return PaletteFromQuads(palette, count);
}

HBITMAP LoadResourceBitmap(ImageWorker &w, HINSTANCE module, const char *name, HPALETTE palette) {
    CallDepthGuard depth;
    w.error = kErrNone;
    HRSRC found = name ? FindResourceA(module, name, RT_BITMAP) : nullptr;
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const BYTE *data = loaded ? static_cast<const BYTE *>(LockResource(loaded)) : nullptr;
    const DWORD size = found ? SizeofResource(module, found) : 0;
    if (!data || size < 12) {
        w.error = kErrResourceNotFound;
        return nullptr;
    }
    // The bits follow the header the resource really has: a core header's
    // 3-byte entries, or 4-byte entries (and a 40-byte BI_BITFIELDS header's
    // masks) after a longer one; all of it within the resource.
    // A row too long for any block has no room in a resource either (taking
    // its size as 0 would hand GDI bits it reads past the resource).
    const uint32_t headerSize = ReadLE32(data);
    constexpr uint64_t kNoRoom = UINT64_MAX;
    uint64_t offset = 0, bitsBytes = 0;
    if (headerSize == 12) {
        const uint32_t w16 = ReadLE16(data + 4), h16 = ReadLE16(data + 6), bits = ReadLE16(data + 10);
        offset = 12 + (bits <= 8 ? 3ull << bits : 0);
        const std::optional<uint32_t> stride = DibRowStride(w16, bits);
        bitsBytes = stride ? *stride * static_cast<uint64_t>(h16) : kNoRoom;
    } else if (headerSize >= 40 && size >= 40) {
        const DibHeader h = ReadDibHeader(data);
        const uint64_t entries = h.bitCount <= 8 ? (h.clrUsed ? h.clrUsed : 1u << h.bitCount) : h.clrUsed;
        offset = headerSize + 4 * entries + (headerSize == 40 && h.compression == kBiBitfields ? kDibMasksBytes : 0);
        const uint64_t rows = h.height < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(h.height)) : h.height;
        const bool rle = h.compression == kBiRle8 || h.compression == kBiRle4;
        const std::optional<uint32_t> stride =
            DibRowStride(h.width < 0 ? 0 : static_cast<uint64_t>(h.width), h.bitCount);
        bitsBytes = rle ? h.sizeImage : stride ? *stride * rows : kNoRoom;
    } else {
        w.error = kErrResourceNotFound;
        return nullptr;
    }
    if (offset > size || bitsBytes > size - offset) {
        w.error = kErrResourceNotFound;
        return nullptr;
    }
    ScreenDc screen;
    UINT32 colours = 0;
    const UINT32 tableRoom = headerSize >= 40 ? static_cast<UINT32>((size - 40) / 4) : 0;
    OwnedObject built(palette ? nullptr : PaletteFromDIBHeader(data, &colours, tableRoom));
    PaletteSelection selection(screen.Get(), palette ? palette : static_cast<HPALETTE>(built.Get()));
    HBITMAP result = CreateDIBitmap(screen.Get(), reinterpret_cast<const BITMAPINFOHEADER *>(data), CBM_INIT,
                                    data + offset, reinterpret_cast<const BITMAPINFO *>(data), DIB_RGB_COLORS);
    FreeResource(loaded);
    w.error = kErrNone;
    return result;
}
