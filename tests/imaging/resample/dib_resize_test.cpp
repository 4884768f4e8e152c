// DIB resizing: the new DIB's header, palette and rows against the
// caller-buffer workers run on the same pixel blocks, for every depth and
// method family; the BMP suite's DIBs through Pillow and ImageMagick; errors.
#include "gdi/dib.h"
#include "imaging/call_outcome.h"
#include "imaging/progress_probe.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using pxtest::PseudoRandomBytes;

// Bytes in a DIB row, rounded up to a multiple of four: 13 pixels of 24 bits are 312 bits, which
// take 10 words or 40 bytes.
uint32_t Stride(uint32_t width, uint32_t bits) { return (bits * width + 31) / 32 * 4; }

// A packed DIB block exactly as large as its header says.
std::vector<uint8_t> MakeDib(int32_t width, int32_t height, uint16_t bits, uint32_t clrUsed, uint32_t seed) {
    // A colour count of 0 means the full table for the depth, such as 16 entries at 4 bits. Above
    // 8 bits there is no table.
    const uint32_t colours = bits <= 8 ? (clrUsed ? clrUsed : 1u << bits) : 0;
    // Random bytes fill the palette and rows too; the header is then written over the first 40.
    // The height may be negative, hence the absolute value for the size.
    std::vector<uint8_t> dib = PseudoRandomBytes(40 + 4 * colours + size_t(Stride(width, bits)) * std::abs(height), seed);
    DibHeader h;
    h.width = width;
    h.height = height;
    h.bitCount = bits;
    h.clrUsed = clrUsed;
    WriteDibHeader(dib.data(), h);
    return dib;
}

// The outcome of one resize: `bytes` is a copy of the new DIB and stays empty when the call fails.
struct Resized {
    BOOL ok;
    INT32 error;
    std::vector<uint8_t> bytes;
};

// Runs the call and takes over its memory: the result is copied and freed here, so tests need not
// release anything.
Resized Resize(const std::vector<uint8_t> &dib, uint32_t nw, uint32_t nh, INT32 method) {
    // Starts as a non-null dummy, so the null check after a failure proves that the call stored
    // null itself.
    HGLOBAL out = reinterpret_cast<HGLOBAL>(1);
    Resized r;
    r.ok = _PX3ResizeDIB(reinterpret_cast<const BITMAPINFOHEADER *>(dib.data()), nw, nh, &out, method, 0);
    // Read straight after the call, before another library call can change it.
    r.error = _PX3GetLastError();
    if (r.ok) {
        // The handle is used directly as a pointer, without locking, which relies on the DIB being
        // in fixed global memory.
        const auto *p = static_cast<const uint8_t *>(out);
        // GlobalSize sets the length, so the size checks in the tests see what was really
        // allocated.
        r.bytes.assign(p, p + GlobalSize(out));
        GlobalFree(out);
    } else {
        EXPECT_EQ(out, nullptr) << "a failed resize stores null";
    }
    return r;
}

struct Case {
    uint16_t bits;
    INT32 method;
    uint32_t w, h, nw, nh;
};

// The worker each method stands for, run on the pixel blocks with DIB
// strides (4-bit rows through one byte a pixel).
std::vector<uint8_t> Expected(const Case &c, const std::vector<uint8_t> &dib, uint32_t colours) {
    // Both sides use strides rounded to four bytes, also for the target, because the worker's rows
    // are compared with the DIB's in place.
    const uint32_t ss = Stride(c.w, c.bits), ts = Stride(c.nw, c.bits);
    const RGBQUAD *pal = reinterpret_cast<const RGBQUAD *>(dib.data() + 40);
    const uint8_t *src = dib.data() + 40 + 4 * colours;
    std::vector<uint8_t> out(size_t(ts) * c.nh);
    // Both sides must get strictly smaller. A shrink in one direction alone does not count.
    const bool shrink = c.nw < c.w && c.nh < c.h;
    const bool decimate = (c.method == 16 || c.method == 17) && shrink;
    // Shared by the 8-bit and 4-bit depths, which differ only in how their pixels are packed.
    auto eightBit = [&](const uint8_t *s, uint32_t sst, uint8_t *t, uint32_t tst) {
        // The table is extended to 256 entries with black, since random 8-bit pixels can hold
        // indices beyond the 200 colours of the source's own table.
        std::vector<RGBQUAD> full(256, RGBQUAD{0, 0, 0, 0});
        std::memcpy(full.data(), pal, 4 * colours);
        // Methods 16 and 17 lead to the same call here, as palette images have no separate box
        // form.
        if (decimate) return _PX3Decimate8Bit(s, c.w, c.h, sst, t, c.nw, c.nh, tst, full.data(), colours, 0);
        // Method 18 picks existing pixels, so the indices pass through as a one-channel image and
        // the palette is not needed. The remaining methods all end in the palette resize below.
        if (c.method == 18) return _PX3SimpleResampleImage(s, c.w, c.h, sst, t, c.nw, c.nh, tst, 1);
        return _PX3Resize8Bit(s, c.w, c.h, sst, t, c.nw, c.nh, tst, colours, full.data());
    };
    BOOL ok = FALSE;
    if (c.bits == 1) {
        // At 1 bit the method matters only for decimation; 15 and 18 in the cases below both take
        // the plain 1-bit resize.
        ok = decimate ? _PX3Decimate1BitImage(src, c.w, c.h, ss, out.data(), c.nw, c.nh, ts, 128, 0)
                      : _PX3Resize1Bit(src, c.w, c.h, ss, out.data(), c.nw, c.nh, ts);
    } else if (c.bits == 8) {
        ok = eightBit(src, ss, out.data(), ts);
    } else if (c.bits == 4) {
        std::vector<uint8_t> s8(size_t(c.w) * c.h), t8(size_t(c.nw) * c.nh);
        // The left pixel of each pair is in the high half of the byte.
        for (uint32_t y = 0; y < c.h; ++y)
            for (uint32_t x = 0; x < c.w; ++x) s8[y * c.w + x] = (src[y * ss + x / 2] >> (x % 2 ? 0 : 4)) & 15;
        ok = eightBit(s8.data(), c.w, t8.data(), c.nw);
        // Packs by OR, which works because `out` starts at zero and the results are indices below
        // 16; a larger value would spill into the neighbouring pixel.
        for (uint32_t y = 0; y < c.nh; ++y)
            for (uint32_t x = 0; x < c.nw; ++x) out[y * ts + x / 2] |= uint8_t(t8[y * c.nw + x] << (x % 2 ? 0 : 4));
    } else {
        // Whole pixels of 3 or 4 bytes go to the workers as that many channels, so the fourth byte
        // of a 32-bit pixel is resized like the others.
        const uint32_t bpp = c.bits / 8;
        uint8_t *t = out.data();
        // Methods 0 to 13 pass straight through as filter numbers. Decimation turns 16 into the
        // box flag and 17 into the area flag. The last branch collects the rest: 14, unknown
        // values such as -3, and 16 or 17 when the image does not shrink both ways.
        if (c.method >= 0 && c.method <= 13)
            ok = _PX3ResizeFilterImage(src, c.w, c.h, ss, t, c.nw, c.nh, ts, bpp, c.method);
        else if (decimate)
            ok = _PX3DecimateImage(src, c.w, c.h, ss, t, c.nw, c.nh, ts, bpp, c.method == 17);
        else if (c.method == 15)
            ok = _PX3ResizeImageBicubic(src, c.w, c.h, ss, t, c.nw, c.nh, ts, bpp);
        else if (c.method == 18)
            ok = _PX3SimpleResampleImage(src, c.w, c.h, ss, t, c.nw, c.nh, ts, bpp);
        else
            ok = _PX3ResizeImage(src, c.w, c.h, ss, t, c.nw, c.nh, ts, bpp);
    }
    EXPECT_TRUE(ok);
    return out;
}

TEST(ResizeDIB, EqualsTheWorkerOfEachMethod) {
    const Case cases[] = {
        {24, 0, 13, 9, 7, 5},    {24, 13, 10, 7, 23, 11}, {32, 8, 20, 20, 9, 13},  {24, 15, 9, 6, 13, 10},
        {24, 16, 12, 9, 5, 4},   {24, 16, 12, 9, 5, 9},   // shrinks in width only: bilinear
        {32, 17, 17, 15, 6, 7},  {24, 18, 7, 5, 17, 3},   {24, 14, 8, 8, 11, 5},   {32, -3, 8, 8, 3, 5},
        {8, 0, 11, 7, 6, 9},     {8, 16, 21, 13, 6, 5},   {8, 17, 21, 13, 21, 5},  {8, 18, 9, 9, 14, 3},
        {4, 18, 9, 5, 13, 7},    {4, 17, 19, 13, 7, 6},   {4, 2, 7, 7, 3, 3},      {1, 15, 30, 9, 17, 20},
        {1, 16, 40, 21, 13, 9},  {1, 18, 33, 8, 5, 4},
    };
    uint32_t seed = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, method " << c.method << ", " << c.w << "x" << c.h
                                        << " -> " << c.nw << "x" << c.nh);
        // The 8-bit cases carry a short table of 200 entries; the other depths leave the count at
        // 0 to exercise the default.
        const uint32_t clrUsed = c.bits == 8 ? 200 : 0;
        auto dib = MakeDib(int32_t(c.w), int32_t(c.h), c.bits, clrUsed, seed++);
        const uint32_t colours = c.bits <= 8 ? (clrUsed ? clrUsed : 1u << c.bits) : 0;
        const Resized r = Resize(dib, c.nw, c.nh, c.method);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.error, 0);
        const DibHeader h = ReadDibHeader(r.bytes.data());
        EXPECT_EQ(h.width, int32_t(c.nw));
        EXPECT_EQ(h.height, int32_t(c.nh));
        EXPECT_EQ(h.bitCount, c.bits);
        const uint32_t newColours = c.bits == 1 ? 2 : colours;
        // The new header states its count outright: a 4-bit source that says 0 gives 16.
        EXPECT_EQ(h.clrUsed, newColours);
        EXPECT_EQ(0, std::memcmp(r.bytes.data() + 40, dib.data() + 40, 4 * newColours)) << "palette";
        // The block must be exactly header, table and rows, with nothing extra at the end. The
        // assertion also guards the split into rows below.
        ASSERT_EQ(r.bytes.size(), 40 + 4 * newColours + size_t(Stride(c.nw, c.bits)) * c.nh);
        std::vector<uint8_t> rows(r.bytes.begin() + 40 + 4 * newColours, r.bytes.end());
        auto want = Expected(c, dib, colours);
        // Padding bits of a 1-bit row beyond the new width are not the
        // worker's to define.
        if (c.bits == 1 && c.nw % 8)
            for (uint32_t y = 0; y < c.nh; ++y) {
                const uint32_t last = y * Stride(c.nw, 1) + c.nw / 8;
                // Keeps the leading nw % 8 bits: at 17 wide the remainder is 1 and the mask is
                // 0x80. Bytes after this one, up to the stride, are still compared.
                const uint8_t keep = uint8_t(0xFF00 >> (c.nw % 8));
                rows[last] &= keep;
                want[last] &= keep;
            }
        EXPECT_EQ(rows, want);
    }
}

TEST(ResizeDIB, Errors) {
    auto good = MakeDib(8, 8, 24, 0, 5);
    HGLOBAL out = reinterpret_cast<HGLOBAL>(1);
    EXPECT_FALSE(_PX3ResizeDIB(nullptr, 4, 4, &out, 0, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    // The handle is cleared even when the source pointer is refused.
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(_PX3ResizeDIB(reinterpret_cast<const BITMAPINFOHEADER *>(good.data()), 4, 4, nullptr, 0, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);

    // Builds a well-formed block first and then rewrites single header fields, so each case
    // differs from a valid DIB in one respect. MakeDib gets at least one row; the wanted height is
    // put back afterwards.
    auto withHeader = [](int32_t w, int32_t h, uint16_t bits, uint32_t compression, uint32_t size) {
        auto d = MakeDib(w, std::abs(h) ? h : 1, bits == 16 ? 16 : bits, 0, 9);
        DibHeader hd = ReadDibHeader(d.data());
        hd.height = h;
        hd.compression = compression;
        hd.size = size;
        WriteDibHeader(d.data(), hd);
        return d;
    };
    // One refused call: the block, the new size, the method and the error code it must end with.
    struct E {
        const char *what;
        std::vector<uint8_t> dib;
        uint32_t nw, nh;
        INT32 method, error;
    } const cases[] = {
        {"header of 12 bytes", withHeader(8, 8, 24, 0, 12), 4, 4, 0, 5},
        {"RLE8", withHeader(8, 8, 8, 1, 40), 4, 4, 0, 5},
        {"bit fields", withHeader(8, 8, 32, 3, 40), 4, 4, 0, 5},
        {"top-down", withHeader(8, -8, 24, 0, 40), 4, 4, 0, 5},
        {"16 bits", withHeader(8, 8, 16, 0, 40), 4, 4, 0, 5},
        {"zero new width", good, 0, 4, 0, 5},
        {"sinc to 3 wide: the worker's 68", good, 3, 8, 10, 68},
        {"a new DIB beyond memory", good, 0x7FFFFFFF, 0x7FFFFFFF, 0, 1},
    };
    for (const E &e : cases) {
        // Resize also checks on each failure that the handle came back null.
        const Resized r = Resize(e.dib, e.nw, e.nh, e.method);
        EXPECT_FALSE(r.ok) << e.what;
        EXPECT_EQ(r.error, e.error) << e.what;
    }
    // A cancel ends the call with 14 and nothing allocated.
    ProgressProbe cancel(1);
    // The source is valid and the size is acceptable, so the probe's cancel is what makes this
    // call fail.
    const Resized r = Resize(good, 5, 5, 1);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, 14);
}

// A colour count above 256 is cut to 256 in the new DIB; the source's rows
// are still found after its whole table.
TEST(ResizeDIB, ColourCountCutTo256) {
    // 300 entries take 1200 bytes. Taking the table as 256 entries would start the rows 176 bytes
    // too early.
    auto dib = MakeDib(6, 4, 8, 300, 12);
    // Method 18 at the same size copies pixels, so the rows can be compared directly with the
    // source.
    const Resized r = Resize(dib, 6, 4, 18);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(ReadDibHeader(r.bytes.data()).clrUsed, 256u);
    // The rows start after 1024 bytes of table in the result and after 1200 in the source. Six
    // pixels make a stride of 8, and the two padding bytes are not compared.
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(0, std::memcmp(r.bytes.data() + 40 + 1024 + 8 * y, dib.data() + 40 + 1200 + 8 * y, 6))
            << "row " << y << " copied at equal size";
}

// BMP suite files as DIBs (the file minus its 14-byte header), resized and
// given a file header again: Pillow and ImageMagick open them with the new
// size, depth and palette.
TEST(ResizeDIB, ResultsOpenInPillowAndImageMagick) {
    if (!pxtest::PythonHas({"PIL"})) GTEST_SKIP() << "Pillow is not installed";
    pxtest::TempDir dir;
    const char *files[] = {"pal1.bmp", "pal4.bmp", "pal8.bmp", "rgb24.bmp", "rgb32.bmp"};
    std::vector<std::string> args;
    int n = 0;
    for (const char *f : files) {
        const auto file = pxtest::ReadFileBytes(std::string(PX3_CORPUS_DIR) + "/bmpsuite/g/" + f);
        // 54 bytes are the 14-byte file header plus the 40-byte DIB header, so a longer file has
        // something after both.
        ASSERT_GT(file.size(), 54u) << f;
        const std::vector<uint8_t> dib(file.begin() + 14, file.end());
        const Resized r = Resize(dib, 50, 37, 17);
        ASSERT_TRUE(r.ok) << f << " " << r.error;
        const DibHeader h = ReadDibHeader(r.bytes.data());
        // The table length is needed for the pixel offset, as it stands between the header and the
        // rows.
        const uint32_t colours = h.bitCount <= 8 ? (h.clrUsed ? h.clrUsed : 1u << h.bitCount) : 0;
        std::vector<uint8_t> bmp = {'B', 'M'};
        // Appends a number with the low byte first, the byte order of BMP headers.
        auto le32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) bmp.push_back(uint8_t(v >> (8 * i)));
        };
        // The rest of the 14-byte file header: the total size, four reserved bytes, and the offset
        // from the start of the file to the pixels.
        le32(uint32_t(14 + r.bytes.size()));
        le32(0);
        le32(14 + 40 + 4 * colours);
        bmp.insert(bmp.end(), r.bytes.begin(), r.bytes.end());
        const std::string name = dir.File("out" + std::to_string(n++) + ".bmp");
        pxtest::WriteFileBytes(name, bmp);
        args.push_back(name);
        args.push_back(std::to_string(h.bitCount));
        // The palette as the file holds it, for Pillow to compare.
        std::string table;
        for (uint32_t i = 0; i < colours; ++i) {
            const uint8_t *q = r.bytes.data() + 40 + 4 * i;
            // Palette entries are stored blue, green, red and reserved; Pillow lists red, green,
            // blue, so the first three are turned round and the fourth is dropped.
            table += (i ? "," : "") + std::to_string(q[2]) + "," + std::to_string(q[1]) + "," + std::to_string(q[0]);
        }
        // The dash holds the place when there is no table, because the script reads three
        // arguments a file.
        args.push_back(table.empty() ? "-" : table);
        std::string ident;
        // ImageMagick's warnings are discarded; a failure to read the file still shows in the exit
        // status.
        ASSERT_EQ(pxtest::RunCommand("identify -format '%w %h %[bit-depth]' '" + name + "' 2>/dev/null", &ident), 0)
            << f;
        // Six characters cover the width and height; the depth printed after them is not checked
        // here.
        EXPECT_EQ(ident.substr(0, 6), "50 37 ") << f << ": " << ident;
    }
    // A failed assertion in the script gives a non-zero exit status, which the check below turns
    // into a test failure. Tables are compared for the 4-bit and 8-bit files, over the length
    // passed in.
    const std::string script =
        "import sys\n"
        "from PIL import Image\n"
        "a = sys.argv[1:]\n"
        "for i in range(0, len(a), 3):\n"
        "    im = Image.open(a[i]); im.load()\n"
        "    bits = int(a[i + 1])\n"
        "    want = {1: '1', 4: 'P', 8: 'P', 24: 'RGB', 32: 'RGB'}[bits]\n"
        "    assert im.size == (50, 37), (a[i], im.size)\n"
        "    assert im.mode == want, (a[i], im.mode)\n"
        "    if bits in (4, 8):\n"
        "        table = [int(v) for v in a[i + 2].split(',')]\n"
        "        assert im.getpalette()[:len(table)] == table, (a[i], im.getpalette()[:12], table[:12])\n";
    EXPECT_EQ(pxtest::RunPython(script, args), 0);
}

}  // namespace
