// Enhanced and Windows metafiles: the recording DC, the objects in the handle
// table, their bytes in and out, and PlayEnhMetaFile, which hands the bytes
// to the record player.
#include "gdi/gdi_state.h"
#include "gdi/metafile_format.h"
#include "gdi/metafile_play.h"
#include "gdi/metafile_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace pxw {
namespace {

// Caps the files read here, the parts of a DIB record and the recorder's running total. It lies
// below INT32_MAX, so a size that passes the check fits the 32-bit size fields and UINT results
// without loss.
constexpr uint64_t kMaxMetafileBytes = 0x7FFDEFFE;
// A description longer than this is cut (it is only a label).
constexpr size_t kMaxDescriptionChars = 32768;

HGDIOBJ AsObject(HENHMETAFILE h) { return reinterpret_cast<HGDIOBJ>(h); }
HGDIOBJ AsObject(HMETAFILE h) { return reinterpret_cast<HGDIOBJ>(h); }

// Null for a handle that is stale or of another type. The pointer belongs to the table entry, so
// it is good while the caller holds the lock and has not removed the object.
EnhMetafileObj *GetEnh(HENHMETAFILE h) {
    Entry *e = Lookup(AsObject(h), ObjType::EnhMetafile);
    return e ? e->emf.get() : nullptr;
}

MetafileObj *GetWmf(HMETAFILE h) {
    Entry *e = Lookup(AsObject(h), ObjType::Metafile);
    return e ? e->wmf.get() : nullptr;
}

// Null for an ordinary screen or memory DC too, which keeps PxwCloseEnhMetaFile from destroying a
// DC that records nothing.
DcObj *GetRecorder(HDC dc) {
    DcObj *d = GetDc(dc);
    return d && d->recorder ? d : nullptr;
}

// A whole file, or false when it cannot be read or is too large to hold.
bool ReadWholeFile(LPCSTR name, std::vector<uint8_t> &out) {
    if (!name) return false;
    std::FILE *f = std::fopen(name, "rb");
    if (!f) return false;
    // The size comes from seeking to the end. A failed seek becomes -1, the same value ftell gives
    // on failure, so the one test of size >= 0 below covers both.
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = size >= 0 && static_cast<uint64_t>(size) <= kMaxMetafileBytes && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        try {
            // The size comes from the file, so the allocation may fail. That is turned into a
            // false result here, and the file is still closed below.
            out.resize(static_cast<size_t>(size));
        } catch (const std::bad_alloc &) {
            ok = false;
        }
    }
    // An empty file is a successful read of zero bytes; whether that is a metafile is left to the
    // format check that follows in the callers. A short read counts as failure.
    if (ok && size > 0) ok = std::fread(out.data(), 1, out.size(), f) == out.size();
    std::fclose(f);
    return ok;
}

// Copies `bytes` to the caller by the GetEnhMetaFileBits rule: null `buffer`
// asks the size; a buffer too small gets nothing.
UINT CopyOut(const std::vector<uint8_t> &bytes, UINT size, void *buffer) {
    // The result is a UINT and 0 means failure, so a size that does not fit is refused instead of
    // being cut to a wrong count.
    if (bytes.size() > UINT32_MAX) return 0;
    if (!buffer) return static_cast<UINT>(bytes.size());
    if (size < bytes.size()) return 0;
    std::memcpy(buffer, bytes.data(), bytes.size());
    return static_cast<UINT>(bytes.size());
}

// Hands the object over to a new table entry and gives back its handle. The callers fill in the
// object completely first, so a handle does not exist for a half-built picture.
HENHMETAFILE AddEnh(std::unique_ptr<EnhMetafileObj> obj) {
    Entry e;
    e.type = ObjType::EnhMetafile;
    e.emf = std::move(obj);
    return reinterpret_cast<HENHMETAFILE>(AddObject(std::move(e)));
}

// An enhanced metafile of checked EMF bytes (trimmed to nBytes). An EMF
// that only carries Windows metafile bits plays as those bits.
HENHMETAFILE EnhFromBytes(const uint8_t *bytes, size_t size) {
    EmfHeaderInfo info;
    if (!CheckEmf(bytes, size, &info)) return nullptr;
    auto obj = std::make_unique<EnhMetafileObj>();
    // CheckEmf has filled in info.bytes, the length the metafile claims for itself; what the
    // caller passed beyond it is dropped.
    obj->emf.assign(bytes, bytes + info.bytes);
    if (WindowsMetafileInEmf(bytes, size, obj->wmf)) {
        obj->mapMode = MM_ANISOTROPIC;
        // Frame edges are 32-bit and may lie further apart than 32 bits can hold, so the
        // differences are taken in 64 bits. A frame from 100 to 2100 gives an extent of 2000; one
        // that is empty, reversed or too wide gives 0, the value PxwSetWinMetaFileBits stores when
        // it has no extent either.
        const int64_t w = static_cast<int64_t>(info.frame.right) - info.frame.left;
        const int64_t h = static_cast<int64_t>(info.frame.bottom) - info.frame.top;
        obj->xExt = w > 0 && w <= INT32_MAX ? static_cast<int32_t>(w) : 0;
        obj->yExt = h > 0 && h <= INT32_MAX ? static_cast<int32_t>(h) : 0;
    }
    return AddEnh(std::move(obj));
}

// Copies the `length` bytes CheckWmf measured, not the `size` given, so trailing bytes are not
// kept or handed back by PxwGetMetaFileBitsEx.
HMETAFILE WmfFromBytes(const uint8_t *bytes, size_t size) {
    size_t length = 0;
    if (!CheckWmf(bytes, size, &length)) return nullptr;
    Entry e;
    e.type = ObjType::Metafile;
    e.wmf = std::make_unique<MetafileObj>();
    e.wmf->wmf.assign(bytes, bytes + length);
    return reinterpret_cast<HMETAFILE>(AddObject(std::move(e)));
}

// The reference DC's size: pixels and millimetres.
bool ReferenceSize(HDC reference, SIZE &device, SIZE &mm) {
    // A null reference stands for the screen.
    HDC ref = reference ? reference : ScreenDc();
    if (!GetDc(ref)) return false;
    device = SIZE{PxwGetDeviceCaps(ref, HORZRES), PxwGetDeviceCaps(ref, VERTRES)};
    mm = SIZE{PxwGetDeviceCaps(ref, HORZSIZE), PxwGetDeviceCaps(ref, VERTSIZE)};
    // The pixel counts are divisors in PixelsToHundredths, so a device that reports zero or less
    // is refused here, before a recorder or picture is built on it.
    return device.cx > 0 && device.cy > 0 && mm.cx > 0 && mm.cy > 0;
}

// Multiplies before dividing to keep precision, in 64 bits because v is. With 1024 pixels over 320
// mm, pixel 96 gives 96 * 320 * 100 / 1024 = 3000, which is 30 mm. The division truncates toward
// zero: pixel 1 gives 31, not 31.25.
int64_t PixelsToHundredths(int64_t v, LONG mm, LONG device) { return v * mm * 100 / device; }

// Saturates where a plain cast would wrap, so an oversized coordinate stays on its own side of
// zero.
LONG ClampLong(int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The first window origin and extent records of Windows metafile bits.
bool WmfWindow(const std::vector<uint8_t> &wmf, POINT &origin, SIZE &extent) {
    bool haveExtent = false, haveOrigin = false;
    for (size_t at = kWmfHeaderBytes; at + 6 <= wmf.size();) {
        // A record starts with its size in 16-bit words, as 32 bits, then its function number,
        // then the parameters.
        const size_t bytes = static_cast<size_t>(MetaLe32(&wmf[at])) * 2;
        const uint16_t function = MetaLe16(&wmf[at + 4]);
        // A size under 6 bytes could not hold its own header, and a size of 0 would keep the loop
        // on the same record for good. One that runs past the end would make the reads below leave
        // the buffer.
        if (bytes < 6 || bytes > wmf.size() - at) break;
        // Two parameters need 4 + 2 + 2 + 2 = 10 bytes. Windows metafiles store them in reverse
        // order, so y comes before x, and both are signed.
        const bool two = bytes >= 10;
        const auto y = two ? static_cast<int16_t>(MetaLe16(&wmf[at + 6])) : 0;
        const auto x = two ? static_cast<int16_t>(MetaLe16(&wmf[at + 8])) : 0;
        if (function == META_SETWINDOWEXT && two && !haveExtent) {
            extent = SIZE{x, y};
            haveExtent = true;
        } else if (function == META_SETWINDOWORG && two && !haveOrigin) {
            origin = POINT{x, y};
            haveOrigin = true;
        }
        at += bytes;
    }
    // A missing origin means 0,0, but without an extent there is no window and the result is
    // false, with `extent` left as it was.
    if (!haveOrigin) origin = POINT{0, 0};
    return haveExtent;
}

// Bytes of a BITMAPINFO (header, masks, colour table) and of its bits for
// `rows` rows; false for a DIB the layer refuses.
bool DibSizes(const DibLayout &layout, uint64_t rows, uint32_t &infoBytes,
              uint32_t &bitsBytes) {
    // A core header (12 bytes) is followed by 3-byte colour entries, the later headers by 4-byte
    // ones. For example, a 40-byte header with 256 colours takes 40 + 1024 = 1064 bytes.
    const bool core = layout.headerSize == 12;
    uint64_t bytes = layout.headerSize;
    // Headers of 52 bytes and more contain the three masks; for shorter ones the masks follow as
    // 12 extra bytes.
    if (layout.bitfields && layout.headerSize < 52) bytes += 12;
    bytes += static_cast<uint64_t>(layout.colours) * (core ? 3 : 4);
    uint64_t bits;
    if (layout.compression == BI_RLE4 || layout.compression == BI_RLE8) {
        // The length of RLE data cannot be worked out from width and height, so the header has to
        // state it; a DIB that leaves it 0 is refused.
        bits = layout.sizeImage;
        if (!bits) return false;
    } else {
        bits = DibStride(layout.width, layout.bits) * rows;
    }
    // Tested on the 64-bit sum, before the casts below narrow both sizes.
    if (bytes + bits > kMaxMetafileBytes) return false;
    infoBytes = static_cast<uint32_t>(bytes);
    bitsBytes = static_cast<uint32_t>(bits);
    return true;
}

// Device bounds (inclusive) of a logical rectangle of a recording DC, added
// to the recorder's.
RECT RecordBounds(HDC dc, EmfRecorder &r, int64_t x, int64_t y, int64_t w, int64_t h) {
    // Both corners go through the DC's mapping, which may flip an axis, so they are sorted
    // afterwards. The far edge is exclusive and loses 1: at x 10, y 20, 100 by 50 in a plain pixel
    // mapping, the corners 10,20 and 110,70 give the bounds 10,20,109,69.
    POINT p[2] = {{ClampLong(x), ClampLong(y)}, {ClampLong(x + w), ClampLong(y + h)}};
    PxwLPtoDP(dc, p, 2);
    RECT b{std::min(p[0].x, p[1].x), std::min(p[0].y, p[1].y), std::max(p[0].x, p[1].x) - 1,
           std::max(p[0].y, p[1].y) - 1};
    // An empty rectangle yields the empty bounds 0,0,-1,-1 and leaves the recorder's own bounds
    // and `drawn` flag alone.
    if (b.right < b.left || b.bottom < b.top) return RECT{0, 0, -1, -1};
    // The first drawing sets the bounds outright, since a union with their starting value could
    // take in an area nothing was drawn on. `drawn` also tells PxwCloseEnhMetaFile whether a frame
    // can be derived from them.
    if (!r.drawn) {
        r.bounds = b;
        r.drawn = true;
    } else {
        r.bounds.left = std::min(r.bounds.left, b.left);
        r.bounds.top = std::min(r.bounds.top, b.top);
        r.bounds.right = std::max(r.bounds.right, b.right);
        r.bounds.bottom = std::max(r.bounds.bottom, b.bottom);
    }
    return b;
}

// A DIB record: `fields` (after type, size and bounds), then the
// BITMAPINFO and bits, their offsets and sizes at `partsAt` in the fields.
void AppendDibRecord(EmfRecorder &r, uint32_t type, const RECT &bounds, std::vector<uint32_t> fields, size_t partsAt,
                     const void *info, uint32_t infoBytes, const void *bits, uint32_t bitsBytes) {
    // Type and size take 8 bytes and the bounds 16. The 14 fields of a stretch record make this
    // 80, the 13 of a SetDIBitsToDevice record 76.
    const uint32_t fixed = static_cast<uint32_t>(8 + 16 + 4 * fields.size());
    // EMF records are made of 32-bit units, so both parts are padded to a multiple of 4: 5001
    // bytes of bits occupy 5004.
    const uint32_t infoPadded = (infoBytes + 3) & ~3u, bitsPadded = (bitsBytes + 3) & ~3u;
    // Offsets count from the start of the record and include padding, while the sizes stay
    // unpadded. With 80 fixed bytes and 1064 of info, the bits start at 1144. The caller must
    // leave four placeholder fields at partsAt for these values.
    fields[partsAt] = fixed;
    fields[partsAt + 1] = infoBytes;
    fields[partsAt + 2] = fixed + infoPadded;
    fields[partsAt + 3] = bitsBytes;
    std::vector<uint8_t> &out = r.records;
    MetaPut32(out, type);
    // The record size must equal exactly what is appended below, padding included, because a
    // reader steps to the next record by it.
    MetaPut32(out, fixed + infoPadded + bitsPadded);
    for (LONG v : {bounds.left, bounds.top, bounds.right, bounds.bottom}) MetaPut32(out, static_cast<uint32_t>(v));
    for (uint32_t v : fields) MetaPut32(out, v);
    const auto *i = static_cast<const uint8_t *>(info);
    out.insert(out.end(), i, i + infoBytes);
    out.resize(out.size() + (infoPadded - infoBytes), 0);
    const auto *b = static_cast<const uint8_t *>(bits);
    out.insert(out.end(), b, b + bitsBytes);
    out.resize(out.size() + (bitsPadded - bitsBytes), 0);
    // The count goes to BuildEmf together with the bytes, so it has to rise once for each record
    // appended.
    ++r.count;
}

// Keeps 4096 bytes in reserve below the limit. `more` is 64-bit so that callers can add up 32-bit
// sizes without wrapping.
bool RoomFor(const EmfRecorder &r, uint64_t more) { return r.records.size() + more + 4096 <= kMaxMetafileBytes; }

}  // namespace

// Records a DC state change. A null DC or one without a recorder is ignored, so callers need not
// tell recording DCs from others.
void RecordDcCall(DcObj *dc, uint32_t type, int32_t a, int32_t b) {
    if (!dc || !dc->recorder) return;
    EmfRecorder &r = *dc->recorder;
    // Setting the map mode takes one parameter, hence 12 bytes (type, size, a) and `b` unused; the
    // other types are written with two, in 16 bytes.
    const bool one = type == EMR_SETMAPMODE;
    if (!RoomFor(r, 16)) return;
    MetaPut32(r.records, type);
    MetaPut32(r.records, one ? 12 : 16);
    MetaPut32(r.records, static_cast<uint32_t>(a));
    if (!one) MetaPut32(r.records, static_cast<uint32_t>(b));
    ++r.count;
}

// `d` must be a recording DC, as its recorder is used without a check. `bits` must hold as many
// bytes as DibSizes derives from the header, since they are copied whole, whatever part the source
// rectangle selects.
int RecordStretchDIBits(HDC dc, DcObj &d, int x, int y, int width, int height, int sourceX, int sourceY,
                        int sourceWidth, int sourceHeight, const void *bits, const BITMAPINFO *info, UINT usage,
                        DWORD rop) {
    DibLayout layout;
    if (!bits || usage != DIB_RGB_COLORS || !ParseDibInfo(info, layout)) return 0;
    // Negated in 64 bits, because the most negative 32-bit height has no positive counterpart in
    // 32 bits.
    const uint64_t rows = static_cast<uint64_t>(layout.height < 0 ? -static_cast<int64_t>(layout.height) : layout.height);
    uint32_t infoBytes = 0, bitsBytes = 0;
    EmfRecorder &r = *d.recorder;
    // 96 covers the 80 fixed bytes and up to 3 bytes of padding for each of the two parts. The
    // checks come before RecordBounds, so a refused call does not widen the picture's bounds.
    if (!DibSizes(layout, rows, infoBytes, bitsBytes) || !RoomFor(r, uint64_t{infoBytes} + bitsBytes + 96))
        return 0;
    const RECT bounds = RecordBounds(dc, r, x, y, width, height);
    // The 6 is the index of the four zeros, which AppendDibRecord replaces with the offsets and
    // sizes of the two parts.
    AppendDibRecord(r, EMR_STRETCHDIBITS, bounds,
                    {static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(sourceX),
                     static_cast<uint32_t>(sourceY), static_cast<uint32_t>(sourceWidth),
                     static_cast<uint32_t>(sourceHeight), 0, 0, 0, 0, usage, rop, static_cast<uint32_t>(width),
                     static_cast<uint32_t>(height)},
                    6, info, infoBytes, bits, bitsBytes);
    int lines = sourceHeight < 0 ? -sourceHeight : sourceHeight;
    // The test hook changes just the reported count; the record has already been written in full.
    if (HookFails("StretchDIBits")) --lines;
    return lines;
}

int RecordSetDIBitsToDevice(HDC dc, DcObj &d, int x, int y, DWORD width, DWORD height, int sourceX, int sourceY,
                            UINT startScan, UINT lines, const void *bits, const BITMAPINFO *info, UINT usage) {
    DibLayout layout;
    if (!bits || usage != DIB_RGB_COLORS || !ParseDibInfo(info, layout)) return 0;
    if (width > INT32_MAX || height > INT32_MAX) return 0;
    const uint32_t full = static_cast<uint32_t>(layout.height < 0 ? -static_cast<int64_t>(layout.height) : layout.height);
    const bool rle = layout.compression == BI_RLE4 || layout.compression == BI_RLE8;
    // An RLE stream has no fixed row positions at which to cut out a band, so the whole image is
    // recorded from scan 0.
    if (rle) {
        startScan = 0;
        lines = full;
    } else {
        // As on any DC: `bits` holds lines startScan .. startScan + lines - 1.
        if (startScan >= full) return 0;
        // Cut to the rows the image has left: with a height of 100 and startScan 90, a request for
        // 20 lines becomes 10. This has to precede DibSizes, which turns the line count into the
        // number of bytes copied from the caller.
        lines = std::min(lines, full - startScan);
    }
    uint32_t infoBytes = 0, bitsBytes = 0;
    EmfRecorder &r = *d.recorder;
    if (!DibSizes(layout, lines, infoBytes, bitsBytes) || !RoomFor(r, uint64_t{infoBytes} + bitsBytes + 96))
        return 0;
    const RECT bounds = RecordBounds(dc, r, x, y, width, height);
    AppendDibRecord(r, EMR_SETDIBITSTODEVICE, bounds,
                    {static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(sourceX),
                     static_cast<uint32_t>(sourceY), width, height, 0, 0, 0, 0, usage, startScan, lines},
                    6, info, infoBytes, bits, bitsBytes);
    int reported = static_cast<int>(lines);
    if (HookFails("SetDIBitsToDevice")) --reported;
    return reported;
}

}  // namespace pxw

using namespace pxw;

extern "C" {

HDC PxwCreateEnhMetaFileA(HDC reference, LPCSTR file, const RECT *frame, LPCSTR description) {
    GdiLock lock(GdiMutex());
    auto r = std::make_unique<EmfRecorder>();
    // Tested before the file is opened, so a failure here does not truncate an existing file.
    if (!ReferenceSize(reference, r->device, r->millimetres) || HookFails("CreateEnhMetaFileA")) return nullptr;
    if (frame) {
        // The caller's frame is kept as given. Without one, PxwCloseEnhMetaFile works it out from
        // what was drawn.
        r->frame = *frame;
        r->frameGiven = true;
    }
    if (description && *description) {
        // "application\0title\0\0": widened as Latin-1, the zeros kept.
        size_t n = 0;
        while (n < kMaxDescriptionChars && !(description[n] == 0 && description[n + 1] == 0)) ++n;
        // Index n is the first of the two closing zeros and is copied too; the push below adds the
        // second. For "App\0Title\0\0" n is 9, so 10 characters are copied and 11 stored. The cast
        // through unsigned char keeps bytes above 0x7F from being sign-extended.
        for (size_t i = 0; i <= n; ++i) r->description.push_back(static_cast<unsigned char>(description[i]));
        r->description.push_back(0);
    }
    if (file) {
        // Creates or empties the file now, so that a path that cannot be written fails at creation
        // rather than after the drawing. The contents are written by PxwCloseEnhMetaFile.
        std::FILE *f = std::fopen(file, "wb");
        if (!f) return nullptr;
        std::fclose(f);
        r->file = file;
    }
    Entry e;
    e.type = ObjType::Dc;
    e.dc = std::make_unique<DcObj>();
    e.dc->palette = StockObject(DEFAULT_PALETTE);
    e.dc->brush = StockObject(WHITE_BRUSH);
    // The recorder is what makes this a recording DC: GetRecorder and RecordDcCall test for it.
    e.dc->recorder = std::move(r);
    return AddObject(std::move(e));
}

HENHMETAFILE PxwCloseEnhMetaFile(HDC dc) {
    GdiLock lock(GdiMutex());
    DcObj *d = GetRecorder(dc);
    if (!d) return nullptr;
    // The recorder is moved out first because removing the entry destroys the DcObj that owns it;
    // `d` must not be used after that. The DC is gone from here on, even when building or writing
    // the metafile fails below.
    std::unique_ptr<EmfRecorder> r = std::move(d->recorder);
    RemoveObject(dc);
    RECT frame = r->frame;
    if (!r->frameGiven) {
        // The bounds, inclusive, in hundredths of a millimetre.
        const RECT &b = r->bounds;
        // Bounds are inclusive, so right and bottom count one pixel more. With 1024 pixels over
        // 320 mm, columns 10 to 109 give 312 (from 312.5) and 110 * 31.25 = 3437. If nothing was
        // drawn, the frame is the empty 0,0,-1,-1.
        frame = r->drawn ? RECT{ClampLong(PixelsToHundredths(b.left, r->millimetres.cx, r->device.cx)),
                                ClampLong(PixelsToHundredths(b.top, r->millimetres.cy, r->device.cy)),
                                ClampLong(PixelsToHundredths(int64_t{b.right} + 1, r->millimetres.cx, r->device.cx)),
                                ClampLong(PixelsToHundredths(int64_t{b.bottom} + 1, r->millimetres.cy, r->device.cy))}
                         : RECT{0, 0, -1, -1};
    }
    auto obj = std::make_unique<EnhMetafileObj>();
    if (!BuildEmf(r->bounds, frame, r->device, r->millimetres, r->description.empty() ? nullptr : &r->description,
                  r->records, r->count, obj->emf))
        return nullptr;
    if (!r->file.empty()) {
        std::FILE *f = std::fopen(r->file.c_str(), "wb");
        const bool ok = f && std::fwrite(obj->emf.data(), 1, obj->emf.size(), f) == obj->emf.size();
        // Buffered data may reach the disk only at the close, so a failed close counts as a failed
        // write. Either failure returns before AddEnh, and no handle is made.
        if (f && std::fclose(f) != 0) return nullptr;
        if (!ok) return nullptr;
    }
    return AddEnh(std::move(obj));
}

HENHMETAFILE PxwGetEnhMetaFileA(LPCSTR file) {
    std::vector<uint8_t> bytes;
    // The file is read before the lock is taken, so a slow disk does not hold up GDI calls on
    // other threads.
    if (!ReadWholeFile(file, bytes)) return nullptr;
    GdiLock lock(GdiMutex());
    return EnhFromBytes(bytes.data(), bytes.size());
}

HENHMETAFILE PxwSetEnhMetaFileBits(UINT size, const BYTE *bits) {
    GdiLock lock(GdiMutex());
    return bits ? EnhFromBytes(bits, size) : nullptr;
}

UINT PxwGetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE *bits) {
    GdiLock lock(GdiMutex());
    EnhMetafileObj *m = GetEnh(metafile);
    if (!m || HookFails("GetEnhMetaFileBits")) return 0;
    // Pictures made from Windows metafile bits have EMF bytes as well, so this serves both kinds.
    return CopyOut(m->emf, size, bits);
}

UINT PxwGetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER *header) {
    GdiLock lock(GdiMutex());
    EnhMetafileObj *m = GetEnh(metafile);
    EmfHeaderInfo info;
    // CheckEmf runs again on the stored bytes because the parsed header is not kept with the
    // object.
    if (!m || HookFails("GetEnhMetaFileHeader") || !CheckEmf(m->emf.data(), m->emf.size(), &info)) return 0;
    static_assert(sizeof(ENHMETAHEADER) == kEmfHeaderBytes, "the header record's layout");
    // Headers come in several lengths. A picture with an 88-byte header reports 88, not the size
    // of the whole structure.
    const UINT available = std::min<UINT>(info.headerSize, sizeof(ENHMETAHEADER));
    if (!header) return available;
    // Field by field into a whole header, then as much as the caller asked.
    const uint8_t *p = m->emf.data();
    // Fields past the end of a shorter header read as 0. With an 88-byte header, at(84) is still
    // read, while at(88) would need 92 bytes and gives 0 instead of bytes of the next record.
    auto at = [&](size_t off) { return off + 4 <= info.headerSize ? MetaLe32(p + off) : 0u; };
    ENHMETAHEADER h{};
    h.iType = at(0);
    h.nSize = at(4);
    h.rclBounds = info.bounds;
    h.rclFrame = info.frame;
    h.dSignature = at(40);
    h.nVersion = at(44);
    h.nBytes = at(48);
    h.nRecords = at(52);
    h.nHandles = MetaLe16(p + 56);
    h.sReserved = MetaLe16(p + 58);
    h.nDescription = at(60);
    h.offDescription = at(64);
    h.nPalEntries = at(68);
    h.szlDevice = info.device;
    h.szlMillimeters = info.millimetres;
    h.cbPixelFormat = at(88);
    h.offPixelFormat = at(92);
    h.bOpenGL = at(96);
    h.szlMicrometers = SIZE{static_cast<LONG>(at(100)), static_cast<LONG>(at(104))};
    // Unlike the bits calls, a small buffer here gets the leading part of the header, and the
    // result is the number of bytes copied.
    const UINT n = std::min(size, available);
    std::memcpy(header, &h, n);
    return n;
}

BOOL PxwDeleteEnhMetaFile(HENHMETAFILE metafile) {
    GdiLock lock(GdiMutex());
    // RemoveObject takes a handle of whatever type, so the type is checked first; otherwise a
    // bitmap or DC handle passed by mistake would be removed.
    if (!GetEnh(metafile)) return FALSE;
    RemoveObject(AsObject(metafile));
    return TRUE;
}

BOOL PxwPlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const RECT *rect) {
    GdiLock lock(GdiMutex());
    EnhMetafileObj *m = GetEnh(metafile);
    if (!m || !rect || !GetDc(dc)) return FALSE;
    // The lock is held throughout, so the object and its bytes stay put.
    if (!m->wmf.empty())
        return PlayWmfRecords(dc, m->wmf.data(), m->wmf.size(), m->mapMode, m->xExt, m->yExt, *rect) ? TRUE : FALSE;
    // Reached when the picture carries no Windows metafile bits. Those play through the branch
    // above, with their own map mode and extents instead of the EMF records.
    return PlayEmfRecords(dc, m->emf.data(), m->emf.size(), *rect) ? TRUE : FALSE;
}

HMETAFILE PxwGetMetaFileA(LPCSTR file) {
    std::vector<uint8_t> bytes;
    // Read outside the lock, as in PxwGetEnhMetaFileA.
    if (!ReadWholeFile(file, bytes)) return nullptr;
    GdiLock lock(GdiMutex());
    return WmfFromBytes(bytes.data(), bytes.size());
}

HMETAFILE PxwSetMetaFileBitsEx(UINT size, const BYTE *bits) {
    GdiLock lock(GdiMutex());
    return bits ? WmfFromBytes(bits, size) : nullptr;
}

UINT PxwGetMetaFileBitsEx(HMETAFILE metafile, UINT size, LPVOID bits) {
    GdiLock lock(GdiMutex());
    MetafileObj *m = GetWmf(metafile);
    if (!m || HookFails("GetMetaFileBitsEx")) return 0;
    return CopyOut(m->wmf, size, bits);
}

BOOL PxwDeleteMetaFile(HMETAFILE metafile) {
    GdiLock lock(GdiMutex());
    if (!GetWmf(metafile)) return FALSE;
    RemoveObject(AsObject(metafile));
    return TRUE;
}

// Builds an enhanced metafile with two forms of the same picture: the Windows metafile bits, which
// are what gets played, and an EMF that wraps them in a comment record.
HENHMETAFILE PxwSetWinMetaFileBits(UINT size, const BYTE *bits, HDC reference, const METAFILEPICT *pict) {
    GdiLock lock(GdiMutex());
    size_t length = 0;
    SIZE device{}, mm{};
    if (!bits || HookFails("SetWinMetaFileBits") || !CheckWmf(bits, size, &length) ||
        !ReferenceSize(reference, device, mm))
        return nullptr;
    auto obj = std::make_unique<EnhMetafileObj>();
    obj->wmf.assign(bits, bits + length);
    // Without a METAFILEPICT the picture is anisotropic with no extents, so its frame has to come
    // from the window records.
    obj->mapMode = pict ? static_cast<int>(pict->mm) : MM_ANISOTROPIC;
    obj->xExt = pict ? pict->xExt : 0;
    obj->yExt = pict ? pict->yExt : 0;
    // Stays empty when there are neither usable extents nor a window extent record; the metafile
    // is still built.
    RECT frame{0, 0, 0, 0};
    POINT origin{};
    SIZE extent{};
    const bool scaled = obj->mapMode == MM_ISOTROPIC || obj->mapMode == MM_ANISOTROPIC;
    // In the two scaled modes the extents of a METAFILEPICT are hundredths of a millimetre, the
    // unit of the frame, so they are taken over unchanged. In the other modes they are not used
    // for the frame.
    if (scaled && obj->xExt > 0 && obj->yExt > 0) {
        frame = RECT{0, 0, obj->xExt, obj->yExt};
    } else if (WmfWindow(obj->wmf, origin, extent)) {
        // The window taken as pixels of the reference device.
        frame = RECT{ClampLong(PixelsToHundredths(origin.x, mm.cx, device.cx)),
                     ClampLong(PixelsToHundredths(origin.y, mm.cy, device.cy)),
                     ClampLong(PixelsToHundredths(int64_t{origin.x} + extent.cx, mm.cx, device.cx)),
                     ClampLong(PixelsToHundredths(int64_t{origin.y} + extent.cy, mm.cy, device.cy))};
    }
    RECT pixels{0, 0, 0, 0};
    FrameToPixels(frame, device, mm, pixels);
    // The header's bounds are inclusive, so the far edges lose 1; an empty 0,0,0,0 becomes
    // 0,0,-1,-1, the same empty form RecordBounds uses.
    const RECT bounds{pixels.left, pixels.top, pixels.right - 1, pixels.bottom - 1};
    std::vector<uint8_t> comment;
    // With the bits inside the EMF, its bytes can be saved and loaded again: EnhFromBytes finds
    // them there. The map mode given here is not restored that way; a reloaded picture is
    // anisotropic with the extents of its frame.
    AppendWindowsMetafileComment(comment, obj->wmf.data(), obj->wmf.size());
    // The record count is 1 for the single comment record.
    if (!BuildEmf(bounds, frame, device, mm, nullptr, comment, 1, obj->emf)) return nullptr;
    return AddEnh(std::move(obj));
}

UINT PxwGetWinMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE *bits, INT mapMode, HDC reference) {
    GdiLock lock(GdiMutex());
    EnhMetafileObj *m = GetEnh(metafile);
    if (!m || mapMode < MM_TEXT || mapMode > MM_ANISOTROPIC || HookFails("GetWinMetaFileBits")) return 0;
    // The reference DC is checked but takes no part in the conversion.
    if (reference && !GetDc(reference)) return 0;
    // A picture made from Windows metafile bits gives those bits back.
    if (!m->wmf.empty()) return CopyOut(m->wmf, size, bits);
    // Callers usually ask for the size first and then for the bytes, so the conversion is kept for
    // the second call. One result is held at a time, and another map mode replaces it.
    if (m->convertedMode != mapMode || m->converted.empty()) {
        std::vector<uint8_t> converted;
        // Converts into a local buffer, so a failure leaves the earlier result and its mode
        // matching each other.
        if (!EmfToWmf(m->emf.data(), m->emf.size(), mapMode, converted)) return 0;
        m->converted = std::move(converted);
        m->convertedMode = mapMode;
    }
    return CopyOut(m->converted, size, bits);
}

}  // extern "C"
