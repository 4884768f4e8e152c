// The layer's GDI objects: one handle table (index, type, generation) under
// one lock, surfaces that hold pixels, device contexts, palettes, brushes.
//
// Every exported GDI call takes the lock for its whole run (GdiLock), looks
// its handles up in the table (a stale, foreign or mistyped handle is simply
// not found, never dereferenced), and works on the objects it found.
#ifndef PX_PLATFORM_GDI_STATE_H
#define PX_PLATFORM_GDI_STATE_H

#include "gdi/font_object.h"
#include "gdi/metafile_object.h"
#include "pexilar_win.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace pxw {

enum class ObjType : uint8_t {
    None = 0,
    Bitmap = 1,
    Dc = 2,
    Palette = 3,
    Brush = 4,
    Font = 8,
    EnhMetafile = 12,
    Metafile = 13,
};

// 0x00RRGGBB, the one form unlike surfaces meet in.
using Colour = uint32_t;
inline Colour ColourFromRef(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF RefFromColour(Colour c) { return ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16); }
inline Colour ColourFromQuad(const RGBQUAD &q) {
    return (static_cast<Colour>(q.rgbRed) << 16) | (static_cast<Colour>(q.rgbGreen) << 8) | q.rgbBlue;
}

// A colour table with a cache of the nearest entry for each colour asked.
struct ColourTable {
    std::vector<Colour> entries;
    mutable std::unordered_map<Colour, uint32_t> nearest;
    uint32_t Nearest(Colour c) const;
    void Set(std::vector<Colour> e) {
        entries = std::move(e);
        nearest.clear();
    }
};

// Pixels of one bitmap. Rows are kept as a DIB keeps them (bottom-up unless
// topDown), `stride` bytes apart. A 1-bit surface without a colour table
// (`mono`) is a monochrome device bitmap; indexed device bitmaps of 4 and 8
// bits hold indices of the system palette.
struct Surface {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t bits = 1;
    uint32_t stride = 0;
    bool topDown = false;
    bool mono = false;
    bool section = false;
    uint32_t masks[3] = {0, 0, 0};  // 16 and 32 bits; zero: 5-5-5 / 8-8-8
    bool bitfields = false;
    ColourTable table;            // DIB sections of 1 to 8 bits
    std::vector<uint8_t> owned;   // device bitmaps
    uint8_t *data = nullptr;      // rows (owned.data() or the section's block)

    uint8_t *Row(int32_t y) const {
        const int32_t stored = topDown ? y : height - 1 - y;
        return data + static_cast<ptrdiff_t>(stored) * stride;
    }
    uint32_t Get(int32_t x, int32_t y) const;           // raw pixel value
    void Put(int32_t x, int32_t y, uint32_t value) const;
    Colour ToColour(uint32_t value) const;               // not for mono
    uint32_t FromColour(Colour c) const;                 // not for mono
    bool Indexed() const { return bits <= 8; }
};

struct BitmapObj {
    Surface surface;
    HDC selectedIn = nullptr;
    BITMAPINFOHEADER sectionHeader{};  // as given to CreateDIBSection
};

struct PaletteObj {
    std::vector<PALETTEENTRY> entries;
};

struct BrushObj {
    COLORREF colour = 0;
    bool null = false;
};

struct DcObj {
    bool memory = false;   // a memory DC; else the screen's
    HBITMAP bitmap = nullptr;
    HPALETTE palette = nullptr;
    HBRUSH brush = nullptr;
    COLORREF back = 0xFFFFFF;
    COLORREF text = 0;
    int bkMode = OPAQUE;
    int stretchMode = 1;
    int mapMode = MM_TEXT;
    POINT windowOrg{0, 0}, viewportOrg{0, 0};
    SIZE windowExt{1, 1}, viewportExt{1, 1};
    int capsOverride = -1;  // test hook: RASTERCAPS of this DC
    HFONT font = nullptr;
    UINT textAlign = TA_LEFT | TA_TOP;
    std::unique_ptr<EmfRecorder> recorder;  // a DC of CreateEnhMetaFileA: draws nothing, records
};

struct Entry {
    ObjType type = ObjType::None;
    uint32_t generation = 0;
    bool stock = false;
    std::unique_ptr<BitmapObj> bitmap;
    std::unique_ptr<DcObj> dc;
    std::unique_ptr<PaletteObj> palette;
    std::unique_ptr<BrushObj> brush;
    std::unique_ptr<FontObj> font;
    std::unique_ptr<EnhMetafileObj> emf;
    std::unique_ptr<MetafileObj> wmf;
};

struct Screen {
    int bits = 32;
    Surface surface;
    std::array<Colour, 256> systemPalette{};
    int nextFree = 10;  // first system palette slot a realized palette may take
};

// The layer's one lock, taken by every exported call for its whole run.
std::recursive_mutex &GdiMutex();
using GdiLock = std::lock_guard<std::recursive_mutex>;

HGDIOBJ AddObject(Entry entry);
Entry *Lookup(HGDIOBJ handle, ObjType type);
Entry *LookupAny(HGDIOBJ handle);
void RemoveObject(HGDIOBJ handle);
size_t LiveObjectCount();

BitmapObj *GetBitmap(HGDIOBJ h);
DcObj *GetDc(HDC h);
PaletteObj *GetPalette(HGDIOBJ h);
BrushObj *GetBrush(HGDIOBJ h);

Screen &TheScreen();
HDC ScreenDc();
HGDIOBJ StockObject(int which);
HBITMAP StockBitmap();

// What a DC draws on: the screen's surface, or its selected bitmap's.
Surface *TargetOf(DcObj *dc);
int RasterCaps(const DcObj *dc);

// The 20 static colours of the default palette (10 first, 10 last of a
// 256-entry system palette).
const std::array<Colour, 20> &StaticColours();

// Allocates a surface's rows (zeroed); false when the size is refused.
bool AllocateSurface(Surface &s);
// A row size that fits; 0 when the width and depth give none.
uint64_t DibStride(int64_t width, uint32_t bits);

// Layout of a BITMAPINFO (core or info header) as the layer reads it.
struct DibLayout {
    int32_t width = 0;
    int32_t height = 0;  // as stored; negative for top-down
    uint32_t bits = 0;
    uint32_t compression = BI_RGB;
    uint32_t sizeImage = 0;
    uint32_t colours = 0;   // table entries
    uint32_t headerSize = 0;
    uint32_t masks[3] = {0, 0, 0};
    bool bitfields = false;
    std::vector<Colour> table;
};
// Reads the header, and with `readTable` the masks and colour table after it.
bool ParseDibInfo(const BITMAPINFO *info, DibLayout &out, bool readTable = true);
// A read-only surface over caller DIB rows; RLE data is decoded into `store`.
bool SurfaceOverDib(const DibLayout &layout, const void *bits, Surface &view, std::vector<uint8_t> &store,
                    size_t bitsAvailable);

// Moves one rectangle with a raster operation, nearest-neighbour stretched.
// Source and destination rectangles are in surface pixels and may be
// mirrored (negative sizes); `srcBack` is the source DC's background colour
// (colour to mono), `dstText` and `dstBack` the destination DC's (mono to
// colour).
bool Transfer(const Surface &src, int sx, int sy, int sw, int sh, const Surface &dst, int dx, int dy, int dw, int dh,
              DWORD rop, COLORREF srcBack, COLORREF dstText, COLORREF dstBack);

// Test hooks (platform/gdi/test_hooks.h) consulted by the calls.
bool HookFails(const char *call);

}  // namespace pxw

#endif
