// The layer's metafiles: the recording DC and the EMF it makes, the checks on
// EMF and WMF bytes handed in, the conversion to a Windows metafile, and the
// metafile handles' life.
#include "core/byte_order.h"
#include "gdi/test_hooks.h"
#include "pexilar_win.h"
#include "support/metafile_maker.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Le32(const Bytes &b, size_t at) { return ReadLE32(b.data() + at); }
uint16_t Le16(const Bytes &b, size_t at) { return ReadLE16(b.data() + at); }
void Set32(Bytes &b, size_t at, uint32_t v) { WriteLE32(b.data() + at, v); }
void Set16(Bytes &b, size_t at, uint16_t v) { WriteLE16(b.data() + at, v); }

// A 24-bit bottom-up DIB of w x h with distinct pixel bytes.
struct Dib {
    BITMAPINFOHEADER h{};
    Bytes bits;
    Dib(int w, int hgt) {
        h.biSize = sizeof h;
        h.biWidth = w;
        h.biHeight = hgt;
        h.biPlanes = 1;
        h.biBitCount = 24;
        const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
        bits.resize(stride * static_cast<size_t>(hgt));
        for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    const BITMAPINFO *Info() const { return reinterpret_cast<const BITMAPINFO *>(&h); }
};

Bytes EmfBits(HENHMETAFILE m) {
    const UINT n = GetEnhMetaFileBits(m, 0, nullptr);
    Bytes b(n);
    if (n) {
        EXPECT_EQ(GetEnhMetaFileBits(m, n, b.data()), n);
    }
    return b;
}

Bytes WmfBits(HENHMETAFILE m, int mapMode = MM_ANISOTROPIC) {
    const UINT n = GetWinMetaFileBits(m, 0, nullptr, mapMode, nullptr);
    Bytes b(n);
    if (n) {
        EXPECT_EQ(GetWinMetaFileBits(m, n, b.data(), mapMode, nullptr), n);
    }
    return b;
}

// The recording WriteRGBToWMF makes: window and viewport 96 x 96 in
// `mapMode`, one DIB drawing at (0, 0).
HENHMETAFILE Record(const Dib &dib, int mapMode, bool stretch, const RECT *frame) {
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, frame, "");
    EXPECT_TRUE(dc);
    EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_ENHMETADC));
    EXPECT_EQ(SetMapMode(dc, mapMode), MM_TEXT);
    EXPECT_TRUE(SetWindowExtEx(dc, 96, 96, nullptr));
    EXPECT_TRUE(SetViewportExtEx(dc, 96, 96, nullptr));
    const int w = dib.h.biWidth, h = dib.h.biHeight;
    const int lines = stretch ? StretchDIBits(dc, 0, 0, w, h, 0, 0, w, h, dib.bits.data(), dib.Info(),
                                              DIB_RGB_COLORS, SRCCOPY)
                              : SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0,
                                                  static_cast<UINT>(h), dib.bits.data(), dib.Info(), DIB_RGB_COLORS);
    EXPECT_EQ(lines, h);
    HENHMETAFILE m = CloseEnhMetaFile(dc);
    EXPECT_TRUE(m);
    EXPECT_EQ(GetObjectType(dc), 0u);  // the recording DC is gone
    return m;
}

TEST(LayerMetafile, RecordingGivesTheEmfOfTheCallsMade) {
    const Dib dib(5, 3);
    const RECT frame{0, 0, 131, 79};
    HENHMETAFILE m = Record(dib, MM_ISOTROPIC, true, &frame);
    EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(m)), static_cast<DWORD>(OBJ_ENHMETAFILE));
    const Bytes b = EmfBits(m);
    ASSERT_GE(b.size(), 108u);
    EXPECT_EQ(Le32(b, 0), 1u);
    EXPECT_EQ(Le32(b, 4), 108u);
    EXPECT_EQ(std::memcmp(&b[40], " EMF", 4), 0);
    EXPECT_EQ(Le32(b, 48), b.size());  // nBytes
    EXPECT_EQ(Le32(b, 52), 6u);        // header, map mode, two extents, the DIB, EOF
    EXPECT_EQ(Le16(b, 56), 1);         // nHandles: entry 0 only
    // Bounds (device pixels, inclusive) and frame as given.
    const uint32_t expectRects[8] = {0, 0, 4, 2, 0, 0, 131, 79};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Le32(b, 8 + 4 * i), expectRects[i]) << i;
    // The reference device: the screen's 1024 x 768 pixels, 270 x 203 mm.
    EXPECT_EQ(Le32(b, 72), 1024u);
    EXPECT_EQ(Le32(b, 76), 768u);
    EXPECT_EQ(Le32(b, 80), 270u);
    EXPECT_EQ(Le32(b, 84), 203u);
    EXPECT_EQ(Le32(b, 100), 270000u);
    // The records in order, and the DIB record's parts.
    std::vector<uint32_t> types;
    size_t dibAt = 0;
    for (size_t at = 108; at < b.size(); at += Le32(b, at + 4)) {
        types.push_back(Le32(b, at));
        if (types.back() == EMR_STRETCHDIBITS) dibAt = at;
    }
    EXPECT_EQ(types, (std::vector<uint32_t>{EMR_SETMAPMODE, EMR_SETWINDOWEXTEX, EMR_SETVIEWPORTEXTEX,
                                            EMR_STRETCHDIBITS, EMR_EOF}));
    ASSERT_NE(dibAt, 0u);
    EXPECT_EQ(Le32(b, dibAt + 52), 40u);                // cbBmiSrc
    EXPECT_EQ(Le32(b, dibAt + 60), dib.bits.size());    // cbBitsSrc
    EXPECT_EQ(Le32(b, dibAt + 68), SRCCOPY);
    EXPECT_EQ(Le32(b, dibAt + 72), 5u);
    EXPECT_EQ(Le32(b, dibAt + 76), 3u);
    const size_t bitsAt = dibAt + Le32(b, dibAt + 56);
    EXPECT_TRUE(std::equal(dib.bits.begin(), dib.bits.end(), b.begin() + static_cast<ptrdiff_t>(bitsAt)));
    // The header call agrees with the bytes.
    ENHMETAHEADER h{};
    EXPECT_EQ(GetEnhMetaFileHeader(m, 100, &h), 100u);
    EXPECT_EQ(h.rclFrame.right, 131);
    EXPECT_EQ(h.szlMillimeters.cy, 203);
    EXPECT_EQ(GetEnhMetaFileHeader(m, 0, nullptr), 108u);
    // Bits back in make the same picture; a buffer too small gets nothing.
    HENHMETAFILE again = SetEnhMetaFileBits(static_cast<UINT>(b.size()), b.data());
    EXPECT_EQ(EmfBits(again), b);
    Bytes small(b.size() - 1);
    EXPECT_EQ(GetEnhMetaFileBits(m, static_cast<UINT>(small.size()), small.data()), 0u);
    EXPECT_TRUE(DeleteEnhMetaFile(again));
    EXPECT_TRUE(DeleteEnhMetaFile(m));
}

TEST(LayerMetafile, FrameOfNothingGivenIsTheDrawnBounds) {
    const Dib dib(10, 4);
    HENHMETAFILE m = Record(dib, MM_TEXT, false, nullptr);
    ENHMETAHEADER h{};
    ASSERT_TRUE(GetEnhMetaFileHeader(m, sizeof h, &h));
    EXPECT_EQ(h.rclBounds.right, 9);
    EXPECT_EQ(h.rclBounds.bottom, 3);
    EXPECT_EQ(h.rclFrame.right, 10 * 270 * 100 / 1024);
    EXPECT_EQ(h.rclFrame.bottom, 4 * 203 * 100 / 768);
    DeleteEnhMetaFile(m);
}

TEST(LayerMetafile, WindowsMetafileOfTheRecordedDib) {
    const Dib dib(7, 5);
    const RECT frame{0, 0, 7 * 27000 / 1024, 5 * 20300 / 768};
    HENHMETAFILE m = Record(dib, MM_ANISOTROPIC, false, &frame);
    const Bytes w = WmfBits(m);
    ASSERT_GT(w.size(), 18u);
    const uint8_t head[6] = {0x01, 0x00, 0x09, 0x00, 0x00, 0x03};
    EXPECT_EQ(std::memcmp(w.data(), head, 6), 0);
    EXPECT_EQ(Le32(w, 6) * 2, w.size());
    EXPECT_EQ(Le16(w, 10), 0);  // no objects
    // Records: map mode, window origin and extent over the frame in pixels,
    // the DIB at (0, 0), EOF; the largest one's words in the header.
    struct Rec {
        uint16_t function;
        size_t at;
    };
    std::vector<Rec> recs;
    uint32_t largest = 0;
    for (size_t at = 18; at < w.size(); at += Le32(w, at) * 2) {
        recs.push_back({Le16(w, at + 4), at});
        largest = std::max(largest, Le32(w, at));
    }
    ASSERT_EQ(recs.size(), 5u);
    EXPECT_EQ(Le32(w, 12), largest);
    EXPECT_EQ(recs[0].function, META_SETMAPMODE);
    EXPECT_EQ(Le16(w, recs[0].at + 6), MM_ANISOTROPIC);
    EXPECT_EQ(recs[1].function, META_SETWINDOWORG);
    EXPECT_EQ(recs[2].function, META_SETWINDOWEXT);
    EXPECT_EQ(Le16(w, recs[2].at + 6), 5);  // y, then x
    EXPECT_EQ(Le16(w, recs[2].at + 8), 7);
    EXPECT_EQ(recs[3].function, META_SETDIBTODEV);
    const size_t d = recs[3].at + 6;
    // ColorUsage, ScanCount, StartScan, yDib, xDib, Height, Width, yDest, xDest.
    const uint16_t fields[9] = {0, 5, 0, 0, 0, 5, 7, 0, 0};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Le16(w, d + 2 * i), fields[i]) << i;
    EXPECT_EQ(Le32(w, d + 18), 40u);  // the packed DIB follows
    EXPECT_TRUE(std::equal(dib.bits.begin(), dib.bits.end(), w.begin() + static_cast<ptrdiff_t>(d + 18 + 40)));
    EXPECT_EQ(recs[4].function, META_EOF);
    EXPECT_EQ(Le32(w, recs[4].at), 3u);
    // The bits are a Windows metafile the layer takes back.
    HMETAFILE wmf = SetMetaFileBitsEx(static_cast<UINT>(w.size()), w.data());
    ASSERT_TRUE(wmf);
    EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(wmf)), static_cast<DWORD>(OBJ_METAFILE));
    Bytes back(w.size());
    EXPECT_EQ(GetMetaFileBitsEx(wmf, static_cast<UINT>(back.size()), back.data()), w.size());
    EXPECT_EQ(back, w);
    EXPECT_TRUE(DeleteMetaFile(wmf));
    // A picture too wide for 16-bit fields has no Windows metafile.
    const Dib wide(40000, 1);
    HENHMETAFILE big = Record(wide, MM_ANISOTROPIC, false, nullptr);
    EXPECT_EQ(GetWinMetaFileBits(big, 0, nullptr, MM_ANISOTROPIC, nullptr), 0u);
    DeleteEnhMetaFile(big);
    DeleteEnhMetaFile(m);
}

TEST(LayerMetafile, SetWinMetaFileBitsFramesAndKeepsTheBits) {
    const Dib dib(6, 4);
    HENHMETAFILE recorded = Record(dib, MM_ANISOTROPIC, false, nullptr);
    const Bytes w = WmfBits(recorded);
    DeleteEnhMetaFile(recorded);
    struct Case {
        const char *name;
        METAFILEPICT pict;
        bool usePict;
        LONG right, bottom;
    } cases[] = {
        {"extents of the picture", {MM_ANISOTROPIC, 2540, 1270, nullptr}, true, 2540, 1270},
        {"isotropic too", {MM_ISOTROPIC, 500, 400, nullptr}, true, 500, 400},
        // Without extents the window (6 x 4 pixels) decides.
        {"zero extents", {MM_ANISOTROPIC, 0, 0, nullptr}, true, 6 * 27000 / 1024, 4 * 20300 / 768},
        {"negative extents", {MM_ANISOTROPIC, -3, -4, nullptr}, true, 6 * 27000 / 1024, 4 * 20300 / 768},
        {"no picture", {}, false, 6 * 27000 / 1024, 4 * 20300 / 768},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HENHMETAFILE m = SetWinMetaFileBits(static_cast<UINT>(w.size()), w.data(), nullptr, c.usePict ? &c.pict : nullptr);
        ASSERT_TRUE(m);
        ENHMETAHEADER h{};
        ASSERT_TRUE(GetEnhMetaFileHeader(m, sizeof h, &h));
        EXPECT_EQ(h.rclFrame.left, 0);
        EXPECT_EQ(h.rclFrame.right, c.right);
        EXPECT_EQ(h.rclFrame.bottom, c.bottom);
        EXPECT_EQ(h.szlDevice.cx, 1024);
        // The Windows metafile bits come back as they went in, also through
        // the EMF bytes (which carry them in a comment record).
        EXPECT_EQ(WmfBits(m), w);
        const Bytes e = EmfBits(m);
        HENHMETAFILE copy = SetEnhMetaFileBits(static_cast<UINT>(e.size()), e.data());
        ASSERT_TRUE(copy);
        EXPECT_EQ(WmfBits(copy), w);
        DeleteEnhMetaFile(copy);
        DeleteEnhMetaFile(m);
    }
}

// Each mutation of good bytes that the checks must refuse.
struct Mutation {
    const char *name;
    std::function<void(Bytes &)> apply;
};

TEST(LayerMetafile, EmfChecksRefuseBrokenBytes) {
    const Dib dib(3, 2);
    HENHMETAFILE m = Record(dib, MM_TEXT, true, nullptr);
    const Bytes good = EmfBits(m);
    DeleteEnhMetaFile(m);
    const size_t first = 108;  // the first record after the header
    const size_t eof = good.size() - 20;
    const Mutation mutations[] = {
        {"signature", [](Bytes &b) { b[40] = 'X'; }},
        {"header type", [](Bytes &b) { Set32(b, 0, 2); }},
        {"header size below 88", [](Bytes &b) { Set32(b, 4, 84); }},
        {"header size past nBytes", [&](Bytes &b) { Set32(b, 4, static_cast<uint32_t>(good.size() + 4)); }},
        {"nBytes past the bytes", [&](Bytes &b) { Set32(b, 48, static_cast<uint32_t>(good.size() + 4)); }},
        {"nRecords", [](Bytes &b) { Set32(b, 52, Le32(b, 52) + 1); }},
        {"record size 0", [&](Bytes &b) { Set32(b, first + 4, 0); }},
        {"record size not a multiple of 4", [&](Bytes &b) { Set32(b, first + 4, Le32(b, first + 4) + 2); }},
        {"record past the end", [&](Bytes &b) { Set32(b, first + 4, 0x7FFFFFF0); }},
        {"no EOF", [&](Bytes &b) { Set32(b, eof, 70); }},
        {"EOF palette past its record", [&](Bytes &b) { Set32(b, eof + 8, 2); }},
        {"description past the end", [](Bytes &b) {
             Set32(b, 60, 1000);
             Set32(b, 64, 108);
         }},
        {"cut short", [](Bytes &b) { b.resize(b.size() - 4); }},
        {"shorter than a header", [](Bytes &b) { b.resize(80); }},
    };
    HENHMETAFILE ok = SetEnhMetaFileBits(static_cast<UINT>(good.size()), good.data());
    EXPECT_TRUE(ok);
    DeleteEnhMetaFile(ok);
    for (const Mutation &mu : mutations) {
        Bytes b = good;
        mu.apply(b);
        EXPECT_EQ(SetEnhMetaFileBits(static_cast<UINT>(b.size()), b.data()), nullptr) << mu.name;
    }
    EXPECT_EQ(SetEnhMetaFileBits(0, nullptr), nullptr);
}

// An EMF carrying Windows metafile bits in a comment whose data size is
// below the comment's own fields: the bits it claims lie past the record and
// must not be read as a Windows metafile.
TEST(LayerMetafile, WindowsMetafileCommentStaysInsideItsRecord) {
    Bytes params;
    for (uint32_t v : {0u, 0x43494447u, 0x80000001u, 0x0300u, 0u, 4000u}) pxtest::PutLE32(params, v);
    // A WMF header claiming 0x10000 words, then a record of 1000 words.
    for (uint16_t v : {1, 9, 0x300, 0, 1, 0, 1000, 0, 0}) pxtest::PutLE16(params, v);
    for (uint16_t v : {1000, 0, 0x0001}) pxtest::PutLE16(params, v);
    const Bytes emf = pxtest::EmfMaker(8, 8).AddBytes(70, params).Bytes();  // EMR_GDICOMMENT
    HENHMETAFILE m = SetEnhMetaFileBits(static_cast<UINT>(emf.size()), emf.data());
    ASSERT_TRUE(m);
    // Played as an EMF (its own records: nothing but the comment).
    EXPECT_EQ(EmfBits(m), emf);
    DeleteEnhMetaFile(m);
}

TEST(LayerMetafile, WmfChecksRefuseBrokenBytesAndPlaceableFiles) {
    const Dib dib(3, 2);
    HENHMETAFILE m = Record(dib, MM_ANISOTROPIC, false, nullptr);
    const Bytes good = WmfBits(m);
    DeleteEnhMetaFile(m);
    const Mutation mutations[] = {
        {"type 3", [](Bytes &b) { Set16(b, 0, 3); }},
        {"header size 8 words", [](Bytes &b) { Set16(b, 2, 8); }},
        {"version 0x200", [](Bytes &b) { Set16(b, 4, 0x200); }},
        {"size below the header", [](Bytes &b) { Set32(b, 6, 8); }},
        {"record of 2 words", [](Bytes &b) { Set32(b, 18, 2); }},
        {"record past the end", [](Bytes &b) { Set32(b, 18, 0x100000); }},
        {"placeable header first", [](Bytes &b) {
             const uint8_t key[22] = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 100, 0, 100, 0, 0xE8, 0x03};
             b.insert(b.begin(), key, key + 22);
         }},
        {"header only, cut", [](Bytes &b) { b.resize(17); }},
    };
    for (const Mutation &mu : mutations) {
        Bytes b = good;
        mu.apply(b);
        EXPECT_EQ(SetMetaFileBitsEx(static_cast<UINT>(b.size()), b.data()), nullptr) << mu.name;
        EXPECT_EQ(SetWinMetaFileBits(static_cast<UINT>(b.size()), b.data(), nullptr, nullptr), nullptr) << mu.name;
    }
    // Type 2 (a disk metafile), version 0x100 and a file without META_EOF
    // that fills its declared size are taken.
    Bytes disk = good;
    Set16(disk, 0, 2);
    Set16(disk, 4, 0x100);
    disk.resize(disk.size() - 6);
    Set32(disk, 6, static_cast<uint32_t>(disk.size() / 2));
    HMETAFILE taken = SetMetaFileBitsEx(static_cast<UINT>(disk.size()), disk.data());
    EXPECT_TRUE(taken);
    DeleteMetaFile(taken);
}

TEST(LayerMetafile, FilesHandlesAndDeletion) {
    pxtest::TempDir dir;
    const Dib dib(4, 4);
    // CreateEnhMetaFileA with a file name writes the EMF at close.
    const std::string name = dir.File("a.emf");
    HDC dc = CreateEnhMetaFileA(nullptr, name.c_str(), nullptr, "app\0title\0");
    ASSERT_TRUE(dc);
    StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 4, 4, dib.bits.data(), dib.Info(), DIB_RGB_COLORS, SRCCOPY);
    HENHMETAFILE m = CloseEnhMetaFile(dc);
    ASSERT_TRUE(m);
    const Bytes bytes = EmfBits(m);
    EXPECT_EQ(pxtest::ReadFileBytes(name), bytes);
    // The description: "app\0title\0\0" as UTF-16 after the 108-byte header.
    EXPECT_EQ(Le32(bytes, 60), 11u);
    EXPECT_EQ(Le32(bytes, 64), 108u);
    EXPECT_EQ(Le16(bytes, 108), 'a');
    EXPECT_EQ(Le16(bytes, 108 + 2 * 4), 't');
    HENHMETAFILE fromFile = GetEnhMetaFileA(name.c_str());
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(EmfBits(fromFile), bytes);
    // An EMF is no Windows metafile, and a missing file nothing.
    EXPECT_EQ(GetMetaFileA(name.c_str()), nullptr);
    EXPECT_EQ(GetEnhMetaFileA(dir.File("none.emf").c_str()), nullptr);
    const Bytes w = WmfBits(m);
    pxtest::WriteFileBytes(dir.File("a.wmf"), w);
    HMETAFILE wmf = GetMetaFileA(dir.File("a.wmf").c_str());
    EXPECT_TRUE(wmf);
    EXPECT_EQ(GetEnhMetaFileA(dir.File("a.wmf").c_str()), nullptr);
    // DeleteObject leaves metafiles to their own calls; a deleted handle is
    // nothing to any call.
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(m)));
    EXPECT_TRUE(DeleteEnhMetaFile(fromFile));
    EXPECT_FALSE(DeleteEnhMetaFile(fromFile));
    ENHMETAHEADER h{};
    EXPECT_EQ(GetEnhMetaFileHeader(fromFile, sizeof h, &h), 0u);
    EXPECT_EQ(GetEnhMetaFileBits(fromFile, 0, nullptr), 0u);
    EXPECT_EQ(GetEnhMetaFileHeader(nullptr, sizeof h, &h), 0u);
    // A Windows metafile handle is no enhanced one, and the other way round.
    EXPECT_EQ(GetEnhMetaFileHeader(reinterpret_cast<HENHMETAFILE>(wmf), sizeof h, &h), 0u);
    EXPECT_EQ(GetMetaFileBitsEx(reinterpret_cast<HMETAFILE>(m), 0, nullptr), 0u);
    const RECT r{0, 0, 4, 4};
    EXPECT_FALSE(PlayEnhMetaFile(GetDC(nullptr), fromFile, &r));
    EXPECT_FALSE(PlayEnhMetaFile(GetDC(nullptr), m, nullptr));
    EXPECT_TRUE(DeleteMetaFile(wmf));
    EXPECT_FALSE(DeleteMetaFile(wmf));
    // A recording DC draws nothing and may be dropped with DeleteDC.
    HDC dropped = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(GetPixel(dropped, 0, 0), CLR_INVALID);
    EXPECT_TRUE(DeleteDC(dropped));
    EXPECT_EQ(CloseEnhMetaFile(dropped), nullptr);
    EXPECT_TRUE(DeleteEnhMetaFile(m));
}

}  // namespace
