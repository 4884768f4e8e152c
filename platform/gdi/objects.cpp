// The handle table, stock objects, surfaces' pixel access, and the object
// calls that apply to every kind (SelectObject, DeleteObject, GetObject).
#include "gdi/gdi_state.h"
#include "gdi/test_hooks.h"
#include "gdi/text_draw.h"

#include <cstring>
#include <string>

namespace pxw {
namespace {

// A handle packs the table index (plus one, so no handle is null), the type
// and the entry's generation, so a handle of a deleted object whose slot was
// reused is not found.
constexpr uintptr_t kIndexBits = 20;
// The type sits in bits 20 to 23 and the generation starts at bit 24, so index 4 with generation 2
// gives (2 << 24) | (type << 20) | 5.
constexpr uintptr_t kTypeBits = 4;

// Entries are blanked when their object is removed but never erased, so an index stays valid for
// the life of the table. freeSlots holds zero-based indices of blanked entries, and live counts
// objects that are not stock.
struct Table {
    std::vector<Entry> entries;
    std::vector<uint32_t> freeSlots;
    size_t live = 0;
};

Table &TheTable() {
    static Table *table = new Table;  // never destroyed: callers may free objects at exit
    return *table;
}

// The generation and type are widened to uintptr_t before they are shifted, because the generation
// would lose its high bits in a 32-bit shift by 24.
HGDIOBJ MakeHandle(size_t index, ObjType type, uint32_t generation) {
    const uintptr_t v = (static_cast<uintptr_t>(generation) << (kIndexBits + kTypeBits)) |
                        (static_cast<uintptr_t>(type) << kIndexBits) | (index + 1);
    return reinterpret_cast<HGDIOBJ>(v);
}

// The name of the call armed to fail, set by FailNextCall and consumed by HookFails. Empty means
// that no call is armed.
std::string &HookName() {
    static std::string *name = new std::string;
    return *name;
}

}  // namespace

// One lock guards the table, the screen and the static caches. It is recursive, so a function that
// holds it may call another that takes it again on the same thread.
std::recursive_mutex &GdiMutex() {
    static std::recursive_mutex *m = new std::recursive_mutex;
    return *m;
}

// Takes ownership of the entry and returns its handle, or null when the table is full, in which
// case the entry and its object are destroyed on return. The slot freed last is reused first. The
// internal functions here take no lock themselves, so the caller must hold GdiMutex.
HGDIOBJ AddObject(Entry entry) {
    Table &t = TheTable();
    size_t index;
    if (!t.freeSlots.empty()) {
        index = t.freeSlots.back();
        t.freeSlots.pop_back();
    } else {
        // Handles store the index plus one in 20 bits, so the table stops at 1,048,575 slots; one
        // more would spill into the type bits.
        if (t.entries.size() >= (size_t{1} << kIndexBits) - 1) return nullptr;
        t.entries.emplace_back();
        index = t.entries.size() - 1;
    }
    // One more than the slot's previous occupant had. This has to be read before the slot is
    // overwritten below, since it is what tells old handles from the new one.
    const uint32_t generation = t.entries[index].generation + 1;
    entry.generation = generation;
    if (!entry.stock) ++t.live;
    const ObjType type = entry.type;
    t.entries[index] = std::move(entry);
    return MakeHandle(index, type, generation);
}

// Returns the entry behind a handle of any type, or null for a null, out-of-range, stale or
// mistyped handle. The pointer leads into the table's vector, so an AddObject that grows the
// vector makes it dangle; do not keep it across an AddObject.
Entry *LookupAny(HGDIOBJ handle) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(handle);
    const size_t index = (v & ((uintptr_t{1} << kIndexBits) - 1));
    // The index field is stored plus one, so zero here means a null handle, and the subtractions
    // below cannot wrap.
    if (index == 0) return nullptr;
    Table &t = TheTable();
    if (index - 1 >= t.entries.size()) return nullptr;
    Entry &e = t.entries[index - 1];
    const auto type = static_cast<ObjType>((v >> kIndexBits) & ((1u << kTypeBits) - 1));
    if (e.type == ObjType::None || e.type != type) return nullptr;
    // A slot reused after generation 3 now holds 4, so a handle that still carries 3 ends here
    // even when both objects have the same type.
    if (static_cast<uintptr_t>(e.generation) != (v >> (kIndexBits + kTypeBits))) return nullptr;
    return &e;
}

Entry *Lookup(HGDIOBJ handle, ObjType type) {
    Entry *e = LookupAny(handle);
    return e && e->type == type ? e : nullptr;
}

// Destroys the object and blanks its slot for reuse; an unknown or already removed handle is
// ignored. It does not test for stock objects or for bitmaps still selected, which PxwDeleteObject
// does before it calls this.
void RemoveObject(HGDIOBJ handle) {
    Entry *e = LookupAny(handle);
    if (!e) return;
    Table &t = TheTable();
    // Saved across the reset and put back afterwards. If it were lost, the next object in the slot
    // could get the very handle value that was just retired.
    const uint32_t generation = e->generation;
    const bool stock = e->stock;
    *e = Entry{};
    e->generation = generation;
    if (!stock) --t.live;
    t.freeSlots.push_back(static_cast<uint32_t>(e - t.entries.data()));
}

size_t LiveObjectCount() { return TheTable().live; }

// The four typed getters return the object itself, not its table entry. The object is allocated
// apart from the table, so this pointer survives growth of the table and is valid until the object
// is removed.
BitmapObj *GetBitmap(HGDIOBJ h) {
    Entry *e = Lookup(h, ObjType::Bitmap);
    return e ? e->bitmap.get() : nullptr;
}
DcObj *GetDc(HDC h) {
    Entry *e = Lookup(h, ObjType::Dc);
    return e ? e->dc.get() : nullptr;
}
PaletteObj *GetPalette(HGDIOBJ h) {
    Entry *e = Lookup(h, ObjType::Palette);
    return e ? e->palette.get() : nullptr;
}
BrushObj *GetBrush(HGDIOBJ h) {
    Entry *e = Lookup(h, ObjType::Brush);
    return e ? e->brush.get() : nullptr;
}

// Written as 0xRRGGBB. The order matters: the first ten fill system palette slots 0 to 9 and the
// last ten slots 246 to 255, while the default palette takes all twenty in a row.
const std::array<Colour, 20> &StaticColours() {
    static const std::array<Colour, 20> colours = {
        0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0xC0DCC0, 0xA6CAF0,
        0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    return colours;
}

namespace {

// Handles of the stock objects, which are ordinary table entries with the stock flag set. The
// brushes are indexed directly by the Windows constants WHITE_BRUSH (0) to NULL_BRUSH (5).
struct Stock {
    HGDIOBJ brushes[6] = {};
    HGDIOBJ defaultPalette = nullptr;
    HBITMAP bitmap = nullptr;  // the 1 x 1 monochrome bitmap of a new memory DC
    HDC screenDc = nullptr;
};

// Builds the stock objects once, on first use. The brushes and the palette have to be added before
// the screen DC, because the DC stores their handles as its initial selection.
Stock &MakeStock() {
    static Stock *stock = [] {
        auto *s = new Stock;
        const COLORREF greys[5] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
        for (int i = 0; i < 6; ++i) {
            Entry e;
            e.type = ObjType::Brush;
            e.stock = true;
            e.brush = std::make_unique<BrushObj>();
            if (i < 5) e.brush->colour = greys[i];
            // The sixth brush is the null brush; it keeps its default colour, as greys has only
            // five values.
            e.brush->null = i == 5;
            s->brushes[i] = AddObject(std::move(e));
        }
        Entry p;
        p.type = ObjType::Palette;
        p.stock = true;
        p.palette = std::make_unique<PaletteObj>();
        for (Colour c : StaticColours())
            p.palette->entries.push_back({static_cast<BYTE>(c >> 16), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c), 0});
        s->defaultPalette = AddObject(std::move(p));
        Entry b;
        b.type = ObjType::Bitmap;
        b.stock = true;
        b.bitmap = std::make_unique<BitmapObj>();
        // One pixel of one bit still takes a full four-byte row, because AllocateSurface pads rows
        // to 32 bits.
        b.bitmap->surface.width = b.bitmap->surface.height = 1;
        b.bitmap->surface.bits = 1;
        b.bitmap->surface.mono = true;
        b.bitmap->surface.topDown = true;
        AllocateSurface(b.bitmap->surface);
        s->bitmap = AddObject(std::move(b));
        Entry d;
        d.type = ObjType::Dc;
        d.stock = true;
        d.dc = std::make_unique<DcObj>();
        d.dc->palette = s->defaultPalette;
        d.dc->brush = s->brushes[WHITE_BRUSH];
        d.dc->font = StockFont();
        s->screenDc = AddObject(std::move(d));
        return s;
    }();
    return *stock;
}

}  // namespace

// Gives null for an identifier the layer has no object for, the stock pens among them. The three
// font identifiers share one font.
HGDIOBJ StockObject(int which) {
    Stock &s = MakeStock();
    if (which >= WHITE_BRUSH && which <= NULL_BRUSH) return s.brushes[which];
    if (which == DEFAULT_PALETTE) return s.defaultPalette;
    if (which == SYSTEM_FONT || which == DEFAULT_GUI_FONT || which == ANSI_VAR_FONT) return StockFont();
    return nullptr;
}
HBITMAP StockBitmap() { return MakeStock().bitmap; }
HDC ScreenDc() { return MakeStock().screenDc; }

// The screen is a memory surface created on first use: 1024 x 768 at 32 bits, so 4096 bytes a row
// and 3,145,728 in all. Its pixel depth is separate from Screen::bits, the value the palette calls
// compare with 8.
Screen &TheScreen() {
    static Screen *screen = [] {
        auto *s = new Screen;
        s->surface.width = 1024;
        s->surface.height = 768;
        s->surface.bits = 32;
        s->surface.topDown = true;
        AllocateSurface(s->surface);
        // Only the twenty static colours are placed here; RealizePalette hands out slots between
        // them.
        for (int i = 0; i < 10; ++i) {
            s->systemPalette[i] = StaticColours()[i];
            s->systemPalette[246 + i] = StaticColours()[10 + i];
        }
        return s;
    }();
    return *screen;
}

// The surface that drawing on a DC lands on: the shared screen for a DC that is not a memory DC,
// otherwise its selected bitmap. Null also covers a memory DC whose bitmap handle no longer
// resolves, so callers must test the result.
Surface *TargetOf(DcObj *dc) {
    if (!dc || dc->recorder) return nullptr;  // a recording DC has no pixels
    if (!dc->memory) return &TheScreen().surface;
    BitmapObj *b = GetBitmap(dc->bitmap);
    return b ? &b->surface : nullptr;
}

int RasterCaps(const DcObj *dc) {
    if (!dc) return 0;
    // Any value from zero up replaces the computed capabilities, so an override of 0 means a
    // device without raster capabilities; a negative value means no override.
    if (dc->capsOverride >= 0) return dc->capsOverride;
    return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_STRETCHDIB | (TheScreen().bits == 8 ? RC_PALETTE : 0);
}

// Bytes in a row padded to 32 bits. Five pixels at 24 bits are 120 bits; (120 + 31) >> 5 is 4
// words, so 16 bytes for 15 bytes of pixels.
uint64_t DibStride(int64_t width, uint32_t bits) {
    if (width < 0) return 0;
    return ((static_cast<uint64_t>(width) * bits + 31) >> 5) << 2;
}

// Gives the surface zeroed pixels of its own, from the width, height and bits already set in it.
// On failure it returns false and leaves stride and data as they were, so a new surface must not
// be drawn on unless this succeeded.
bool AllocateSurface(Surface &s) {
    if (s.width <= 0 || s.height <= 0) return false;
    const uint64_t stride = DibStride(s.width, s.bits);
    // Multiplied in 64 bits so that huge dimensions reach the ceiling test below instead of
    // wrapping to a small size.
    const uint64_t bytes = stride * static_cast<uint64_t>(s.height);
    // The same ceiling as the global heap's largest block.
    if (stride == 0 || bytes > 0x7FFDEFFEu) return false;
    try {
        s.owned.assign(static_cast<size_t>(bytes), 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    s.stride = static_cast<uint32_t>(stride);
    // data points into owned, so anything that later resizes or replaces owned has to set data
    // again.
    s.data = s.owned.data();
    return true;
}

// Finds the entry with the smallest squared RGB distance; on a tie the lowest index wins, and an
// empty table yields 0. Answers are remembered by colour, so they hold only as long as the entries
// do not change.
uint32_t ColourTable::Nearest(Colour c) const {
    auto found = nearest.find(c);
    if (found != nearest.end()) return found->second;
    uint32_t best = 0;
    int64_t bestDistance = INT64_MAX;
    for (size_t i = 0; i < entries.size(); ++i) {
        const int dr = static_cast<int>((entries[i] >> 16) & 0xFF) - static_cast<int>((c >> 16) & 0xFF);
        const int dg = static_cast<int>((entries[i] >> 8) & 0xFF) - static_cast<int>((c >> 8) & 0xFF);
        const int db = static_cast<int>(entries[i] & 0xFF) - static_cast<int>(c & 0xFF);
        const int64_t d = static_cast<int64_t>(dr) * dr + static_cast<int64_t>(dg) * dg + static_cast<int64_t>(db) * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<uint32_t>(i);
            if (d == 0) break;
        }
    }
    // The cache stops growing at 65536 colours; later ones are searched for on each call.
    if (nearest.size() < 65536) nearest.emplace(c, best);
    return best;
}

// Returns the stored pixel value, a palette index or packed channels, not a colour; ToColour turns
// it into one. Coordinates are not checked here, so the caller must clip them first.
uint32_t Surface::Get(int32_t x, int32_t y) const {
    const uint8_t *r = Row(y);
    switch (bits) {
    // The leftmost pixel is the highest bit: x = 10 lies in byte 1, shifted down by 7 - 2 = 5.
    case 1: return (r[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? r[x >> 1] & 0x0F : r[x >> 1] >> 4;
    case 8: return r[x];
    case 16: return r[2 * x] | (static_cast<uint32_t>(r[2 * x + 1]) << 8);
    case 24: {
        const uint8_t *p = r + 3 * static_cast<size_t>(x);
        return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
    }
    default: {
        const uint8_t *p = r + 4 * static_cast<size_t>(x);
        return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
               (static_cast<uint32_t>(p[3]) << 24);
    }
    }
}

// The counterpart of Get, with the same layouts and the same need for clipped coordinates. At 1
// and 4 bits it rewrites a shared byte, so the neighbouring pixels are masked and kept.
void Surface::Put(int32_t x, int32_t y, uint32_t v) const {
    uint8_t *r = Row(y);
    switch (bits) {
    case 1: {
        const uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
        r[x >> 3] = static_cast<uint8_t>((v & 1) ? (r[x >> 3] | bit) : (r[x >> 3] & ~bit));
        return;
    }
    case 4:
        r[x >> 1] = static_cast<uint8_t>((x & 1) ? ((r[x >> 1] & 0xF0) | (v & 0x0F)) : ((r[x >> 1] & 0x0F) | ((v & 0x0F) << 4)));
        return;
    case 8: r[x] = static_cast<uint8_t>(v); return;
    case 16:
        r[2 * x] = static_cast<uint8_t>(v);
        r[2 * x + 1] = static_cast<uint8_t>(v >> 8);
        return;
    case 24: {
        uint8_t *p = r + 3 * static_cast<size_t>(x);
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        return;
    }
    default: {
        uint8_t *p = r + 4 * static_cast<size_t>(x);
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = static_cast<uint8_t>(v >> 24);
        return;
    }
    }
}

namespace {

// A mask's channel, scaled to 8 bits by replicating its top bits.
uint32_t MaskChannel(uint32_t v, uint32_t mask) {
    // An absent channel reads as 0, and the loop below needs at least one set bit to stop at.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    int width = 0;
    while (shift + width < 32 && ((mask >> (shift + width)) & 1)) ++width;
    uint32_t value = (v & mask) >> shift;
    if (width >= 8) return value >> (width - 8);
    uint32_t out = 0;
    // For a 5-bit value 10101, two rounds give 1010110101; total is 10, so the shift by 2 leaves
    // 10101101, or 0xAD. Full intensity thus becomes 255 and not 248.
    for (int filled = 0; filled < 8; filled += width) out = (out << width) | value;
    const int total = ((8 + width - 1) / width) * width;
    return out >> (total - 8);
}

// The reverse of MaskChannel: it keeps the channel's top bits and moves them under the mask. With
// mask 0x7E0 (six bits from bit 5), 0xAD becomes 0x2B and then 0x560.
uint32_t ToMask(uint32_t c8, uint32_t mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    int width = 0;
    while (shift + width < 32 && ((mask >> (shift + width)) & 1)) ++width;
    const uint32_t v = width >= 8 ? c8 << (width - 8) : c8 >> (8 - width);
    return (v << shift) & mask;
}

}  // namespace

// Turns a value from Get into 0xRRGGBB. The mono test comes first because a monochrome bitmap is
// also 1 bit deep but uses no colour table.
Colour Surface::ToColour(uint32_t v) const {
    if (mono) return (v & 1) ? 0xFFFFFF : 0;
    if (bits <= 8) {
        // A section uses its own table even when that is empty, and an index past the end reads as
        // black.
        if (section || !table.entries.empty()) return v < table.entries.size() ? table.entries[v] : 0;
        return TheScreen().systemPalette[v & 0xFF];
    }
    if (bits == 16) {
        if (bitfields)
            return (MaskChannel(v, masks[0]) << 16) | (MaskChannel(v, masks[1]) << 8) | MaskChannel(v, masks[2]);
        // Without masks, 16 bits are read as 5-5-5 with red on top. Repeating the top three bits
        // below maps 31 to 255 and 16 to 132.
        const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        return (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
    }
    if (bits == 32 && bitfields)
        return (MaskChannel(v, masks[0]) << 16) | (MaskChannel(v, masks[1]) << 8) | MaskChannel(v, masks[2]);
    return v & 0xFFFFFF;
}

uint32_t Surface::FromColour(Colour c) const {
    // White when the channels add up to 384 or more, an average of 128: 0x808080 gives 1, and
    // 0x7F7F7F, with a sum of 381, gives 0.
    if (mono) return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) >= 384 ? 1 : 0;
    if (bits <= 8) {
        if (section || !table.entries.empty()) return table.Nearest(c);
        // Device bitmaps hold system palette indices.
        static ColourTable *system = nullptr;
        // A copy of the system palette the cached table was built from. Comparing it on each call
        // rebuilds the table after RealizePalette has changed a slot. These statics are shared by
        // all surfaces and rely on the caller holding the GDI lock.
        static std::array<Colour, 256> seen{};
        Screen &s = TheScreen();
        if (!system || seen != s.systemPalette) {
            if (!system) system = new ColourTable;
            seen = s.systemPalette;
            system->Set(std::vector<Colour>(seen.begin(), seen.end()));
        }
        const uint32_t i = system->Nearest(c);
        return bits == 8 ? i : (bits == 4 ? i & 0x0F : i & 1);
    }
    const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    if (bits == 16) {
        if (bitfields) return ToMask(r, masks[0]) | ToMask(g, masks[1]) | ToMask(b, masks[2]);
        return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    }
    if (bits == 32 && bitfields) return ToMask(r, masks[0]) | ToMask(g, masks[1]) | ToMask(b, masks[2]);
    return c & 0xFFFFFF;
}

// Tells a call whether it must fail this time. A match disarms the hook, so the failure happens
// once; a different name leaves it armed for later.
bool HookFails(const char *call) {
    std::string &name = HookName();
    if (name.empty() || name != call) return false;
    name.clear();
    return true;
}

// Arms the named call to fail once, replacing a name still armed; null disarms.
void FailNextCall(const char *call) {
    GdiLock lock(GdiMutex());
    HookName() = call ? call : "";
}

bool SetDcCapsForTest(HDC dc, int rasterCaps) {
    GdiLock lock(GdiMutex());
    DcObj *d = GetDc(dc);
    if (!d) return false;
    d->capsOverride = rasterCaps;
    return true;
}

size_t LiveGdiObjects() {
    GdiLock lock(GdiMutex());
    return LiveObjectCount();
}

}  // namespace pxw

using namespace pxw;

extern "C" {

HGDIOBJ PxwGetStockObject(int which) {
    GdiLock lock(GdiMutex());
    return StockObject(which);
}

BOOL PxwDeleteObject(HGDIOBJ object) {
    GdiLock lock(GdiMutex());
    Entry *e = LookupAny(object);
    // DCs and metafiles have calls of their own that delete them.
    if (!e || e->type == ObjType::Dc || e->type == ObjType::EnhMetafile || e->type == ObjType::Metafile) return FALSE;
    // Deleting a stock object reports success but leaves it in place, as Windows does.
    if (e->stock) return TRUE;
    // An object selected into a DC stays until it is deselected.
    if (e->type == ObjType::Bitmap && e->bitmap->selectedIn) return FALSE;
    RemoveObject(object);
    return TRUE;
}

// Returns the handle that was selected before, or null on failure. The hook is asked last, so a
// call with a bad DC or object does not use up an armed failure.
HGDIOBJ PxwSelectObject(HDC dc, HGDIOBJ object) {
    GdiLock lock(GdiMutex());
    DcObj *d = GetDc(dc);
    Entry *e = LookupAny(object);
    if (!d || !e || HookFails("SelectObject")) return nullptr;
    switch (e->type) {
    case ObjType::Bitmap: {
        // Only memory DCs take bitmaps, and a bitmap lives in one DC at a time.
        if (!d->memory) return nullptr;
        BitmapObj *b = e->bitmap.get();
        // Reselecting the current bitmap changes nothing. This must come before the selectedIn
        // test, which would refuse the bitmap as already taken, by this same DC.
        if (object == d->bitmap) return object;
        if (b->selectedIn && !e->stock) return nullptr;
        // A monochrome memory DC takes monochrome bitmaps, or any bitmap made
        // for the device; the layer does not tell device formats apart.
        HBITMAP previous = d->bitmap;
        if (BitmapObj *old = GetBitmap(previous)) old->selectedIn = nullptr;
        // Stock bitmaps are never marked, so several memory DCs can hold the same one at once.
        if (!e->stock) b->selectedIn = dc;
        d->bitmap = object;
        return previous;
    }
    case ObjType::Brush: {
        HGDIOBJ previous = d->brush;
        d->brush = object;
        return previous;
    }
    case ObjType::Font: {
        HGDIOBJ previous = d->font;
        d->font = object;
        return previous;
    }
    case ObjType::Palette:
        return nullptr;  // palettes go through SelectPalette
    default: return nullptr;
    }
}

// A null buffer asks for the size needed; otherwise the result is the number of bytes written, or
// 0 when the buffer is too small.
int PxwGetObjectA(HGDIOBJ object, int bytes, LPVOID buffer) {
    GdiLock lock(GdiMutex());
    Entry *e = LookupAny(object);
    if (!e || HookFails("GetObject")) return 0;
    if (e->type == ObjType::Palette) {
        if (!buffer) return static_cast<int>(sizeof(WORD));
        if (bytes < static_cast<int>(sizeof(WORD))) return 0;
        const WORD count = static_cast<WORD>(e->palette->entries.size());
        std::memcpy(buffer, &count, sizeof count);
        return static_cast<int>(sizeof(WORD));
    }
    if (e->type == ObjType::Font) return CopyLogFont(*e->font, bytes, buffer);
    if (e->type != ObjType::Bitmap) return 0;
    const BitmapObj &b = *e->bitmap;
    const Surface &s = b.surface;
    BITMAP bm{};
    bm.bmType = 0;
    bm.bmWidth = s.width;
    bm.bmHeight = s.height;
    // Device bitmaps' rows are counted in 16-bit words, sections' in 32-bit ones.
    bm.bmWidthBytes = s.section ? static_cast<LONG>(s.stride)
                                : static_cast<LONG>(((static_cast<uint64_t>(s.width) * s.bits + 15) >> 4) << 1);
    bm.bmPlanes = 1;
    bm.bmBitsPixel = static_cast<WORD>(s.bits);
    // Only a section exposes its pixels to the caller.
    bm.bmBits = s.section ? s.data : nullptr;
    // A section fills a DIBSECTION when the buffer has room for it; a smaller buffer falls through
    // and gets just the BITMAP.
    if (s.section && (!buffer || bytes >= static_cast<int>(sizeof(DIBSECTION)))) {
        if (!buffer) return static_cast<int>(sizeof(DIBSECTION));
        DIBSECTION ds{};
        ds.dsBm = bm;
        ds.dsBmih = b.sectionHeader;
        for (int i = 0; i < 3; ++i) ds.dsBitfields[i] = s.masks[i];
        std::memcpy(buffer, &ds, sizeof ds);
        return static_cast<int>(sizeof(DIBSECTION));
    }
    if (!buffer) return static_cast<int>(sizeof(BITMAP));
    if (bytes < static_cast<int>(sizeof(BITMAP))) return 0;
    std::memcpy(buffer, &bm, sizeof bm);
    return static_cast<int>(sizeof(BITMAP));
}

DWORD PxwGetObjectType(HGDIOBJ object) {
    GdiLock lock(GdiMutex());
    Entry *e = LookupAny(object);
    if (!e) return 0;
    switch (e->type) {
    case ObjType::Bitmap: return OBJ_BITMAP;
    case ObjType::Palette: return OBJ_PAL;
    case ObjType::Brush: return OBJ_BRUSH;
    case ObjType::Font: return OBJ_FONT;
    // The recorder is tested first, so a recording DC is reported as a metafile DC whatever its
    // memory flag says.
    case ObjType::Dc: return e->dc->recorder ? OBJ_ENHMETADC : e->dc->memory ? OBJ_MEMDC : OBJ_DC;
    case ObjType::EnhMetafile: return OBJ_ENHMETAFILE;
    case ObjType::Metafile: return OBJ_METAFILE;
    default: return 0;
    }
}

BOOL PxwGdiFlush(void) { return TRUE; }

}  // extern "C"
