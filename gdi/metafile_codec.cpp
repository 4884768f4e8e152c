/*
 * Reads metafiles by playing them onto a screen-compatible bitmap, and writes RGB images as
 * metafiles holding one recorded bitmap drawing. Both read paths open the data as an enhanced
 * metafile, a Windows metafile or a placeable one, convert it to an enhanced handle and pass that
 * to ReadHandle, which picks the pixel size, draws and returns RGB rows or a packed DIB.
 * FromPlaceableBytes stores the placeable header in the codec, and ReadHandle later takes the size
 * from it. Both writers start from Record and end in Finish, which returns 0 while `error` is set;
 * they do not clear `error`, so it must be kErrNone before a write.
 */
#include "gdi/metafile_codec.h"

#include "core/checked_convert.h"
#include "core/byte_order.h"
#include "core/checked_size.h"
#include "core/debug.h"
#include "core/errors.h"
#include "core/output_buffer.h"
#include "core/progress.h"
#include "gdi/dib.h"
#include "gdi/gdi_scope.h"
#include "gdi/hbitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The progress steps of a read: before the file is opened, before drawing,
// after filling, after playing.
constexpr int kReadSteps = 4;
// GetMetaFileA's files have no picture size of their own: they are set with
// these extents (hundredths of a millimetre).
constexpr LONG kBareMetafileExtent = 1000;
// One inch is 2540 hundredths of a millimetre.
constexpr int64_t kHundredthsPerInch = 2540;
// The placeable size rule scales by 1/2540.1, not 1/2540, so one inch at 96
// pixels per inch is 95 pixels.
constexpr double kPlaceablePixelFactor = 0.00039368528798078815;
// Bytes of the header to ask for. The frame, device and millimetre fields used here lie within
// them.
constexpr UINT kHeaderRead = 100;
// The whole file is read into a buffer this much longer than the file.
constexpr uint64_t kReadSlack = 1024;


// The picture's sides in the file's own units, with `inch` units to an inch. They are held in 32
// bits so that the difference of two 16-bit sides cannot overflow.
struct PlaceableBox {
    int32_t left, top, right, bottom;
    uint32_t inch;
};

// The sides are signed 16-bit values, so 0xFFFF reads as -1, while the units per inch are
// unsigned. The caller must provide at least 16 bytes.
PlaceableBox BoxOf(const uint8_t *h) {
    return PlaceableBox{static_cast<int16_t>(ReadLE16(h + 6)), static_cast<int16_t>(ReadLE16(h + 8)),
                        static_cast<int16_t>(ReadLE16(h + 10)), static_cast<int16_t>(ReadLE16(h + 12)), ReadLE16(h + 14)};
}

// A box that can give a picture: units per inch set, sides not empty or
// inverted.
bool BoxUsable(const PlaceableBox &b) { return b.inch != 0 && b.right > b.left && b.bottom > b.top; }

// An enhanced metafile deleted at the end.
class OwnedEnhMetafile {
public:
    explicit OwnedEnhMetafile(HENHMETAFILE h = nullptr) : h_(h) {}
    ~OwnedEnhMetafile() {
        if (h_) DeleteEnhMetaFile(h_);
    }
    OwnedEnhMetafile(const OwnedEnhMetafile &) = delete;
    OwnedEnhMetafile &operator=(const OwnedEnhMetafile &) = delete;
    HENHMETAFILE Get() const { return h_; }

private:
    HENHMETAFILE h_;
};

// The counterpart for old-style Windows metafile handles, which need DeleteMetaFile instead of
// DeleteEnhMetaFile.
class OwnedMetafile {
public:
    explicit OwnedMetafile(HMETAFILE h) : h_(h) {}
    ~OwnedMetafile() {
        if (h_) DeleteMetaFile(h_);
    }
    OwnedMetafile(const OwnedMetafile &) = delete;
    OwnedMetafile &operator=(const OwnedMetafile &) = delete;

private:
    HMETAFILE h_;
};

// Frees a packed DIB from RGBToDIB or HBITMAPToDIB on every way out; code that needs the bytes for
// longer has to copy them first.
struct GlobalBlock {
    void *p;
    explicit GlobalBlock(void *block) : p(block) {}
    ~GlobalBlock() {
        if (p) GlobalFree(p);
    }
    GlobalBlock(const GlobalBlock &) = delete;
    GlobalBlock &operator=(const GlobalBlock &) = delete;
};

}  // namespace

// Looks for the largest number of units per inch, up to 1000, at which all four sides of the frame
// fit in signed 16 bits, then writes the header with its checksum. The frame is in hundredths of a
// millimetre. `out` is written only on success.
bool MakePlaceableHeader(const RECTL &frame, uint8_t out[kPlaceableBytes]) {
    const int64_t sides[4] = {frame.left, frame.top, frame.right, frame.bottom};
    int64_t inch = 1000;
    auto fits = [&](int64_t units) {
        for (int64_t s : sides) {
            const int64_t v = s * units / kHundredthsPerInch;
            if (v < INT16_MIN || v > INT16_MAX) return false;
        }
        return true;
    };
    while (inch > 0 && !fits(inch)) {
        // Straight to the largest unit the widest side allows, then down by
        // one while a side still overflows.
        int64_t widest = 0;
        for (int64_t s : sides) widest = std::max(widest, s < 0 ? -s : s);
        // A side of 254000 (100 inches) would be 100000 units at 1000 per inch. The largest unit
        // is then 32767 * 2540 / 254000 = 327, which gives 32700 and fits. `widest` cannot be 0
        // here, as a side of 0 always fits.
        const int64_t most = INT16_MAX * kHundredthsPerInch / widest;
        inch = most < inch ? most : inch - 1;
    }
    // Reached when a side is beyond 32767 * 2540 = 83228180, where not even one unit per inch
    // fits.
    if (inch <= 0) return false;
    // Clearing first leaves the fields that are not set below, at bytes 4 and 16 to 19, at zero.
    std::memset(out, 0, kPlaceableBytes);
    WriteLE32(out, kPlaceableKey);
    for (int i = 0; i < 4; ++i) WriteLE16(out + 6 + 2 * i, static_cast<uint16_t>(sides[i] * inch / kHundredthsPerInch));
    WriteLE16(out + 14, static_cast<uint16_t>(inch));
    uint16_t sum = 0;
    // The checksum is the exclusive or of the ten 16-bit words before it, so it has to be computed
    // after all other fields are written.
    for (int i = 0; i < 10; ++i) sum ^= ReadLE16(out + 2 * i);
    WriteLE16(out + 20, sum);
    return true;
}

namespace {

// The steps every read by name or source shares: outputs cleared, the first
// progress step, the metafile opened, drawn, and deleted again.
template <class Open>
void *ReadOpened(MetafileCodec &codec, bool argumentsOk, UINT32 *width, UINT32 *height, Open &&open,
                 UINT32 wantedWidth, UINT32 wantedHeight, COLORREF background, UINT32 flags) {
    // Cleared ahead of the argument check, so a failed call leaves 0 in whichever size pointer was
    // given.
    if (width) *width = 0;
    if (height) *height = 0;
    if (!argumentsOk || !width || !height) {
        codec.error = kErrBadArgument;
        return nullptr;
    }
    if (!ReportProgress(0, kReadSteps)) {
        codec.error = kErrCancelled;
        return nullptr;
    }
    // `open` reports its own failure through codec.error. The handle belongs to this function, as
    // ReadHandle only uses it and does not delete it.
    OwnedEnhMetafile metafile(open());
    if (!metafile.Get()) return nullptr;
    return codec.ReadHandle(metafile.Get(), width, height, wantedWidth, wantedHeight, background, flags);
}

}  // namespace

// The opening step is passed as a lambda and runs only after the argument check, so OpenMetafile
// never gets a null name.
void *MetafileCodec::ReadFile(const char *name, UINT32 *width, UINT32 *height, UINT32 wantedWidth,
                              UINT32 wantedHeight, COLORREF background, UINT32 flags) {
    // A missing file is error 2 where the file source fails to open it.
    return ReadOpened(
        *this, name != nullptr, width, height, [&] { return OpenMetafile(name, wantedWidth, wantedHeight); },
        wantedWidth, wantedHeight, background, flags);
}

void *MetafileCodec::ReadSource(CPXIO &io, UINT32 *width, UINT32 *height, UINT32 wantedWidth, UINT32 wantedHeight,
                                COLORREF background, UINT32 flags) {
    return ReadOpened(
        *this, true, width, height, [&] { return OpenMetafile(io, wantedWidth, wantedHeight); }, wantedWidth,
        wantedHeight, background, flags);
}

// Takes over `wmf` and deletes it on every way out. The new enhanced metafile is built from a copy
// of its bits and does not depend on it.
HENHMETAFILE MetafileCodec::FromWindowsMetafile(HMETAFILE wmf) {
    OwnedMetafile owned(wmf);
    const UINT size = GetMetaFileBitsEx(wmf, 0, nullptr);
    if (size == 0) {
        error = kErrBadMetafile;
        return nullptr;
    }
    std::vector<BYTE> bits(size);
    if (GetMetaFileBitsEx(wmf, size, bits.data()) != size) {
        error = kErrBadMetafile;
        return nullptr;
    }
    ScreenDc screen;
    // Such a metafile states no size of its own, so it is given a square of 10 by 10 millimetres;
    // the anisotropic mode lets each axis scale separately.
    const METAFILEPICT pict{MM_ANISOTROPIC, kBareMetafileExtent, kBareMetafileExtent, nullptr};
    HENHMETAFILE h = SetWinMetaFileBits(size, bits.data(), screen.Get(), &pict);
    if (!h) error = kErrBadMetafile;
    return h;
}

// Tries the forms in order: enhanced, plain Windows, then placeable, which is read as bytes
// through a file source. The first two failures are not errors, as they only lead on to the next
// form.
HENHMETAFILE MetafileCodec::OpenMetafile(const char *name, UINT32 wantedWidth, UINT32 wantedHeight) {
    if (HENHMETAFILE h = GetEnhMetaFileA(name)) return h;
    if (HMETAFILE wmf = GetMetaFileA(name)) return FromWindowsMetafile(wmf);
    CPXIO io;
    int openError = kErrNone;
    if (!io.OpenFileSource(name, openError)) {
        error = kErrCannotOpen;
        return nullptr;
    }
    HENHMETAFILE h = ReadPlaceable(io, wantedWidth, wantedHeight);
    // The source can be closed before the handle is used, because the metafile was built from
    // bytes already read into memory.
    io.Close();
    return h;
}

namespace {

// The source's bytes from where it stands, in a buffer kReadSlack longer
// than the source; 27 (no bytes), 1 or 3 on failure.
int ReadSourceBytes(CPXIO &io, std::vector<uint8_t> &bytes) {
    UINT32 size = 0;
    // An empty source is refused here, so the callers always have at least one byte to work on.
    if (!io.GetSize(&size) || size == 0) return kErrBadMetafile;
    const auto buffer = CheckedSize({size}, kReadSlack);
    if (!buffer) return kErrNoMemory;
    bytes.assign(*buffer, 0);
    if (!io.ReadExact(bytes.data(), size)) return kErrRead;
    // Drops the slack from the length, which the callers use as the file's size: a 1000-byte
    // source is read into 2024 bytes and ends as 1000.
    bytes.resize(size);
    return kErrNone;
}

}  // namespace

// Follows the same order as opening by name, but on one copy of the source's bytes, so the source
// is read only once.
HENHMETAFILE MetafileCodec::OpenMetafile(CPXIO &io, UINT32 wantedWidth, UINT32 wantedHeight) {
    std::vector<uint8_t> bytes;
    error = ReadSourceBytes(io, bytes);
    if (error != kErrNone) return nullptr;
    const UINT size = static_cast<UINT>(bytes.size());
    if (HENHMETAFILE h = SetEnhMetaFileBits(size, bytes.data())) return h;
    if (HMETAFILE wmf = SetMetaFileBitsEx(size, bytes.data())) return FromWindowsMetafile(wmf);
    return FromPlaceableBytes(bytes.data(), bytes.size(), wantedWidth, wantedHeight);
}

// Goes straight to the placeable form, because opening by name has already tried the other two.
HENHMETAFILE MetafileCodec::ReadPlaceable(CPXIO &io, UINT32 wantedWidth, UINT32 wantedHeight) {
    std::vector<uint8_t> bytes;
    error = ReadSourceBytes(io, bytes);
    if (error != kErrNone) return nullptr;
    return FromPlaceableBytes(bytes.data(), bytes.size(), wantedWidth, wantedHeight);
}

// Converts Windows metafile bits, with or without a placeable header, to an enhanced metafile.
// Without the header the wanted sizes serve as the extents and all the bytes are passed on.
HENHMETAFILE MetafileCodec::FromPlaceableBytes(const uint8_t *bytes, size_t size, UINT32 wantedWidth,
                                               UINT32 wantedHeight) {
    METAFILEPICT pict{MM_ANISOTROPIC, static_cast<LONG>(wantedWidth), static_cast<LONG>(wantedHeight), nullptr};
    size_t start = 0;
    // The length is tested first, so a file shorter than the header is not read past its end.
    if (size >= kPlaceableBytes && ReadLE32(bytes) == kPlaceableKey) {
        const PlaceableBox box = BoxOf(bytes);
        if (!BoxUsable(box)) {
            error = kErrBadMetafile;
            return nullptr;
        }
        // Converts the box to hundredths of a millimetre: 2880 units at 1440 per inch give 5080.
        // The widest possible box, 65535 units, times 2540 is 166458900 and still fits in 32 bits.
        pict.xExt = static_cast<LONG>(static_cast<uint32_t>(box.right - box.left) * 2540u / box.inch);
        pict.yExt = static_cast<LONG>(static_cast<uint32_t>(box.bottom - box.top) * 2540u / box.inch);
        // The Windows metafile follows the header: it is the rest of the file.
        start = kPlaceableBytes;
        // Kept for ReadHandle, which works out the pixel size from this box rather than from the
        // converted metafile's frame.
        std::memcpy(placeable, bytes, kPlaceableBytes);
    }
    ScreenDc screen;
    HENHMETAFILE h = SetWinMetaFileBits(static_cast<UINT>(size - start), bytes + start, screen.Get(), &pict);
    if (!h) {
        DebugMessage(3, "SetWinMetaFileBits failed GetLastError = %d\n", static_cast<int>(GetLastError()));
        error = kErrSetWinMetaFileBits;
    }
    return h;
}

// Settles the pixel size, plays the metafile onto a filled bitmap of that size and converts the
// bitmap to the caller's format. The metafile stays the caller's. The two sizes are set to 0 first
// and filled in only at the end.
void *MetafileCodec::ReadHandle(HENHMETAFILE metafile, UINT32 *width, UINT32 *height, UINT32 wantedWidth,
                                UINT32 wantedHeight, COLORREF background, UINT32 flags) {
    if (!width || !height) {
        error = kErrBadArgument;
        return nullptr;
    }
    *width = 0;
    *height = 0;
    ENHMETAHEADER header{};
    if (GetEnhMetaFileHeader(metafile, kHeaderRead, &header) == 0) {
        error = kErrBadMetafile;
        return nullptr;
    }
    ScreenDc screen;
    if (!screen.Get()) {
        error = kErrGdiObject;
        return nullptr;
    }
    int64_t w = 0, h = 0;
    // The caller's size comes first, then the box of a placeable header, and last the frame in the
    // enhanced header.
    if (flags & kMetafileWantedSize) {
        w = wantedWidth;
        h = wantedHeight;
    } else if (ReadLE32(placeable) == kPlaceableKey) {
        const PlaceableBox box = BoxOf(placeable);
        if (!BoxUsable(box)) {
            error = kErrBadMetafile;
            return nullptr;
        }
        // 2880 units at 1440 per inch on a screen of 96 pixels per inch come to 191.99, which is
        // cut to 191.
        w = TruncToInt64((box.right - box.left) * 2540.0 / box.inch * kPlaceablePixelFactor *
                         GetDeviceCaps(screen.Get(), LOGPIXELSX));
        h = TruncToInt64((box.bottom - box.top) * 2540.0 / box.inch * kPlaceablePixelFactor *
                         GetDeviceCaps(screen.Get(), LOGPIXELSY));
    } else {
        const SIZEL mm = header.szlMillimeters, device = header.szlDevice;
        // The millimetre sizes are divisors below, so zero or negative values must be turned away
        // here.
        if (mm.cx <= 0 || mm.cy <= 0 || device.cx <= 0 || device.cy <= 0) {
            error = kErrBadMetafile;
            return nullptr;
        }
        // Dividing by the device's width in hundredths of a millimetre and multiplying by its
        // pixels turns frame units into pixels: on a device 320 mm and 1920 pixels wide, an edge
        // at 5080 lands at 304.8, cut to 304.
        const double fx = 1 / (mm.cx * 100.0);
        const double dx = device.cx;
        // The vertical factor and device height pass through single precision.
        const double fy = static_cast<float>(1 / (mm.cy * 100.0));
        const double dy = static_cast<float>(device.cy);
        const RECTL &f = header.rclFrame;
        // Each edge is cut to a whole pixel before the subtraction, which can differ from cutting
        // the difference: edges at 10.6 and 20.4 give 20 - 10 = 10, not 9.
        w = TruncToInt64(f.right * fx * dx) - TruncToInt64(f.left * fx * dx);
        h = TruncToInt64(f.bottom * fy * dy) - TruncToInt64(f.top * fy * dy);
    }
    // The wanted sizes are now percentages of the size found above: 50 of a width of 640 gives
    // 320.
    if (flags & kMetafilePercent) {
        w = TruncToInt64(static_cast<double>(wantedWidth) * 0.01 * static_cast<double>(w));
        h = TruncToInt64(static_cast<double>(wantedHeight) * 0.01 * static_cast<double>(h));
    }
    // Also catches sizes that came out as 0 because the picture is smaller than one pixel or the
    // percentage is very low.
    if (w <= 0 || h <= 0) {
        error = kErrBadMetafile;
        return nullptr;
    }
    // The bitmap the picture is played on has the screen's 32 bits a pixel.
    if (w > INT32_MAX || h > INT32_MAX || !CheckedSize({static_cast<uint64_t>(w), static_cast<uint64_t>(h), 4})) {
        error = kErrNoMemory;
        return nullptr;
    }
    const int iw = static_cast<int>(w), ih = static_cast<int>(h);
    if (!ReportProgress(1, kReadSteps)) {
        error = kErrCancelled;
        return nullptr;
    }
    MemoryDc memory(screen.Get());
    if (!memory.Get()) {
        error = kErrGdiObject;
        return nullptr;
    }
    // Made for the screen DC, not the memory DC: a new memory DC holds a monochrome bitmap, and a
    // bitmap compatible with it would be monochrome as well.
    OwnedObject bitmap(CreateCompatibleBitmap(screen.Get(), iw, ih));
    if (!bitmap.Get()) {
        error = kErrCompatibleBitmap;
        return nullptr;
    }
    {
        // The inner block ends the selection before the bitmap is read, because GetDIBits requires
        // that the bitmap is not selected into a DC.
        Selection selected(memory.Get(), bitmap.Get());
        OwnedObject brush(CreateSolidBrush(background));
        if (!selected.Ok() || !brush.Get()) {
            error = kErrGdiObject;
            return nullptr;
        }
        const RECT area{0, 0, iw, ih};
        // A metafile need not paint its whole area, so the background has to be laid down before
        // it is played.
        FillRect(memory.Get(), &area, static_cast<HBRUSH>(brush.Get()));
        if (!ReportProgress(2, kReadSteps)) {
            error = kErrCancelled;
            return nullptr;
        }
        // The picture is stretched to fill `area`, so the size chosen above decides the scale on
        // both axes.
        PlayEnhMetaFile(memory.Get(), metafile, &area);
        if (!ReportProgress(3, kReadSteps)) {
            error = kErrCancelled;
            return nullptr;
        }
    }
    ImageWorker worker;
    OutputImageBuffer out;
    if (flags & kMetafileDib) {
        // The DIB arrives in a global block, while callers receive an output buffer, so it is
        // copied and the block is freed at the end of this branch.
        GlobalBlock dib(HBITMAPToDIB(worker, static_cast<HBITMAP>(bitmap.Get()), nullptr));
        const SIZE_T bytes = dib.p ? GlobalSize(dib.p) : 0;
        if (!dib.p || bytes == 0 || bytes > kMaxCallerBlock) {
            // A DIB that exists but has an unusable size counts as a memory error; without a DIB,
            // the worker holds the reason.
            error = dib.p ? kErrNoMemory : worker.error;
            return nullptr;
        }
        if (!out.Alloc(static_cast<UINT32>(bytes))) {
            error = kErrNoMemory;
            return nullptr;
        }
        std::memcpy(out.Data(), dib.p, bytes);
    } else {
        const auto bytes = CheckedSize({static_cast<uint64_t>(w), static_cast<uint64_t>(h), 3});
        if (!bytes || !out.Alloc(*bytes)) {
            error = kErrNoMemory;
            return nullptr;
        }
        if (!HBITMAPToRGB(worker, static_cast<HBITMAP>(bitmap.Get()), screen.Get(), nullptr,
                          static_cast<BYTE *>(out.Data()))) {
            error = worker.error;
            return nullptr;
        }
    }
    *width = static_cast<UINT32>(w);
    *height = static_cast<UINT32>(h);
    // The sizes are set just before this, once the pixels are complete, so a failure at any
    // earlier step leaves them at 0.
    return out.Release();
}

// Records the image as a single bitmap drawing in a new enhanced metafile, which the caller must
// delete. WriteEMF records with StretchDIBits, WriteWMF with SetDIBitsToDevice and the anisotropic
// mode.
HENHMETAFILE MetafileCodec::Record(const BYTE *rgb, UINT32 width, UINT32 height, bool windowsMetafile) {
    ImageWorker worker;
    GlobalBlock dib(RGBToDIB(worker, rgb, width, height, nullptr, 0));
    if (!dib.p) {
        error = worker.error;
        return nullptr;
    }
    ScreenDc screen;
    if (!screen.Get()) {
        error = kErrGdiObject;
        return nullptr;
    }
    HDC s = screen.Get();
    const int dpiX = GetDeviceCaps(s, LOGPIXELSX), dpiY = GetDeviceCaps(s, LOGPIXELSY);
    const int64_t horzRes = GetDeviceCaps(s, HORZRES), vertRes = GetDeviceCaps(s, VERTRES);
    if (horzRes <= 0 || vertRes <= 0 || width > INT32_MAX || height > INT32_MAX) {
        error = kErrGdiObject;
        return nullptr;
    }
    // The frame in hundredths of a millimetre, in 64 bits.
    const int64_t right = int64_t{width} * GetDeviceCaps(s, HORZSIZE) * 100 / horzRes;
    // Pixels are scaled by the screen's physical size: on a screen 1080 pixels and 270 mm high,
    // 540 rows give 540 * 270 * 100 / 1080 = 13500, or 135 mm.
    const int64_t bottom = int64_t{height} * GetDeviceCaps(s, VERTSIZE) * 100 / vertRes;
    const RECT frame{0, 0, static_cast<LONG>(std::min<int64_t>(right, INT32_MAX)),
                     static_cast<LONG>(std::min<int64_t>(bottom, INT32_MAX))};
    // The null file name keeps the metafile in memory, where the writers fetch its bits.
    HDC dc = CreateEnhMetaFileA(s, nullptr, &frame, "");
    if (!dc) {
        error = kErrGdiObject;
        return nullptr;
    }
    // The mode has to be set first, as extents take effect only in the isotropic and anisotropic
    // modes. Equal window and viewport extents then make one logical unit one pixel.
    SetMapMode(dc, windowsMetafile ? MM_ANISOTROPIC : MM_ISOTROPIC);
    SetWindowExtEx(dc, dpiX, dpiY, nullptr);
    SetViewportExtEx(dc, dpiX, dpiY, nullptr);
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    const auto *info = static_cast<const BITMAPINFO *>(dib.p);
    const BYTE *bits = DIBPixelStart(worker, dib.p);
    const int lines = windowsMetafile
                          ? SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, height, bits, info, DIB_RGB_COLORS)
                          : StretchDIBits(dc, 0, 0, w, h, 0, 0, w, h, bits, info, DIB_RGB_COLORS, SRCCOPY);
    // Closed before the result of the drawing is tested, because closing is what ends the
    // recording DC, also after a failed drawing.
    HENHMETAFILE metafile = CloseEnhMetaFile(dc);
    // Both drawing calls return the number of lines they handled, so fewer than the height means
    // the picture is incomplete and the metafile is dropped.
    if (lines < h || !metafile) {
        if (metafile) DeleteEnhMetaFile(metafile);
        error = kErrGdiObject;
        return nullptr;
    }
    return metafile;
}

// Gives the size the output reports after the write, or 0 if an error was recorded or the size
// cannot be had.
UINT32 MetafileCodec::Finish(CPXIO &io) {
    if (error != kErrNone) return 0;
    UINT32 size = 0;
    return io.GetSize(&size) ? size : 0;
}

UINT32 MetafileCodec::WriteEMF(CPXIO &io, const BYTE *rgb, UINT32 width, UINT32 height) {
    OwnedEnhMetafile metafile(Record(rgb, width, height, false));
    if (!metafile.Get()) return 0;
    // The first call only asks for the size; the second must deliver exactly that many bytes.
    const UINT size = GetEnhMetaFileBits(metafile.Get(), 0, nullptr);
    if (size == 0) {
        error = kErrEmfNoBits;
        return 0;
    }
    std::vector<BYTE> bits(size);
    if (GetEnhMetaFileBits(metafile.Get(), size, bits.data()) != size) {
        error = kErrEmfNoBits;
        return 0;
    }
    // A failed write needs no return of its own, since Finish turns the recorded error into 0.
    if (!io.Write(bits.data(), size)) error = kErrWrite;
    return Finish(io);
}

UINT32 MetafileCodec::WriteWMF(CPXIO &io, const BYTE *rgb, UINT32 width, UINT32 height, bool placeableHeader) {
    OwnedEnhMetafile metafile(Record(rgb, width, height, true));
    if (!metafile.Get()) return 0;
    ScreenDc screen;
    // Converts the recorded enhanced metafile to Windows metafile records. The size is asked for
    // before anything is written, so a metafile that cannot be converted leaves the output
    // untouched.
    const UINT size = GetWinMetaFileBits(metafile.Get(), 0, nullptr, MM_ANISOTROPIC, screen.Get());
    if (size == 0) {
        error = kErrEmfNoBits;
        return 0;
    }
    if (placeableHeader) {
        ENHMETAHEADER header{};
        uint8_t head[kPlaceableBytes];
        // The placeable header must come directly before the metafile bits, which is where
        // FromPlaceableBytes expects them on reading. A frame too large for 16-bit sides is
        // reported as a write error too.
        if (GetEnhMetaFileHeader(metafile.Get(), kHeaderRead, &header) == 0 ||
            !MakePlaceableHeader(header.rclFrame, head) || !io.Write(head, kPlaceableBytes)) {
            error = kErrWrite;
            return 0;
        }
    }
    std::vector<BYTE> bits(size);
    if (GetWinMetaFileBits(metafile.Get(), size, bits.data(), MM_ANISOTROPIC, screen.Get()) != size) {
        error = kErrEmfNoBits;
        return 0;
    }
    if (!io.Write(bits.data(), size)) error = kErrWrite;
    return Finish(io);
}
