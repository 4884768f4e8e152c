// Logical palettes, their selection and realization, the system palette of
// the 8-bit screen, and solid brushes.
#include "gdi/gdi_state.h"

#include <cstring>

namespace pxw {
namespace {

// Logical palettes hold at most this many entries here (a LOGPALETTE's count
// is a WORD; nothing in a 256-colour world needs more).
constexpr size_t kMaxPaletteEntries = 1024;

}  // namespace
}  // namespace pxw

using namespace pxw;

extern "C" {

// Copies the caller's entries, flags included, into a new palette. The LOGPALETTE must really hold
// palNumEntries entries, since nothing here can check its length.
HPALETTE PxwCreatePalette(const LOGPALETTE *palette) {
    GdiLock lock(GdiMutex());
    if (!palette || palette->palVersion != 0x300 || palette->palNumEntries == 0 ||
        palette->palNumEntries > kMaxPaletteEntries || HookFails("CreatePalette"))
        return nullptr;
    Entry e;
    e.type = ObjType::Palette;
    e.palette = std::make_unique<PaletteObj>();
    e.palette->entries.resize(palette->palNumEntries);
    std::memcpy(e.palette->entries.data(), palette->palPalEntry, palette->palNumEntries * sizeof(PALETTEENTRY));
    return AddObject(std::move(e));
}

// Changes only the DC's selection; the system palette stays as it is until PxwRealizePalette. A
// bad DC or palette leaves the old selection in place and returns null.
HPALETTE PxwSelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground) {
    GdiLock lock(GdiMutex());
    (void)forceBackground;
    DcObj *d = GetDc(dc);
    if (!d || !GetPalette(palette)) return nullptr;
    HPALETTE previous = d->palette;
    d->palette = palette;
    return previous;
}

UINT PxwRealizePalette(HDC dc) {
    GdiLock lock(GdiMutex());
    DcObj *d = GetDc(dc);
    PaletteObj *p = d ? GetPalette(d->palette) : nullptr;
    if (!p) return GDI_ERROR;
    Screen &s = TheScreen();
    // Only an 8-bit screen has a palette to fill, so at other depths there is nothing to map.
    if (s.bits != 8) return 0;
    // Colours the system palette lacks take its free slots between the
    // static colours, first come first served.
    UINT mapped = 0;
    for (const PALETTEENTRY &e : p->entries) {
        const Colour c = (static_cast<Colour>(e.peRed) << 16) | (static_cast<Colour>(e.peGreen) << 8) | e.peBlue;
        bool present = false;
        // Slots from nextFree to 245 have not been handed out, so a value lying in them must not
        // count as a match.
        for (int i = 0; i < 256 && !present; ++i) present = (i < 10 || i >= 246 || i < s.nextFree) && s.systemPalette[static_cast<size_t>(i)] == c;
        // Once slot 245 is taken, further new colours are passed over and not counted.
        if (present || s.nextFree >= 246) continue;
        s.systemPalette[static_cast<size_t>(s.nextFree++)] = c;
        ++mapped;
    }
    return mapped;
}

// Without a buffer the result is the palette's entry count, whatever start and count are.
UINT PxwGetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY *entries) {
    GdiLock lock(GdiMutex());
    PaletteObj *p = GetPalette(palette);
    if (!p) return 0;
    const size_t n = p->entries.size();
    if (!entries) return static_cast<UINT>(n);
    if (start >= n) return 0;
    // With 20 entries, start 15 and count 10 this copies 5. The test above keeps n - start from
    // wrapping.
    const UINT copied = static_cast<UINT>(std::min<size_t>(count, n - start));
    std::memcpy(entries, p->entries.data() + start, copied * sizeof(PALETTEENTRY));
    return copied;
}

UINT PxwGetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY *entries) {
    GdiLock lock(GdiMutex());
    if (!GetDc(dc) || TheScreen().bits != 8) return 0;
    if (!entries) return 256;
    if (start >= 256) return 0;
    // start is below 256 here, so the subtraction cannot wrap.
    const UINT copied = std::min<UINT>(count, 256 - start);
    for (UINT i = 0; i < copied; ++i) {
        const Colour c = TheScreen().systemPalette[start + i];
        entries[i] = PALETTEENTRY{static_cast<BYTE>(c >> 16), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c), 0};
    }
    return copied;
}

// The high byte of the COLORREF is dropped, leaving plain blue, green and red bytes.
HBRUSH PxwCreateSolidBrush(COLORREF colour) {
    GdiLock lock(GdiMutex());
    Entry e;
    e.type = ObjType::Brush;
    e.brush = std::make_unique<BrushObj>();
    e.brush->colour = colour & 0xFFFFFF;
    return AddObject(std::move(e));
}

}  // extern "C"
