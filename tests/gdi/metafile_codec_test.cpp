// The metafile reader and writers: the bytes written (placeable header, WMF
// and EMF headers), the picture sizes a read chooses, progress, and errors.
#include "core/byte_order.h"
#include "gdi/test_hooks.h"
#include "imaging/progress_probe.h"
#include "pexilar30.h"
#include "support/dib_canvas.h"
#include "support/io_fixtures.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Le32(const Bytes &b, size_t at) { return ReadLE32(b.data() + at); }
uint16_t Le16(const Bytes &b, size_t at) { return ReadLE16(b.data() + at); }
void Set32(Bytes &b, size_t at, uint32_t v) { WriteLE32(b.data() + at, v); }

// The image written to a file by one of the writers; its size is checked
// against the writer's result.
Bytes Write(bool wmf, const Bytes &rgb, UINT32 w, UINT32 h, UINT32 flags) {
    pxtest::MemoryDest dest;
    const UINT32 size = wmf ? _PX3WriteRGBToWMF(dest, rgb.data(), w, h, flags)
                            : _PX3WriteRGBToEMF(dest, rgb.data(), w, h, flags);
    EXPECT_EQ(_PX3GetLastError(), 0);
    Bytes out = dest.Written();
    EXPECT_EQ(size, out.size());
    return out;
}

// A placeable file: the 22-byte header (checksum made) and a Windows
// metafile of nothing but its header and META_EOF.
Bytes Placeable(int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t inch) {
    const uint8_t wmf[] = {1, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
    Bytes b(22 + sizeof wmf);
    std::memcpy(b.data() + 22, wmf, sizeof wmf);
    Set32(b, 0, 0x9AC6CDD7);
    const int16_t box[4] = {left, top, right, bottom};
    for (int i = 0; i < 4; ++i) {
        b[6 + 2 * i] = static_cast<uint8_t>(box[i]);
        b[7 + 2 * i] = static_cast<uint8_t>(static_cast<uint16_t>(box[i]) >> 8);
    }
    b[14] = static_cast<uint8_t>(inch);
    b[15] = static_cast<uint8_t>(inch >> 8);
    uint16_t sum = 0;
    for (int i = 0; i < 10; ++i) sum ^= Le16(b, 2 * i);
    b[20] = static_cast<uint8_t>(sum);
    b[21] = static_cast<uint8_t>(sum >> 8);
    return b;
}

// The screen figures from which GDI makes an enhanced metafile's frame.
struct ScreenMetrics {
    uint32_t mmWide, mmHigh, pxWide, pxHigh;
};

ScreenMetrics Screen() {
    HDC screen = GetDC(nullptr);
    const ScreenMetrics m{static_cast<uint32_t>(GetDeviceCaps(screen, HORZSIZE)),
                          static_cast<uint32_t>(GetDeviceCaps(screen, VERTSIZE)),
                          static_cast<uint32_t>(GetDeviceCaps(screen, HORZRES)),
                          static_cast<uint32_t>(GetDeviceCaps(screen, VERTRES))};
    ReleaseDC(nullptr, screen);
    return m;
}

struct ReadResult {
    void *image = nullptr;
    UINT32 w = 0, h = 0;
    int error = -1;
    ~ReadResult() {
        if (image) GlobalFree(image);
    }
};

void ReadFile(const std::string &name, UINT32 ww, UINT32 wh, UINT32 flags, ReadResult &r, COLORREF back = 0) {
    r.image = _PX3ReadMetafile(name.c_str(), &r.w, &r.h, ww, wh, back, flags);
    r.error = _PX3GetLastError();
}

TEST(MetafileWrite, PlaceableHeaderWmfAndEmfHeaderBytes) {
    const Bytes rgb = pxtest::PseudoRandomBytes(100 * 50 * 3, 5);
    // The frame: 100 x 50 pixels in the screen's size in millimetres over its
    // pixels (270 x 203 mm over 1024 x 768 on our layer; the platform's own
    // figures elsewhere).
    const ScreenMetrics m = Screen();
    const uint32_t frameRight = 100 * m.mmWide * 100 / m.pxWide, frameBottom = 50 * m.mmHigh * 100 / m.pxHigh;
    const Bytes p = Write(true, rgb, 100, 50, 1);
    ASSERT_GT(p.size(), 40u);
    const uint8_t key[6] = {0xD7, 0xCD, 0xC6, 0x9A, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(p.data(), key, 6), 0);
    EXPECT_EQ(Le16(p, 6), 0);
    EXPECT_EQ(Le16(p, 8), 0);
    EXPECT_EQ(Le16(p, 10), frameRight * 1000 / 2540);
    EXPECT_EQ(Le16(p, 12), frameBottom * 1000 / 2540);
    EXPECT_EQ(p[14], 0xE8);
    EXPECT_EQ(p[15], 0x03);
    EXPECT_EQ(Le32(p, 16), 0u);
    uint16_t all = 0;
    for (int i = 0; i < 11; ++i) all ^= Le16(p, 2 * i);
    EXPECT_EQ(all, 0);
    const uint8_t wmfHead[6] = {0x01, 0x00, 0x09, 0x00, 0x00, 0x03};
    EXPECT_EQ(std::memcmp(p.data() + 22, wmfHead, 6), 0);
    EXPECT_EQ(Le32(p, 22 + 6) * 2, p.size() - 22);
    // Without flag 1 the Windows metafile alone, the same bytes.
    const Bytes bare = Write(true, rgb, 100, 50, 0);
    EXPECT_EQ(bare, Bytes(p.begin() + 22, p.end()));
    const Bytes e = Write(false, rgb, 100, 50, 1);
    ASSERT_GT(e.size(), 108u);
    EXPECT_EQ(Le32(e, 0), 1u);
    EXPECT_EQ(std::memcmp(e.data() + 40, " EMF", 4), 0);
    EXPECT_EQ(Le32(e, 48), e.size());
    EXPECT_EQ(Le32(e, 52), 6u);
    EXPECT_EQ(Le16(e, 56), 1);
    EXPECT_EQ(Le32(e, 24 + 8), frameRight);
    EXPECT_EQ(Le32(e, 24 + 12), frameBottom);
    // The file-type guess knows all three.
    for (const auto &[bytes, type] : {std::pair{p, 7}, std::pair{bare, 7}, std::pair{e, 8}}) {
        pxtest::MemorySource src(bytes);
        EXPECT_EQ(_PX3GuessFileType(src), type);
    }
}

TEST(MetafileWrite, WideBoxLowersTheUnitsPerInch) {
    // 20000 pixels make a frame of 527343 hundredths of a millimetre, which at
    // 1000 units per inch would not fit 16 bits.
    const Bytes rgb(20000 * 3, 0x80);
    const Bytes p = Write(true, rgb, 20000, 1, 1);
    ASSERT_GT(p.size(), 22u);
    const ScreenMetrics m = Screen();
    const uint32_t frameRight = 20000u * (m.mmWide * 100u) / m.pxWide;
    const uint16_t inch = Le16(p, 14);
    EXPECT_LT(inch, 1000);
    EXPECT_EQ(Le16(p, 10), frameRight * inch / 2540);
    EXPECT_GT(frameRight * (inch + 1u) / 2540, 32767u);  // the largest unit that fits
    uint16_t all = 0;
    for (int i = 0; i < 11; ++i) all ^= Le16(p, 2 * i);
    EXPECT_EQ(all, 0);
}

TEST(MetafileWrite, ErrorsReturnZero) {
    const Bytes rgb(4 * 4 * 3, 1);
    const size_t objects = pxw::LiveGdiObjects();
    pxtest::MemoryDest dest;
    EXPECT_EQ(_PX3WriteRGBToWMF(dest, rgb.data(), 0, 4, 1), 0u);
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_EQ(pxw::LiveGdiObjects(), objects);
    // Destinations: none, not one, too small.
    EXPECT_EQ(_PX3WriteRGBToWMF(nullptr, rgb.data(), 4, 4, 0), 0u);
    EXPECT_EQ(_PX3GetLastError(), 5);
    int notADestination = 0;
    EXPECT_EQ(_PX3WriteRGBToEMF(&notADestination, rgb.data(), 4, 4, 0), 0u);
    EXPECT_EQ(_PX3GetLastError(), 38);
    pxtest::MemoryDest tiny(30);
    EXPECT_EQ(_PX3WriteRGBToWMF(tiny, rgb.data(), 4, 4, 1), 0u);
    EXPECT_EQ(_PX3GetLastError(), 4);
    EXPECT_EQ(_PX3WriteRGBToEMF(tiny, nullptr, 4, 4, 0), 0u);
    EXPECT_EQ(_PX3GetLastError(), 5);
}

// Each GDI call of the recording failing in turn: zero, its code, and no
// GDI object left behind.
TEST(MetafileWrite, GdiFailuresReturnZero) {
    const Bytes rgb(4 * 4 * 3, 1);
    struct Case {
        const char *name;
        const char *failCall;
        bool wmf;
        int error;
    } cases[] = {
        {"recording refused", "CreateEnhMetaFileA", true, 10},
        {"recording refused (EMF)", "CreateEnhMetaFileA", false, 10},
        {"a line short", "SetDIBitsToDevice", true, 10},
        {"a line short (EMF)", "StretchDIBits", false, 10},
        {"no Windows metafile bits", "GetWinMetaFileBits", true, 42},
        {"no EMF bits", "GetEnhMetaFileBits", false, 42},
        {"no header for the box", "GetEnhMetaFileHeader", true, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const size_t objects = pxw::LiveGdiObjects();
        pxtest::MemoryDest dest;
        pxw::FailNextCall(c.failCall);
        const UINT32 size = c.wmf ? _PX3WriteRGBToWMF(dest, rgb.data(), 4, 4, 1)
                                  : _PX3WriteRGBToEMF(dest, rgb.data(), 4, 4, 0);
        pxw::FailNextCall("");
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(_PX3GetLastError(), c.error);
        EXPECT_EQ(pxw::LiveGdiObjects(), objects);
    }
}

TEST(MetafileRead, PictureSizeRules) {
    pxtest::TempDir dir;
    const std::string placeable = dir.File("box.wmf");
    pxtest::WriteFileBytes(placeable, Placeable(0, 0, 1000, 1000, 1000));
    // A Windows metafile without a placeable header is set with extents of
    // 1000 x 1000 hundredths of a millimetre: 37 x 37 on the screen.
    const std::string bare = dir.File("bare.wmf");
    const Bytes p = Placeable(0, 0, 1000, 1000, 1000);
    pxtest::WriteFileBytes(bare, Bytes(p.begin() + 22, p.end()));
    // Our own EMF of 100 x 50: its frame, truncated twice, is 99 x 49.
    const std::string emf = dir.File("own.emf");
    pxtest::WriteFileBytes(emf, Write(false, Bytes(100 * 50 * 3, 9), 100, 50, 0));
    struct Case {
        const std::string *file;
        UINT32 wantedW, wantedH, flags;
        UINT32 w, h;
    } cases[] = {
        {&placeable, 0, 0, 0, 95, 95},      // one inch at 96 dpi: 95 pixels
        {&placeable, 200, 100, 1, 200, 100},
        {&placeable, 50, 50, 4, 47, 47},    // percentages of 95
        {&placeable, 200, 100, 5, 400, 100},  // wanted, then percentages of it
        {&bare, 0, 0, 0, 37, 37},
        {&emf, 0, 0, 0, 99, 49},
        {&emf, 30, 40, 1, 30, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(*c.file + " flags " + std::to_string(c.flags));
        ReadResult r;
        ReadFile(*c.file, c.wantedW, c.wantedH, c.flags, r, RGB(10, 20, 30));
        ASSERT_NE(r.image, nullptr) << r.error;
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(r.w, c.w);
        EXPECT_EQ(r.h, c.h);
        EXPECT_EQ(GlobalSize(r.image), static_cast<SIZE_T>(c.w) * c.h * 3);
    }
    // With flag 2 a packed DIB of the screen's depth.
    ReadResult d;
    ReadFile(placeable, 0, 0, 2, d);
    ASSERT_NE(d.image, nullptr);
    BITMAPINFOHEADER h;
    std::memcpy(&h, d.image, sizeof h);
    EXPECT_EQ(h.biWidth, 95);
    EXPECT_EQ(h.biHeight, 95);
    EXPECT_EQ(h.biBitCount, 32);
}

TEST(MetafileRead, BadInputErrors) {
    pxtest::TempDir dir;
    auto file = [&](const char *name, const Bytes &b) {
        pxtest::WriteFileBytes(dir.File(name), b);
        return dir.File(name);
    };
    const std::string good = file("good.wmf", Placeable(0, 0, 100, 100, 1000));
    Bytes emfBytes = Write(false, Bytes(8 * 8 * 3, 9), 8, 8, 0);
    Bytes noMillimetres = emfBytes;
    Set32(noMillimetres, 80, 0);
    Bytes negativeDevice = emfBytes;
    Set32(negativeDevice, 76, 0xFFFFFF00u);
    Bytes keyThenJunk = Placeable(0, 0, 100, 100, 1000);
    keyThenJunk[22] = 7;
    struct Case {
        const char *name;
        std::string path;
        UINT32 wantedW, wantedH, flags;
        int error;
    } cases[] = {
        {"missing file", dir.File("none.wmf"), 0, 0, 0, 2},
        {"empty file", file("empty.wmf", {}), 0, 0, 0, 27},
        {"no metafile at all", file("text.wmf", Bytes(100, 'x')), 0, 0, 0, 41},
        {"placeable key, then no metafile", file("junk.wmf", keyThenJunk), 0, 0, 0, 41},
        {"inch 0", file("inch0.wmf", Placeable(0, 0, 100, 100, 0)), 0, 0, 0, 27},
        {"empty box", file("empty_box.wmf", Placeable(10, 0, 10, 100, 1000)), 0, 0, 0, 27},
        {"inverted box", file("inverted.wmf", Placeable(0, 100, 100, 0, 1000)), 0, 0, 0, 27},
        {"no millimetres", file("mm0.emf", noMillimetres), 0, 0, 0, 27},
        {"negative device", file("dev.emf", negativeDevice), 0, 0, 0, 27},
        {"zero wanted size", good, 0, 10, 1, 27},
        {"zero percent", good, 0, 50, 4, 27},
        {"picture too large", good, 100000, 100000, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const size_t objects = pxw::LiveGdiObjects();
        ReadResult r;
        ReadFile(c.path, c.wantedW, c.wantedH, c.flags, r);
        EXPECT_EQ(r.image, nullptr);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.w, 0u);
        EXPECT_EQ(pxw::LiveGdiObjects(), objects);
    }
    UINT32 w = 1, h = 1;
    EXPECT_EQ(_PX3ReadMetafile(nullptr, &w, &h, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(_PX3ReadMetafile(good.c_str(), nullptr, &h, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 5);
    // A handle that is no enhanced metafile, or one deleted.
    EXPECT_EQ(_PX3ReadMetafileHandle(nullptr, &w, &h, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 27);
    HENHMETAFILE m = SetEnhMetaFileBits(static_cast<UINT>(emfBytes.size()), emfBytes.data());
    ASSERT_NE(m, nullptr);
    void *image = _PX3ReadMetafileHandle(m, &w, &h, 0, 0, 0, 0);
    EXPECT_NE(image, nullptr);
    EXPECT_EQ(w, 7u);  // 8 pixels' frame, truncated
    GlobalFree(image);
    EXPECT_TRUE(DeleteEnhMetaFile(m));  // the read left it to the caller
    EXPECT_EQ(_PX3ReadMetafileHandle(m, &w, &h, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 27);
}

TEST(MetafileRead, BackgroundFillsWhatThePictureLeaves) {
    // The placeable file above draws nothing: the background is the picture.
    pxtest::TempDir dir;
    const std::string name = dir.File("empty.wmf");
    pxtest::WriteFileBytes(name, Placeable(0, 0, 100, 50, 100));
    ReadResult r;
    ReadFile(name, 0, 0, 0, r, RGB(200, 100, 50));
    ASSERT_NE(r.image, nullptr);
    const auto *px = static_cast<const uint8_t *>(r.image);
    for (size_t i = 0; i < static_cast<size_t>(r.w) * r.h; ++i)
        ASSERT_TRUE(px[3 * i] == 200 && px[3 * i + 1] == 100 && px[3 * i + 2] == 50) << i;
}

TEST(MetafileRead, ProgressStepsAndCancels) {
    pxtest::TempDir dir;
    const std::string name = dir.File("p.wmf");
    pxtest::WriteFileBytes(name, Placeable(0, 0, 100, 100, 1000));
    {
        ProgressProbe probe;
        ReadResult r;
        ReadFile(name, 0, 0, 0, r);
        ASSERT_NE(r.image, nullptr);
        EXPECT_EQ(probe.calls, (std::vector<std::pair<int, int>>{{0, 4}, {1, 4}, {2, 4}, {3, 4}}));
    }
    for (int cancelAt = 1; cancelAt <= 4; ++cancelAt) {
        SCOPED_TRACE(cancelAt);
        const size_t objects = pxw::LiveGdiObjects();
        ProgressProbe probe(cancelAt);
        ReadResult r;
        ReadFile(name, 0, 0, 0, r);
        EXPECT_EQ(r.image, nullptr);
        EXPECT_EQ(r.error, 14);
        EXPECT_EQ(probe.calls.size(), static_cast<size_t>(cancelAt));
        EXPECT_EQ(pxw::LiveGdiObjects(), objects);
    }
    // A caller's handle has no opening step.
    HENHMETAFILE m = SetWinMetaFileBits(24, Placeable(0, 0, 1, 1, 1).data() + 22, nullptr, nullptr);
    ASSERT_NE(m, nullptr);
    ProgressProbe probe;
    UINT32 w = 0, h = 0;
    void *image = _PX3ReadMetafileHandle(m, &w, &h, 10, 10, 0, 1);
    EXPECT_NE(image, nullptr);
    EXPECT_EQ(probe.calls, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}}));
    GlobalFree(image);
    DeleteEnhMetaFile(m);
}

// Our own files read back at the image's size give the image back, as RGB
// rows and as a DIB (the screen's 32 bits, bottom-up B, G, R, x).
TEST(MetafileRoundTrip, OwnFilesGiveTheImageBack) {
    pxtest::TempDir dir;
    const UINT32 w = 13, h = 7;
    const Bytes rgb = pxtest::PseudoRandomBytes(w * h * 3, 77);
    for (int kind : {0, 1, 2}) {  // placeable WMF, bare WMF, EMF
        SCOPED_TRACE(kind);
        const std::string name = dir.File(kind == 2 ? "own.emf" : "own.wmf");
        pxtest::WriteFileBytes(name, Write(kind != 2, rgb, w, h, kind == 0 ? 1 : 0));
        ReadResult r;
        ReadFile(name, w, h, 1, r, RGB(1, 2, 3));
        ASSERT_NE(r.image, nullptr) << r.error;
        EXPECT_EQ(Bytes(static_cast<uint8_t *>(r.image), static_cast<uint8_t *>(r.image) + w * h * 3), rgb);
        ReadResult d;
        ReadFile(name, w, h, 3, d);
        ASSERT_NE(d.image, nullptr);
        const auto *dib = static_cast<const uint8_t *>(d.image);
        for (UINT32 y = 0; y < h; ++y)
            for (UINT32 x = 0; x < w; ++x) {
                const uint8_t *px = dib + 40 + (static_cast<size_t>(h - 1 - y) * w + x) * 4;
                const uint8_t *want = rgb.data() + (static_cast<size_t>(y) * w + x) * 3;
                ASSERT_TRUE(px[2] == want[0] && px[1] == want[1] && px[0] == want[2]) << x << "," << y;
            }
    }
}

// Inkscape's WMF of an SVG holding one 8 x 6 tile: its META_STRETCHDIB drawn
// at 8 x 6 and at twice that gives the tile, pixel for pixel.
TEST(MetafileRoundTrip, ThirdPartyDibRecordGivesItsTile) {
    const std::string name = std::string(PX3_CORPUS_DIR) + "/metafile/image.wmf";
    for (UINT32 scale : {1u, 2u}) {
        SCOPED_TRACE(scale);
        ReadResult r;
        ReadFile(name, 8 * scale, 6 * scale, 1, r, RGB(255, 0, 255));
        ASSERT_NE(r.image, nullptr) << r.error;
        const auto *px = static_cast<const uint8_t *>(r.image);
        for (UINT32 y = 0; y < 6 * scale; ++y)
            for (UINT32 x = 0; x < 8 * scale; ++x) {
                const UINT32 tx = x / scale, ty = y / scale;
                const uint8_t *p = px + (static_cast<size_t>(y) * 8 * scale + x) * 3;
                ASSERT_TRUE(p[0] == 30 * tx && p[1] == 40 * ty && p[2] == (7 * tx * ty) % 256) << x << "," << y;
            }
    }
}

// On the 8-bit palette screen the picture is drawn in the system palette: an
// image of static colours comes back exactly, and the DIB has 8 bits.
TEST(MetafileRoundTrip, EightBitScreen) {
    pxtest::ScreenMode mode(8);
    pxtest::TempDir dir;
    const uint8_t colours[4][3] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}};
    Bytes rgb;
    for (int i = 0; i < 6 * 5; ++i) rgb.insert(rgb.end(), colours[(i * 3 + i / 6) % 4], colours[(i * 3 + i / 6) % 4] + 3);
    const std::string name = dir.File("static.wmf");
    pxtest::WriteFileBytes(name, Write(true, rgb, 6, 5, 1));
    ReadResult r;
    ReadFile(name, 6, 5, 1, r);
    ASSERT_NE(r.image, nullptr) << r.error;
    EXPECT_EQ(Bytes(static_cast<uint8_t *>(r.image), static_cast<uint8_t *>(r.image) + rgb.size()), rgb);
    ReadResult d;
    ReadFile(name, 6, 5, 3, d);
    ASSERT_NE(d.image, nullptr);
    BITMAPINFOHEADER h;
    std::memcpy(&h, d.image, sizeof h);
    EXPECT_EQ(h.biBitCount, 8);
}

}  // namespace
