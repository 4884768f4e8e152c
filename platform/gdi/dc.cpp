// Device contexts: the screen's, memory DCs, their colours, modes and
// coordinate mapping, and the virtual screen's configuration.
#include "gdi/gdi_state.h"
#include "gdi/metafile_record.h"
#include "gdi/text_draw.h"

#include <cstdlib>

namespace pxw {
namespace {

// Used for new memory DCs and again when the screen's DC is released. It leaves the selected
// bitmap, the memory flag, the recorder and capsOverride alone.
void ResetDc(DcObj &d) {
    d.palette = StockObject(DEFAULT_PALETTE);
    d.brush = StockObject(WHITE_BRUSH);
    d.font = StockFont();
    d.textAlign = TA_LEFT | TA_TOP;
    d.back = 0xFFFFFF;
    d.text = 0;
    d.bkMode = OPAQUE;
    d.stretchMode = 1;
    d.mapMode = MM_TEXT;
    d.windowOrg = d.viewportOrg = POINT{0, 0};
    // Extents start at 1, not 0, because MapPoints divides by them as soon as a scaled mode is
    // set.
    d.windowExt = d.viewportExt = SIZE{1, 1};
}

// Logical to device units and back, in 64 bits; results beyond 32 bits are cut
// to the LONG range.
LONG Clamp(int64_t v) { return static_cast<LONG>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v)); }

// Extents count only in these two modes; in MM_TEXT, the other mode PxwSetMapMode accepts, points
// are just offset.
bool Scaled(const DcObj &d) { return d.mapMode == MM_ISOTROPIC || d.mapMode == MM_ANISOTROPIC; }

// Logical to device points (toDevice) or back: offset by one origin, scale
// by the extents in the scaled modes, offset by the other origin.
bool MapPoints(const DcObj *d, LPPOINT points, int count, bool toDevice) {
    // A null array is accepted when there are no points to map.
    if (!d || (count > 0 && !points)) return false;
    const POINT from = toDevice ? d->windowOrg : d->viewportOrg;
    const POINT to = toDevice ? d->viewportOrg : d->windowOrg;
    const SIZE num = toDevice ? d->viewportExt : d->windowExt;
    const SIZE den = toDevice ? d->windowExt : d->viewportExt;
    for (int i = 0; i < count; ++i) {
        int64_t x = static_cast<int64_t>(points[i].x) - from.x;
        int64_t y = static_cast<int64_t>(points[i].y) - from.y;
        if (Scaled(*d)) {
            // Multiplies before dividing to keep precision; the quotient is cut toward zero. With
            // window origin 10 and extent 100, viewport origin 5 and extent 200, logical 30 gives
            // 20 * 200 / 100 + 5 = 45, and mapping back gives 30.
            x = x * num.cx / den.cx;
            y = y * num.cy / den.cy;
        }
        points[i].x = Clamp(x + to.x);
        points[i].y = Clamp(y + to.y);
    }
    return true;
}

// A DC setting: the previous value, or `fail` for a bad DC or a value refused.
template <class T>
T SetField(HDC dc, T DcObj::*field, T value, T fail, bool accepted = true) {
    GdiLock lock(GdiMutex());
    DcObj *d = GetDc(dc);
    // A refused value leaves the field untouched. Callers choose a `fail` that is never a valid
    // setting, so the result tells failure from a previous value.
    if (!d || !accepted) return fail;
    const T previous = d->*field;
    d->*field = value;
    return previous;
}

template <class T>
T GetField(HDC dc, T DcObj::*field, T fail) {
    GdiLock lock(GdiMutex());
    DcObj *d = GetDc(dc);
    return d ? d->*field : fail;
}

}  // namespace
}  // namespace pxw

using namespace pxw;

extern "C" {

HDC PxwGetDC(HWND window) {
    GdiLock lock(GdiMutex());
    // Only the screen exists: there are no windows.
    if (window) return nullptr;
    // The screen has one shared DC, so settings made through it are seen by every holder until a
    // release resets them.
    return ScreenDc();
}

int PxwReleaseDC(HWND window, HDC dc) {
    GdiLock lock(GdiMutex());
    if (window || dc != ScreenDc()) return 0;
    // Releasing frees nothing: the shared DC goes back to its defaults and the handle stays valid.
    ResetDc(*GetDc(dc));
    return 1;
}

HDC PxwCreateCompatibleDC(HDC dc) {
    GdiLock lock(GdiMutex());
    // Null is allowed and means no parent; a handle that is not a DC is refused.
    if (dc && !GetDc(dc)) return nullptr;
    if (HookFails("CreateCompatibleDC")) return nullptr;
    Entry e;
    e.type = ObjType::Dc;
    e.dc = std::make_unique<DcObj>();
    ResetDc(*e.dc);
    e.dc->memory = true;
    e.dc->bitmap = StockBitmap();
    if (DcObj *parent = GetDc(dc)) e.dc->capsOverride = parent->capsOverride;
    return AddObject(std::move(e));
}

BOOL PxwDeleteDC(HDC dc) {
    GdiLock lock(GdiMutex());
    // The screen's DC is neither a memory nor a recording DC, so it cannot be deleted.
    DcObj *d = GetDc(dc);
    // A recording DC may be deleted too: its recording is dropped.
    if (!d || (!d->memory && !d->recorder)) return FALSE;
    if (BitmapObj *b = GetBitmap(d->bitmap)) {
        // Frees the bitmap from this DC before the DC goes, or it would keep naming a removed
        // handle. A bitmap marked for another DC is left alone.
        if (b->selectedIn == dc) b->selectedIn = nullptr;
    }
    RemoveObject(dc);
    return TRUE;
}

int PxwGetDeviceCaps(HDC dc, int index) {
    GdiLock lock(GdiMutex());
    DcObj *d = GetDc(dc);
    if (!d) return 0;
    // Sizes and depths describe the screen even when a memory DC is asked; only RASTERCAPS looks
    // at the DC itself.
    const Screen &s = TheScreen();
    switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZSIZE: return 270;
    case VERTSIZE: return 203;
    case HORZRES: return s.surface.width;
    case VERTRES: return s.surface.height;
    case BITSPIXEL: return s.bits;
    case PLANES: return 1;
    // The 20 colours are the static ones PxwConfigureScreen puts at both ends of the palette;
    // deeper screens report -1.
    case NUMCOLORS: return s.bits == 8 ? 20 : -1;
    case RASTERCAPS: return RasterCaps(d);
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE: return s.bits == 8 ? 256 : 0;
    case NUMRESERVED: return s.bits == 8 ? 20 : 0;
    case COLORRES: return s.bits == 8 ? 18 : 24;
    default: return 0;
    }
}

// Dropping the top byte means a stored colour can never equal CLR_INVALID, the failure result.
COLORREF PxwSetBkColor(HDC dc, COLORREF colour) { return SetField(dc, &DcObj::back, colour & 0xFFFFFF, CLR_INVALID); }
COLORREF PxwGetBkColor(HDC dc) { return GetField(dc, &DcObj::back, CLR_INVALID); }
COLORREF PxwSetTextColor(HDC dc, COLORREF colour) { return SetField(dc, &DcObj::text, colour & 0xFFFFFF, CLR_INVALID); }
COLORREF PxwGetTextColor(HDC dc) { return GetField(dc, &DcObj::text, CLR_INVALID); }
int PxwSetBkMode(HDC dc, int mode) {
    return SetField(dc, &DcObj::bkMode, mode, 0, mode == TRANSPARENT || mode == OPAQUE);
}
int PxwGetBkMode(HDC dc) { return GetField(dc, &DcObj::bkMode, 0); }
int PxwSetStretchBltMode(HDC dc, int mode) { return SetField(dc, &DcObj::stretchMode, mode, 0, mode >= 1 && mode <= 4); }
int PxwGetStretchBltMode(HDC dc) { return GetField(dc, &DcObj::stretchMode, 0); }
int PxwSetMapMode(HDC dc, int mode) {
    // Held across both steps, so no other thread can change the mode between setting and recording
    // it. SetField locks again inside.
    GdiLock lock(GdiMutex());
    const int previous =
        SetField(dc, &DcObj::mapMode, mode, 0, mode == MM_TEXT || mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC);
    // The accepted modes are all nonzero, so 0 can only mean failure, and a refused mode is not
    // recorded.
    if (previous) RecordDcCall(GetDc(dc), EMR_SETMAPMODE, mode);
    return previous;
}
int PxwGetMapMode(HDC dc) { return GetField(dc, &DcObj::mapMode, 0); }

BOOL PxwSetWindowExtEx(HDC dc, int x, int y, SIZE *previous) {
    GdiLock lock(GdiMutex());
    DcObj *d = GetDc(dc);
    // Zero is refused in every mode, since MapPoints would later divide by it.
    if (!d || x == 0 || y == 0) return FALSE;
    if (previous) *previous = d->windowExt;
    // Extents only matter in the scaled modes, as in GDI.
    if (Scaled(*d)) d->windowExt = SIZE{x, y};
    // Recorded even when the current mode ignores the extents.
    RecordDcCall(d, EMR_SETWINDOWEXTEX, x, y);
    return TRUE;
}

BOOL PxwSetViewportExtEx(HDC dc, int x, int y, SIZE *previous) {
    GdiLock lock(GdiMutex());
    DcObj *d = GetDc(dc);
    if (!d || x == 0 || y == 0) return FALSE;
    if (previous) *previous = d->viewportExt;
    // Like the window's, this extent is a divisor, here when device points are mapped back to
    // logical ones.
    if (Scaled(*d)) d->viewportExt = SIZE{x, y};
    RecordDcCall(d, EMR_SETVIEWPORTEXTEX, x, y);
    return TRUE;
}

BOOL PxwSetWindowOrgEx(HDC dc, int x, int y, POINT *previous) {
    GdiLock lock(GdiMutex());
    DcObj *d = GetDc(dc);
    if (!d) return FALSE;
    if (previous) *previous = d->windowOrg;
    // Origins, unlike extents, are stored in every mapping mode.
    d->windowOrg = POINT{x, y};
    RecordDcCall(d, EMR_SETWINDOWORGEX, x, y);
    return TRUE;
}

BOOL PxwSetViewportOrgEx(HDC dc, int x, int y, POINT *previous) {
    GdiLock lock(GdiMutex());
    DcObj *d = GetDc(dc);
    if (!d) return FALSE;
    if (previous) *previous = d->viewportOrg;
    d->viewportOrg = POINT{x, y};
    RecordDcCall(d, EMR_SETVIEWPORTORGEX, x, y);
    return TRUE;
}

BOOL PxwLPtoDP(HDC dc, LPPOINT points, int count) {
    GdiLock lock(GdiMutex());
    return MapPoints(GetDc(dc), points, count, true);
}

BOOL PxwDPtoLP(HDC dc, LPPOINT points, int count) {
    GdiLock lock(GdiMutex());
    return MapPoints(GetDc(dc), points, count, false);
}

COLORREF PxwGetPixel(HDC dc, int x, int y) {
    GdiLock lock(GdiMutex());
    DcObj *d = GetDc(dc);
    Surface *s = TargetOf(d);
    POINT p{x, y};
    // The bounds are tested after mapping, in device pixels, so a negative logical position can
    // still be valid.
    if (!s || !PxwLPtoDP(dc, &p, 1) || p.x < 0 || p.y < 0 || p.x >= s->width || p.y >= s->height) return CLR_INVALID;
    return RefFromColour(s->ToColour(s->Get(p.x, p.y)));
}

COLORREF PxwSetPixel(HDC dc, int x, int y, COLORREF colour) {
    GdiLock lock(GdiMutex());
    DcObj *d = GetDc(dc);
    Surface *s = TargetOf(d);
    POINT p{x, y};
    if (!s || !PxwLPtoDP(dc, &p, 1) || p.x < 0 || p.y < 0 || p.x >= s->width || p.y >= s->height) return CLR_INVALID;
    s->Put(p.x, p.y, s->FromColour(ColourFromRef(colour)));
    // Returns the colour read back from the surface, which may differ from the one asked for when
    // the format cannot hold it.
    return RefFromColour(s->ToColour(s->Get(p.x, p.y)));
}

BOOL PxwConfigureScreen(int bitsPerPixel) {
    GdiLock lock(GdiMutex());
    if (bitsPerPixel != 32 && bitsPerPixel != 8) return FALSE;
    Screen &s = TheScreen();
    Surface fresh;
    fresh.width = s.surface.width;
    fresh.height = s.surface.height;
    fresh.bits = static_cast<uint32_t>(bitsPerPixel);
    fresh.topDown = true;
    // The new surface is built on the side, so a failed allocation leaves the current screen as it
    // was.
    if (!AllocateSurface(fresh)) return FALSE;
    s.surface = std::move(fresh);
    // Points the pixel data at the buffer the screen now owns.
    s.surface.data = s.surface.owned.data();
    s.bits = bitsPerPixel;
    s.systemPalette.fill(0);
    // The static colours sit at both ends, the first ten in entries 0 to 9 and the rest in 246 to
    // 255. The entries between are 0, and the free ones start at 10.
    for (int i = 0; i < 10; ++i) {
        s.systemPalette[i] = StaticColours()[i];
        s.systemPalette[246 + i] = StaticColours()[10 + i];
    }
    s.nextFree = 10;
    return TRUE;
}

}  // extern "C"
