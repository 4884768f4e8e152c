// Line handles are looked up before they are used: a handle that was
// destroyed, one that never came from the library, and one of another kind
// are refused with 38 by every line function, and a refused call leaves the
// live handle as it was.
#include "support/io_fixtures.h"
#include "support/race.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace pxtest;

namespace {

constexpr UINT32 kW = 16, kH = 2;  // KVX records need rows that deflate can shrink

// One line writer (and its reader, where the format has one) over 16 x 2
// images of 3 bytes a pixel.
struct Family {
    std::string name;
    std::function<void *(HPX3IO)> initWrite;
    std::function<BOOL(void *, const BYTE *)> writeNext;
    std::function<BOOL(void *)> destroyWrite;
    std::function<void *(HPX3IO)> initRead;  // empty: no line reader
    std::function<BOOL(void *, BYTE *)> readNext;
    std::function<BOOL(void *)> destroyRead;
};

RGBQUAD g_palette[256];

std::vector<Family> Families() {
    return {
        {"BMP", [](HPX3IO d) { return _PX3InitWriteBMPLines(d, kW, kH, 24, 0, nullptr, nullptr, 0); },
         [](void *h, const BYTE *r) { return _PX3WriteNextBMPLine(h, r); }, _PX3DestroyWriteBMPLines,
         [](HPX3IO s) {
             INT32 w, h;
             return _PX3InitReadBMPLines(s, &w, &h, nullptr);
         },
         [](void *h, BYTE *r) { return _PX3ReadNextBMPLine(h, r, nullptr); }, _PX3DestroyReadBMPLines},
        {"PCX", [](HPX3IO d) { return _PX3InitWritePCXLines(d, kW, kH, 24, nullptr, 0); },
         [](void *h, const BYTE *r) { return _PX3WriteNextPCXLine(h, r); }, _PX3DestroyWritePCXLines,
         [](HPX3IO s) {
             UINT32 w, h;
             return _PX3InitReadPCXLines(s, &w, &h, nullptr);
         },
         [](void *h, BYTE *r) { return _PX3ReadNextPCXLine(h, r, nullptr); }, _PX3DestroyReadPCXLines},
        {"TGA",
         [](HPX3IO d) { return _PX3InitWriteTGALines(d, kW, kH, 24, nullptr, 0); },
         [](void *h, const BYTE *r) { return _PX3WriteNextTGALine(h, r); },
         _PX3DestroyWriteTGALines,
         {},
         {},
         {}},
        {"KVX", [](HPX3IO d) { return _PX3InitWriteKVXLines(d, kW, kH, nullptr, 24, "key", 1, 0); },
         [](void *h, const BYTE *r) { return _PX3WriteNextKVXLine(h, r); }, _PX3DestroyWriteKVXLines,
         [](HPX3IO s) {
             UINT32 w, h;
             return _PX3InitReadKVXLines(s, &w, &h, 24, nullptr, "key");
         },
         [](void *h, BYTE *r) { return _PX3ReadNextKVXLine(h, r, nullptr); }, _PX3DestroyReadKVXLines},
        {"ZRL",
         [](HPX3IO d) {
             return _PX3InitWriteZRLLines(d, kW, kH, nullptr, 3, 1, 0, 0, nullptr, nullptr, nullptr, 0, 0);
         },
         [](void *h, const BYTE *r) { return _PX3WriteNextZRLLine(h, r); }, _PX3DestroyWriteZRLLines,
         [](HPX3IO s) {
             UINT32 w, h;
             return _PX3InitReadZRLLines(s, &w, &h, 2, nullptr, nullptr);
         },
         [](void *h, BYTE *r) { return _PX3ReadNextZRLLine(h, r, nullptr); }, _PX3DestroyReadZRLLines},
        {"JPEG", [](HPX3IO d) { return _PX3InitWriteJPGLines(d, kW, kH, 90, 24, nullptr, 0); },
         [](void *h, const BYTE *r) { return _PX3WriteNextJPGLine(h, r); }, _PX3DestroyWriteJPGLines,
         [](HPX3IO s) {
             UINT32 w, h;
             return _PX3InitReadJPGLines(s, &w, &h, 24, 0);
         },
         [](void *h, BYTE *r) { return _PX3ReadNextJPGLine(h, r, nullptr); }, _PX3DestroyReadJPGLines},
        {"PNG", [](HPX3IO d) { return _PX3InitWritePNGLines(d, kW, kH, 0, 8, 0, nullptr, 2, 0, nullptr, 0); },
         [](void *h, const BYTE *r) { return _PX3WriteNextPNGLine(h, r); }, _PX3DestroyWritePNGLines,
         [](HPX3IO s) {
             UINT32 w, h;
             return _PX3InitReadPNGLines(s, &w, &h, nullptr, 0);
         },
         [](void *h, BYTE *r) { return _PX3ReadNextPNGLine(h, r, nullptr); }, _PX3DestroyReadPNGLines},
        // The multi-frame GIF writer: one frame a "row" (a 16 x 2 frame of
        // indices), the trailer on destroy.
        {"GIF",
         [](HPX3IO d) { return _PX3InitWriteMultiframedGIF(d, kW, kH, 8, g_palette, 0, -1, 0, -1); },
         [](void *h, const BYTE *r) { return _PX3AddGIFFrame(h, r, kW, kH, 0, 0, 0, -1, 8, nullptr, 0); },
         _PX3DestroyMultiGIF,
         {},
         {},
         {}},
    };
}

// The next-row call and the destroy call of `f`'s writer (or reader) on a
// handle that must be refused with 38.
void ExpectRefused(const Family &f, bool reader, void *bad, const char *what) {
    std::vector<BYTE> row(kW * kH * 3, 7);
    SCOPED_TRACE(f.name + (reader ? " reader, " : " writer, ") + what);
    EXPECT_FALSE(reader ? f.readNext(bad, row.data()) : f.writeNext(bad, row.data()));
    EXPECT_EQ(_PX3GetLastError(), 38);
    EXPECT_FALSE(reader ? f.destroyRead(bad) : f.destroyWrite(bad));
    EXPECT_EQ(_PX3GetLastError(), 38);
}

TEST(LineHandles, StaleForeignAndWrongKindHandlesAreRefusedByEveryFamily) {
    // The other kind each family is handed: a live PCX writer (a BMP writer
    // for PCX itself).
    MemoryDest otherDest;
    void *pcxWriter = _PX3InitWritePCXLines(otherDest, kW, kH, 24, nullptr, 0);
    MemoryDest otherDest2;
    void *bmpWriter = _PX3InitWriteBMPLines(otherDest2, kW, kH, 24, 0, nullptr, nullptr, 0);
    ASSERT_TRUE(pcxWriter && bmpWriter);
    int notAHandle[64] = {};

    const std::vector<BYTE> pixels(kW * kH * 3, 0x40);
    for (const Family &f : Families()) {
        void *other = f.name == "PCX" ? bmpWriter : pcxWriter;
        MemoryDest dest;
        void *writer = f.initWrite(dest);
        ASSERT_NE(writer, nullptr) << f.name << " " << _PX3GetLastError();
        ExpectRefused(f, false, notAHandle, "foreign");
        ExpectRefused(f, false, other, "other kind");
        // The refused calls touched neither handle: both go on working.
        for (UINT32 y = 0; y < kH; ++y)
            EXPECT_TRUE(f.writeNext(writer, pixels.data() + y * kW * 3)) << f.name << " " << _PX3GetLastError();
        EXPECT_TRUE(f.destroyWrite(writer)) << f.name << " " << _PX3GetLastError();
        ExpectRefused(f, false, writer, "destroyed");
        if (!f.initRead) continue;

        MemorySource source(dest.Written());
        void *reader = f.initRead(source);
        ASSERT_NE(reader, nullptr) << f.name << " " << _PX3GetLastError();
        ExpectRefused(f, true, notAHandle, "foreign");
        ExpectRefused(f, true, other, "other kind");
        // A writer handle of the same format is another kind too.
        MemoryDest sameFormat;
        void *sameFormatWriter = f.initWrite(sameFormat);
        ExpectRefused(f, true, sameFormatWriter, "writer of the format");
        f.destroyWrite(sameFormatWriter);
        std::vector<BYTE> row(kW * 3);
        for (UINT32 y = 0; y < kH; ++y) EXPECT_TRUE(f.readNext(reader, row.data())) << f.name;
        EXPECT_TRUE(f.destroyRead(reader)) << f.name << " " << _PX3GetLastError();
        ExpectRefused(f, true, reader, "destroyed");
    }
    EXPECT_TRUE(_PX3WriteNextPCXLine(pcxWriter, pixels.data()));
    EXPECT_TRUE(_PX3DestroyWritePCXLines(pcxWriter));
    EXPECT_TRUE(_PX3DestroyWriteBMPLines(bmpWriter));
}

// Two threads destroying one handle at the same instant: one takes it back,
// the other is refused with 38, and the state is freed once.
TEST(LineHandles, TwoDestroysAtOnceFreeOnce) {
    const std::vector<BYTE> pixels(kW * kH * 3, 0x40);
    for (const Family &f : Families()) {
        SCOPED_TRACE(f.name);
        for (int round = 0; round < 20; ++round) {
            MemoryDest dest;
            void *writer = f.initWrite(dest);
            ASSERT_NE(writer, nullptr) << _PX3GetLastError();
            for (UINT32 y = 0; y < kH; ++y) ASSERT_TRUE(f.writeNext(writer, pixels.data() + y * kW * 3));
            RaceResult r = CallTwiceAtOnce([&] { return f.destroyWrite(writer); });
            EXPECT_EQ(r.successes, 1);
            EXPECT_EQ(r.loserError, 38);
            if (!f.initRead) continue;
            MemorySource source(dest.Written());
            void *reader = f.initRead(source);
            ASSERT_NE(reader, nullptr) << _PX3GetLastError();
            std::vector<BYTE> row(kW * 3);
            for (UINT32 y = 0; y < kH; ++y) ASSERT_TRUE(f.readNext(reader, row.data()));
            r = CallTwiceAtOnce([&] { return f.destroyRead(reader); });
            EXPECT_EQ(r.successes, 1);
            EXPECT_EQ(r.loserError, 38);
        }
    }
}

}  // namespace
