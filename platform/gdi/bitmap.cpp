// Bitmaps: device bitmaps, DIB sections, and the DIB transfers into and out
// of them (CreateDIBitmap, GetDIBits, SetDIBits).
#include "gdi/gdi_state.h"

#include <algorithm>
#include <cstring>

namespace pxw {
namespace {

// Builds a little-endian value byte by byte, so the pointer needs no alignment: the bytes 40, 0,
// 0, 0 give 40. The casts keep the shift by 24 from running into the sign bit of an int.
uint32_t ReadU32(const uint8_t *p) {
    return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t ReadU16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The most bytes ParseDibInfo lets stride times rows reach. It is 64 bits wide so that the product
// is compared before anything is cut to 32 bits.
constexpr uint64_t kMaxSurfaceBytes = 0x7FFDEFFE;

// Depth 0 is unknown here as well; PxwGetDIBits answers its request to describe a bitmap before it
// parses the header.
bool DepthKnown(uint32_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The format a DC's compatible bitmaps take: the screen's, or the format of
// the bitmap selected into a memory DC.
void CompatibleFormat(DcObj *d, Surface &s) {
    // A DC that is not a memory DC, or has no target, gives the screen's depth. Callers run this
    // before AllocateSurface, because the format has to be settled before the memory is.
    const Surface *t = d->memory ? TargetOf(d) : nullptr;
    if (t) {
        s.bits = t->bits;
        s.mono = t->mono;
        s.bitfields = t->bitfields;
        for (int j = 0; j < 3; ++j) s.masks[j] = t->masks[j];
        // A bitmap compatible with a DIB section of 1 to 8 bits keeps the
        // section's colours.
        if (t->section && t->bits <= 8) s.table.Set(t->table.entries);
        return;
    }
    s.bits = static_cast<uint32_t>(TheScreen().bits);
    s.mono = false;
}

HBITMAP AddBitmap(std::unique_ptr<BitmapObj> b) {
    Entry e;
    e.type = ObjType::Bitmap;
    // The object table becomes the owner. The BitmapObj keeps its heap address through the move,
    // so references to its surface taken earlier stay good for as long as the object exists.
    e.bitmap = std::move(b);
    return AddObject(std::move(e));
}

// The colour table GetDIBits gives a DIB of `bits` per pixel made from `src`
// through the DC's palette.
std::vector<Colour> OutputTable(const Surface &src, uint32_t bits, DcObj *d) {
    // PxwGetDIBits asks for depths of 1, 4 or 8, which makes 2, 16 or 256 entries. Entries that no
    // source below fills stay black.
    const size_t n = size_t{1} << bits;
    std::vector<Colour> t(n, 0);
    // A section read at its own depth keeps its own colours, which lets PxwGetDIBits pass its
    // pixel indices through unchanged.
    if (src.section && src.bits == bits) {
        for (size_t i = 0; i < n && i < src.table.entries.size(); ++i) t[i] = src.table.entries[i];
        return t;
    }
    if (bits == 1) {
        t[1] = 0xFFFFFF;
        return t;
    }
    if (bits == 4) {
        // The 16 colours of the default palette that a 4-bit device has.
        static const int pick[16] = {0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15, 16, 17, 18, 19};
        for (size_t i = 0; i < 16; ++i) t[i] = StaticColours()[static_cast<size_t>(pick[i])];
        // Entries 7 and 8 are fixed as light and dark grey, whatever the picks above gave.
        t[7] = 0xC0C0C0;
        t[8] = 0x808080;
        return t;
    }
    // The 8-bit case. A DC whose palette handle finds no palette uses the stock one. Colours are
    // packed as 0xRRGGBB, so pure red becomes 0xFF0000.
    PaletteObj *p = GetPalette(d->palette);
    if (!p) p = GetPalette(StockObject(DEFAULT_PALETTE));
    for (size_t i = 0; i < n && i < p->entries.size(); ++i) {
        const PALETTEENTRY &e = p->entries[i];
        t[i] = (static_cast<Colour>(e.peRed) << 16) | (static_cast<Colour>(e.peGreen) << 8) | e.peBlue;
    }
    return t;
}

// Decodes RLE8 or RLE4 data into one index a byte, bottom-up rows of
// `width` bytes; unwritten pixels stay 0. Reads at most `size` bytes.
void DecodeRle(const uint8_t *data, size_t size, bool four, int32_t width, int32_t height, uint8_t *out) {
    // 64-bit positions let runs and jumps move far past the image without wrapping.
    int64_t x = 0, y = 0;  // y counts rows from the bottom
    size_t i = 0;
    auto put = [&](uint8_t v) {
        // A pixel outside the image is dropped while x still advances, so an overlong run does not
        // spill into the next row.
        if (x < width && y < height) out[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = v;
        ++x;
    };
    // Each step needs a pair of bytes. Data that ends early stops the decoding, and the pixels not
    // reached keep their 0.
    while (i + 1 < size && y < height) {
        const uint8_t count = data[i], value = data[i + 1];
        i += 2;
        if (count) {
            // A run in RLE4 alternates between the two halves of the value, high half first: count
            // 5 with value 0x12 gives 1, 2, 1, 2, 1.
            for (int k = 0; k < count; ++k) put(four ? static_cast<uint8_t>((k & 1) ? value & 0x0F : value >> 4) : value);
            continue;
        }
        if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            return;
        } else if (value == 2) {
            // A jump is followed by two more bytes, the distance to the right and the distance up.
            // The pixels passed over are left at 0.
            if (i + 1 >= size) return;
            x += data[i];
            y += data[i + 1];
            i += 2;
        } else {
            // A literal run is padded to an even number of bytes. Five RLE4 pixels take 3 bytes
            // and use up 4; five RLE8 pixels take 5 and use up 6. i is at most size here, so size
            // - i cannot wrap below.
            const size_t bytes = four ? (value + 1u) / 2 : value;
            if (bytes > size - i) return;
            for (int k = 0; k < value; ++k)
                put(four ? static_cast<uint8_t>((k & 1) ? data[i + k / 2] & 0x0F : data[i + k / 2] >> 4) : data[i + k]);
            i += bytes + (bytes & 1);
        }
    }
}

}  // namespace

// Reads and checks a DIB header. With `readTable` false nothing beyond the header is read, for
// callers whose pointer covers a header alone; a depth up to 8 bits then still gets a full table,
// all black. On false, `out` may be partly filled.
bool ParseDibInfo(const BITMAPINFO *info, DibLayout &out, bool readTable) {
    if (!info) return false;
    const auto *p = reinterpret_cast<const uint8_t *>(info);
    out = DibLayout{};
    out.headerSize = ReadU32(p);
    size_t entryBytes = 4;
    // The 12-byte header has unsigned 16-bit sizes, so it cannot describe a top-down image, and
    // its colour entries take 3 bytes instead of 4.
    if (out.headerSize == 12) {
        out.width = ReadU16(p + 4);
        out.height = ReadU16(p + 6);
        out.bits = ReadU16(p + 10);
        entryBytes = 3;
    } else if (out.headerSize >= 40) {
        out.width = static_cast<int32_t>(ReadU32(p + 4));
        out.height = static_cast<int32_t>(ReadU32(p + 8));
        out.bits = ReadU16(p + 14);
        out.compression = ReadU32(p + 16);
        out.sizeImage = ReadU32(p + 20);
        out.colours = ReadU32(p + 32);
    } else {
        return false;
    }
    // INT32_MIN has no positive counterpart. Refusing it here is what lets later code negate the
    // height freely.
    if (out.width <= 0 || out.height == 0 || out.height == INT32_MIN || !DepthKnown(out.bits)) return false;
    const uint64_t rows = static_cast<uint64_t>(out.height < 0 ? -static_cast<int64_t>(out.height) : out.height);
    if (DibStride(out.width, out.bits) * rows > kMaxSurfaceBytes) return false;
    switch (out.compression) {
    case BI_RGB: break;
    // Run-length data is stored from the bottom row up, so a negative height is refused for both
    // RLE forms.
    case BI_RLE8:
        if (out.bits != 8 || out.height < 0) return false;
        break;
    case BI_RLE4:
        if (out.bits != 4 || out.height < 0) return false;
        break;
    case BI_BITFIELDS:
        if (out.bits != 16 && out.bits != 32) return false;
        break;
    default: return false;
    }
    const uint8_t *tableStart = p + out.headerSize;
    if (out.compression == BI_BITFIELDS && readTable) {
        // Headers of 52 bytes and more hold the masks; a 40-byte header is
        // followed by them.
        const uint8_t *m = out.headerSize >= 52 ? p + 40 : p + out.headerSize;
        for (int j = 0; j < 3; ++j) out.masks[j] = ReadU32(m + 4 * j);
        out.bitfields = true;
        if (out.headerSize < 52) tableStart += 12;
    }
    if (out.bits <= 8) {
        const uint32_t most = 1u << out.bits;
        // A count of 0 or one above the maximum means a full table. The table has room for each
        // possible index even when fewer are given: a 4-bit DIB with 10 colours reads 10 and
        // leaves entries 10 to 15 black.
        const uint32_t n = (out.colours == 0 || out.colours > most) ? most : out.colours;
        out.colours = n;
        out.table.resize(most, 0);
        for (uint32_t i = 0; readTable && i < n; ++i) {
            const uint8_t *q = tableStart + i * entryBytes;
            // The entry is stored blue, green, red and is packed as 0xRRGGBB.
            out.table[i] = (static_cast<Colour>(q[2]) << 16) | (static_cast<Colour>(q[1]) << 8) | q[0];
        }
    } else {
        out.colours = 0;
    }
    return true;
}

// Puts a Surface over a DIB's pixels for reading. Uncompressed data is not copied: the view points
// into `bits`, so that memory must outlive it and must not be written through it, const having
// been cast away. RLE data is decoded into `store`, which must then outlive the view.
bool SurfaceOverDib(const DibLayout &layout, const void *bits, Surface &view, std::vector<uint8_t> &store,
                    size_t bitsAvailable) {
    if (!bits) return false;
    view = Surface{};
    view.width = layout.width;
    view.height = layout.height < 0 ? -layout.height : layout.height;
    view.topDown = layout.height < 0;
    view.section = true;
    view.bitfields = layout.bitfields;
    for (int j = 0; j < 3; ++j) view.masks[j] = layout.masks[j];
    if (layout.bits <= 8) view.table.Set(layout.table);
    if (layout.compression == BI_RLE8 || layout.compression == BI_RLE4) {
        // The data's end is known only from biSizeImage (or the caller's
        // bound): without either, the layer does not guess.
        size_t size = layout.sizeImage ? layout.sizeImage : bitsAvailable;
        if (size == SIZE_MAX) return false;
        if (size > bitsAvailable) size = bitsAvailable;
        // DecodeRle gives one byte a pixel for RLE4 too, so the view is 8 bits deep with rows of
        // exactly `width` bytes, while the colour table keeps the DIB's own size.
        view.bits = 8;
        view.stride = static_cast<uint32_t>(view.width);
        try {
            store.assign(static_cast<size_t>(view.stride) * static_cast<size_t>(view.height), 0);
        } catch (const std::bad_alloc &) {
            return false;
        }
        DecodeRle(static_cast<const uint8_t *>(bits), size, layout.compression == BI_RLE4, view.width, view.height,
                  store.data());
        view.data = store.data();
        return true;
    }
    view.bits = layout.bits;
    view.stride = static_cast<uint32_t>(DibStride(layout.width, layout.bits));
    view.data = const_cast<uint8_t *>(static_cast<const uint8_t *>(bits));
    return true;
}

}  // namespace pxw

using namespace pxw;

extern "C" {

HBITMAP PxwCreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void *bits) {
    GdiLock lock(GdiMutex());
    const uint64_t depth = static_cast<uint64_t>(planes) * bitsPerPixel;
    // The depth is tested twice because DepthKnown sees just the low 32 bits. With 0x40000001
    // planes of 4 bits the product is 0x100000004, whose low half looks like 4; the test against
    // 32 refuses it.
    if (width <= 0 || height <= 0 || !DepthKnown(static_cast<uint32_t>(depth)) || depth > 32) return nullptr;
    auto b = std::make_unique<BitmapObj>();
    Surface &s = b->surface;
    s.width = width;
    s.height = height;
    s.bits = static_cast<uint32_t>(depth);
    s.mono = depth == 1;
    s.topDown = true;
    if (!AllocateSurface(s)) return nullptr;
    if (bits) {
        // Device bitmap rows are padded to 16 bits.
        const size_t in = static_cast<size_t>(((static_cast<uint64_t>(width) * depth + 15) >> 4) << 1);
        // A 1-bit bitmap 10 pixels wide has (10 + 15) >> 4 = 1 word, or 2 bytes, a row in `bits`,
        // while the surface has its own stride. Rows are therefore copied one at a time, over the
        // smaller of the two sizes.
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(s.Row(y), static_cast<const uint8_t *>(bits) + static_cast<size_t>(y) * in,
                        std::min<size_t>(in, s.stride));
    }
    return AddBitmap(std::move(b));
}

HBITMAP PxwCreateCompatibleBitmap(HDC dc, int width, int height) {
    GdiLock lock(GdiMutex());
    DcObj *d = GetDc(dc);
    // Negative sizes are refused, while a size of 0 goes on to the special case below.
    if (!d || width < 0 || height < 0 || HookFails("CreateCompatibleBitmap")) return nullptr;
    auto b = std::make_unique<BitmapObj>();
    Surface &s = b->surface;
    if (width == 0 || height == 0) {
        // GDI gives a 1 x 1 monochrome bitmap for an empty size.
        s.width = s.height = 1;
        s.bits = 1;
        s.mono = true;
    } else {
        s.width = width;
        s.height = height;
        CompatibleFormat(d, s);
    }
    s.topDown = true;
    if (!AllocateSurface(s)) return nullptr;
    return AddBitmap(std::move(b));
}

HBITMAP PxwCreateDIBSection(HDC dc, const BITMAPINFO *info, UINT usage, void **bits, HANDLE section,
                            DWORD offset) {
    GdiLock lock(GdiMutex());
    (void)section;
    (void)offset;
    // Cleared before the checks, so the caller finds null there on each failing path.
    if (bits) *bits = nullptr;
    DcObj *d = GetDc(dc);
    DibLayout layout;
    // A section's pixels are addressed directly, which rules out RLE. The 12-byte header is
    // refused because a full 40-byte BITMAPINFOHEADER is copied from `info` further down.
    if (!ParseDibInfo(info, layout) || layout.compression == BI_RLE8 || layout.compression == BI_RLE4 ||
        layout.headerSize < 40 || HookFails("CreateDIBSection"))
        return nullptr;
    if (usage == DIB_PAL_COLORS && layout.bits <= 8) {
        // The table holds 16-bit indices into the DC's palette.
        PaletteObj *p = d ? GetPalette(d->palette) : nullptr;
        if (!p) return nullptr;
        const auto *idx = reinterpret_cast<const uint8_t *>(info) + layout.headerSize;
        for (uint32_t i = 0; i < layout.colours; ++i) {
            const uint16_t k = ReadU16(idx + 2 * i);
            // An index past the end of the palette becomes black instead of failing the call.
            const PALETTEENTRY e = k < p->entries.size() ? p->entries[k] : PALETTEENTRY{0, 0, 0, 0};
            layout.table[i] = (static_cast<Colour>(e.peRed) << 16) | (static_cast<Colour>(e.peGreen) << 8) | e.peBlue;
        }
    } else if (usage != DIB_RGB_COLORS) {
        // DIB_PAL_COLORS with more than 8 bits also ends here, as such a DIB has no colour table
        // to hold indices.
        return nullptr;
    }
    auto b = std::make_unique<BitmapObj>();
    Surface &s = b->surface;
    s.width = layout.width;
    s.height = layout.height < 0 ? -layout.height : layout.height;
    s.topDown = layout.height < 0;
    s.bits = layout.bits;
    s.section = true;
    s.bitfields = layout.bitfields;
    for (int j = 0; j < 3; ++j) s.masks[j] = layout.masks[j];
    if (layout.bits <= 8) s.table.Set(layout.table);
    if (!AllocateSurface(s)) return nullptr;
    std::memcpy(&b->sectionHeader, info, sizeof(BITMAPINFOHEADER));
    // Just the first 40 bytes of a longer header are kept, so the stored size has to say so.
    b->sectionHeader.biSize = 40;
    // Uncompressed DIBs may leave this at 0, so the real size is filled in: a stride of 32 bytes
    // and 10 rows give 320.
    if (b->sectionHeader.biSizeImage == 0) b->sectionHeader.biSizeImage = s.stride * static_cast<uint32_t>(s.height);
    // Taken before `b` is moved away, and handed out once there is a handle to go with it.
    void *data = s.data;
    HBITMAP h = AddBitmap(std::move(b));
    if (h && bits) *bits = data;
    return h;
}

// Copies scan lines into a bitmap of any depth by turning each pixel into a colour and then into
// the destination's format. The result counts the lines used, including those that fall outside
// the bitmap.
int PxwSetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void *bits, const BITMAPINFO *info,
                 UINT usage) {
    GdiLock lock(GdiMutex());
    (void)dc;
    BitmapObj *b = GetBitmap(bitmap);
    DibLayout layout;
    if (!b || !bits || usage != DIB_RGB_COLORS || !ParseDibInfo(info, layout)) return 0;
    Surface view;
    std::vector<uint8_t> store;
    const bool rle = layout.compression == BI_RLE8 || layout.compression == BI_RLE4;
    // SIZE_MAX means that the length of `bits` is unknown, so RLE data without biSizeImage gives
    // 0.
    if (!SurfaceOverDib(layout, bits, view, store, SIZE_MAX)) return 0;
    const Surface &dst = b->surface;
    const int64_t rows = view.height;
    // Scan lines count from the DIB's first stored row; `bits` holds `lines`
    // of them from `start` on (an RLE image is always whole).
    const int64_t first = rle ? 0 : start;
    // Clips the request to the DIB: with 10 rows, start 4 and 20 lines, 6 are left. The inner min
    // keeps a start beyond the image from giving a negative count.
    const int64_t count = rle ? rows : std::min<int64_t>(lines, rows - std::min<int64_t>(first, rows));
    if (count <= 0) return 0;
    const uint8_t *base = static_cast<const uint8_t *>(bits);
    int copied = 0;
    for (int64_t k = first; k < first + count; ++k) {
        // The image row (from the top) of scan line k, and the destination
        // row the bottoms of the two images are aligned on.
        const int64_t imageRow = view.topDown ? k : rows - 1 - k;
        // With a DIB of 10 rows and a bitmap of 6, image row 9 lands on row 5, and image rows 0 to
        // 3 come out negative and are skipped.
        const int64_t dy = imageRow - (rows - dst.height);
        const uint8_t *row = rle ? view.Row(static_cast<int32_t>(imageRow))
                                 : base + static_cast<size_t>(k - first) * view.stride;
        ++copied;
        if (dy < 0 || dy >= dst.height) continue;
        // Views the line as an image one row high. `bits` begins with line `start`, not with the
        // DIB's first line, so the whole view's own row addressing would be off for a start above
        // 0.
        Surface one = view;
        one.height = 1;
        one.topDown = true;
        one.data = const_cast<uint8_t *>(row);
        const int32_t w = std::min(view.width, dst.width);
        for (int32_t x = 0; x < w; ++x)
            dst.Put(x, static_cast<int32_t>(dy), dst.FromColour(one.ToColour(one.Get(x, 0))));
    }
    return copied;
}

HBITMAP PxwCreateDIBitmap(HDC dc, const BITMAPINFOHEADER *header, DWORD init, const void *bits,
                          const BITMAPINFO *info, UINT usage) {
    GdiLock lock(GdiMutex());
    DcObj *d = GetDc(dc);
    DibLayout layout;
    // `header` need not be followed by a colour table, so the table is not read. It supplies just
    // the size here; the format comes from the DC.
    if (!d || !header || !ParseDibInfo(reinterpret_cast<const BITMAPINFO *>(header), layout, false) ||
        HookFails("CreateDIBitmap"))
        return nullptr;
    auto b = std::make_unique<BitmapObj>();
    Surface &s = b->surface;
    s.width = layout.width;
    s.height = layout.height < 0 ? -layout.height : layout.height;
    CompatibleFormat(d, s);
    s.topDown = true;
    if (!AllocateSurface(s)) return nullptr;
    HBITMAP h = AddBitmap(std::move(b));
    if (h && (init & CBM_INIT) && bits && info) {
        DibLayout given;
        // PxwSetDIBits takes the GDI lock again while it is held here, so the mutex must let its
        // owner re-enter. `s` is still good: the object table owns the bitmap now, and h is known
        // not to be null.
        if (!ParseDibInfo(info, given) || PxwSetDIBits(dc, h, 0, static_cast<UINT>(s.height), bits, info, usage) == 0) {
            // Without this a failed fill would leave a bitmap in the table that no caller has a
            // handle to.
            RemoveObject(h);
            return nullptr;
        }
    }
    return h;
}

// Has three uses. With biBitCount 0 it describes the bitmap in the header; with null `bits` it
// fills in the image size and colour table and returns the row count; otherwise it also copies the
// lines asked for.
int PxwGetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void *bits, BITMAPINFO *info, UINT usage) {
    GdiLock lock(GdiMutex());
    DcObj *d = GetDc(dc);
    BitmapObj *b = GetBitmap(bitmap);
    if (!d || !b || !info || usage != DIB_RGB_COLORS || HookFails("GetDIBits")) return 0;
    const Surface &src = b->surface;
    auto *h = &info->bmiHeader;
    if (h->biSize < 40) return 0;
    if (h->biBitCount == 0) {
        // Describe the bitmap.
        h->biWidth = src.width;
        h->biHeight = src.height;
        h->biPlanes = 1;
        h->biBitCount = static_cast<WORD>(src.bits);
        h->biCompression = BI_RGB;
        h->biSizeImage = static_cast<DWORD>(DibStride(src.width, src.bits) * static_cast<uint64_t>(src.height));
        return src.height;
    }
    DibLayout layout;
    BITMAPINFOHEADER asked = *h;
    // The copy is parsed as a plain 40-byte header whatever the caller's header size, and without
    // a table, since nothing follows the copy in memory.
    asked.biSize = 40;
    if (asked.biCompression != BI_RGB && asked.biCompression != BI_BITFIELDS) return 0;
    if (asked.biWidth <= 0) return 0;
    if (!ParseDibInfo(reinterpret_cast<const BITMAPINFO *>(&asked), layout, false)) return 0;
    if (asked.biCompression == BI_BITFIELDS) {
        const auto *m = reinterpret_cast<const uint8_t *>(info) + h->biSize;
        for (int j = 0; j < 3; ++j) layout.masks[j] = ReadU32(m + 4 * j);
        layout.bitfields = true;
    }
    const uint64_t stride = DibStride(layout.width, layout.bits);
    const int64_t rows = layout.height < 0 ? -static_cast<int64_t>(layout.height) : layout.height;
    // The size of the whole image asked for, even when fewer lines are copied.
    h->biSizeImage = static_cast<DWORD>(stride * static_cast<uint64_t>(rows));
    std::vector<Colour> table;
    if (layout.bits <= 8) {
        table = OutputTable(src, layout.bits, d);
        // 0 stands for a full table, which is what is written next. The caller must have room
        // after the header for 2, 16 or 256 entries of 4 bytes, so 1024 bytes at 8 bits.
        h->biClrUsed = 0;
        auto *q = reinterpret_cast<uint8_t *>(info) + h->biSize;
        for (size_t i = 0; i < table.size(); ++i) {
            q[4 * i] = static_cast<uint8_t>(table[i]);
            q[4 * i + 1] = static_cast<uint8_t>(table[i] >> 8);
            q[4 * i + 2] = static_cast<uint8_t>(table[i] >> 16);
            q[4 * i + 3] = 0;
        }
    }
    if (!bits) return static_cast<int>(rows);
    if (start >= rows) return 0;
    // `bits` receives just these lines, packed from its start: line `start` goes to the first row
    // of the buffer, which is why `out` is top-down whatever the DIB's direction.
    const int64_t count = std::min<int64_t>(lines, rows - start);
    Surface out;
    out.width = layout.width;
    out.height = static_cast<int32_t>(count);
    out.bits = layout.bits;
    out.stride = static_cast<uint32_t>(stride);
    out.topDown = true;
    out.section = true;
    out.bitfields = layout.bitfields;
    for (int j = 0; j < 3; ++j) out.masks[j] = layout.masks[j];
    out.table.Set(table);
    out.data = static_cast<uint8_t *>(bits);
    // A section whose format is the one asked gives its rows as they are (its
    // fourth bytes included); anything else goes through colours.
    const bool raw = src.section && src.bits == layout.bits && src.bitfields == layout.bitfields &&
                     (!src.bitfields || std::memcmp(src.masks, layout.masks, sizeof src.masks) == 0) &&
                     (src.bits > 8 || src.table.entries == table);
    // A monochrome bitmap read as a 1-bit DIB keeps its bits as they are, without a match through
    // colours.
    const bool monoRaw = src.mono && layout.bits == 1;
    for (int64_t i = 0; i < count; ++i) {
        const int64_t k = start + i;
        const int64_t imageRow = layout.height < 0 ? k : rows - 1 - k;
        const int64_t sy = imageRow - (rows - src.height);
        uint8_t *row = out.Row(static_cast<int32_t>(i));
        // Cleared first, so the padding, the pixels right of a narrower source and the lines
        // without a source row come out as 0. Such lines still count in the result.
        std::memset(row, 0, out.stride);
        if (sy < 0 || sy >= src.height) continue;
        const int32_t w = std::min(src.width, out.width);
        // Whole-row copies are kept to 8 bits and more. At 1 bit, 10 pixels would come to 10 / 8 =
        // 1 byte and lose the last two, so smaller depths go pixel by pixel.
        if ((raw || monoRaw) && layout.bits >= 8) {
            std::memcpy(row, src.Row(static_cast<int32_t>(sy)), static_cast<size_t>(w) * layout.bits / 8);
            continue;
        }
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t v = src.Get(x, static_cast<int32_t>(sy));
            out.Put(x, static_cast<int32_t>(i), (raw || monoRaw) ? v : out.FromColour(src.ToColour(v)));
        }
    }
    return static_cast<int>(count);
}

}  // extern "C"
