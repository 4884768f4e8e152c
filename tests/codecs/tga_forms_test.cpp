// TGA: files of Pillow and netpbm in every form we read, packed-DIB results
// decoded by Pillow, our files read by netpbm, hostile headers, the footer,
// and writer failures. Also the readers' use of the thread's callbacks.
#include "codecs/codec_test_util.h"
#include "codecs/tga_pcx_oracle.h"

#include <gtest/gtest.h>


using namespace pxtest;

namespace {

// Exercises the TGA reader and writer against outside tools and against files built byte by byte,
// then runs TGA and PCX side by side through the callbacks. Header and Cat assemble the handmade
// files, which are read from memory, while the files exchanged with Pillow and netpbm pass through
// a temporary directory. Expected pixels come from those tools or are written out as hex. Progress
// and allocator callbacks are set around single calls and cleared again, since they would
// otherwise reach the next case.
std::vector<uint8_t> Header(uint8_t type, uint16_t w, uint16_t h, uint8_t bits, uint8_t desc, uint8_t mapType = 0,
                            uint16_t first = 0, uint16_t length = 0, uint8_t entryBits = 0) {
    // These are the 18 bytes of a TGA header, with 16-bit fields low byte first: a width of 60000
    // is stored as 0x60, 0xEA. The id length and the origin stay 0, so whatever Cat appends starts
    // directly with the colour map or the pixels.
    return {0,         mapType,        type, uint8_t(first), uint8_t(first >> 8), uint8_t(length), uint8_t(length >> 8),
            entryBits, 0,              0,    0,              0,                   uint8_t(w),      uint8_t(w >> 8),
            uint8_t(h), uint8_t(h >> 8), bits, desc};
}

// The first argument is taken by value, so calls can be nested and the caller's vector stays as it
// was.
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(TgaRead, PillowAndNetpbmFilesInEveryForm) {
    TempDir dir;
    // The seed is fixed, so every run tests the same pixels. File names join compression,
    // orientation and mode, as in none-1rgb.tga, and the loops that fill names below must build
    // the same strings.
    ASSERT_EQ(RunPython("import sys, random\nfrom PIL import Image\nrandom.seed(9)\nd = sys.argv[1]\n"
                        "px = bytes(random.randrange(256) for _ in range(11 * 6 * 4))\n"
                        "rgba = Image.frombytes('RGBA', (11, 6), px)\n"
                        "rgb = rgba.convert('RGB')\n"
                        "for c in ('none', 'tga_rle'):\n"
                        "    for o in (-1, 1):\n"
                        "        n = '%s/%s%d' % (d, c, o)\n"
                        "        rgba.save(n + 'rgba.tga', compression=c, orientation=o)\n"
                        "        rgb.save(n + 'rgb.tga', compression=c, orientation=o)\n"
                        "        rgb.convert('L').save(n + 'l.tga', compression=c, orientation=o)\n"
                        "        rgb.quantize(29).save(n + 'p.tga', compression=c, orientation=o)\n"
                        "rgb.save(d + '/src.ppm')\n"
                        "rgb.quantize(29).convert('RGB').save(d + '/few.ppm')\n",
                        {dir.Path()}),
              0);
    ASSERT_EQ(RunCommand("(cd " + dir.Path() +
                         " && ppmtotga -rgb src.ppm > nrgb.tga && ppmtotga -rgb -norle src.ppm > nrawrgb.tga"
                         " && ppmtotga -mono src.ppm > nmono.tga && ppmtotga -cmap few.ppm > ncmap.tga"
                         " && ppmtotga -cmap -norle few.ppm > nrawcmap.tga) 2>/dev/null"),
              0);
    std::vector<std::string> names{"nrgb", "nrawrgb", "nmono", "ncmap", "nrawcmap"};
    // Adds 2 x 2 x 4 = 16 Pillow names to the five from netpbm.
    for (const char *c : {"none", "tga_rle"})
        for (const char *o : {"-1", "1"})
            for (const char *m : {"rgba", "rgb", "l", "p"}) names.push_back(std::string(c) + o + m);
    // Leaves a .rgb and a .rgba file beside each image, which serve as the expected pixels below.
    PillowDecodeAll(dir.Path());
    for (const auto &name : names) {
        SCOPED_TRACE(name);
        const std::string path = dir.File(name + ".tga");
        const auto rgb = ReadFileBytes(dir.File(name + ".rgb"));
        ASSERT_EQ(rgb.size(), 11u * 6 * 3);
        FileSource src(path);
        UINT32 w = 0, h = 0, bits = 0;
        ASSERT_TRUE(_PX3GetTGADims(src, &w, &h, &bits));
        // Checks both sizes in one number: 11 * 100 + 6.
        EXPECT_EQ(w * 100 + h, 1106u);
        // One source serves all the reads of a file, so it is put back to the start before each of
        // them.
        _PX3Seek(src, 0, 0);
        Block b24(_PX3ReadTGA(src, &w, &h, 24, nullptr, 0));
        ASSERT_TRUE(b24);
        EXPECT_EQ(_PX3GetLastError(), 0);
        EXPECT_EQ(b24.Bytes(rgb.size()), rgb);
        _PX3Seek(src, 0, 0);
        Block b32(_PX3ReadTGA(src, &w, &h, 32, nullptr, 0));
        ASSERT_TRUE(b32);
        EXPECT_EQ(b32.Bytes(11 * 6 * 4), ReadFileBytes(dir.File(name + ".rgba")));
        // The DIB is expected to keep the depth of the file: 32 bits stay 32 and up to 8 bits
        // become 8 with a palette. The rest use 24.
        size_t dibHeader = 40, dibBits = bits == 32 ? 32 : 24;
        if (bits <= 8) {
            RGBQUAD pal[256];
            _PX3Seek(src, 0, 0);
            // The indices themselves may differ from Pillow's, so they are compared only after
            // going through the palette.
            Block i8(_PX3ReadTGA(src, &w, &h, 8, pal, 0));
            ASSERT_TRUE(i8);
            std::vector<uint8_t> expanded;
            for (uint8_t i : i8.Bytes(66)) expanded.insert(expanded.end(), {pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbBlue});
            EXPECT_EQ(expanded, rgb);
            // A palette of 256 four-byte entries sits between the 40-byte header and the pixels.
            dibHeader = 40 + 1024, dibBits = 8;
        }
        _PX3Seek(src, 0, 0);
        // Depth 0 with a last argument of 2 asks for a packed DIB, that is, header, palette and
        // pixels in one block.
        Block dib(_PX3ReadTGA(src, &w, &h, 0, nullptr, 2));
        ASSERT_TRUE(dib);
        EXPECT_EQ(_PX3GetLastError(), 0);
        // Offset 14 is the low byte of the bit count in a BITMAPINFOHEADER.
        EXPECT_EQ(dib.data()[14], dibBits);
        // The comparison by way of BMP covers colours only, so alpha is checked here. A DIB stores
        // its bottom row first, so its first pixel matches row 5 of the top-down image, which
        // starts at 5 * 44 = 220.
        if (dibBits == 32) {
            EXPECT_EQ(dib.data()[40 + 3], b32.data()[5 * 44 + 3]);  // the bottom row's alpha
        }
        // DIB rows are padded to four bytes. For 11 pixels that gives 12 bytes at 8 bits, 36 at 24
        // bits and 44 at 32 bits.
        const size_t stride = (dibBits * 11 + 31) / 32 * 4;
        WriteFileBytes(dir.File("dib-" + name + ".bmp"), AsBmp(dib.data(), dibHeader, stride * 6));
    }
    // The DIBs decode as BMP files to the same pixels.
    PillowDecodeAll(dir.Path());
    for (const auto &name : names) EXPECT_EQ(ReadFileBytes(dir.File("dib-" + name + ".rgb")), ReadFileBytes(dir.File(name + ".rgb"))) << name;
}

TEST(TgaWrite, NetpbmReadsOurFiles) {
    TempDir dir;
    const UINT32 w = 7, h = 3;
    auto rgba = PseudoRandomBytes(w * h * 4, 11), rgb = PseudoRandomBytes(w * h * 3, 12), idx = PseudoRandomBytes(w * h, 13);
    auto pal = GreyPalette(256);
    {
        // The destinations go out of scope before tgatoppm opens the files.
        FileDest d32(dir.File("32.tga")), d24(dir.File("24.tga")), d8(dir.File("8.tga"));
        ASSERT_GT(_PX3WriteTGA(d32, rgba.data(), w, h, 32, nullptr, 0), 0u);
        ASSERT_GT(_PX3WriteTGA(d24, rgb.data(), w, h, 24, nullptr, 0), 0u);
        ASSERT_GT(_PX3WriteTGA(d8, idx.data(), w, h, 8, pal.data(), 0), 0u);
    }
    std::vector<uint8_t> want8, want32;
    for (uint8_t i : idx) want8.insert(want8.end(), {pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbBlue});
    // PPM has no alpha, so the fourth byte of each pixel is left out of the expected data.
    for (size_t i = 0; i < rgba.size(); i += 4) want32.insert(want32.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    struct {
        const char *name;
        const std::vector<uint8_t> &want;
    } cases[] = {{"32", want32}, {"24", rgb}, {"8", want8}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(RunCommand("tgatoppm " + dir.File(std::string(c.name) + ".tga") + " > " + dir.File("o.ppm") +
                             " 2>/dev/null"),
                  0);
        EXPECT_EQ(PpmPixels(ReadFileBytes(dir.File("o.ppm"))), c.want);
    }
}

TEST(TgaRead, HostileHeaders) {
    const std::vector<uint8_t> map256 = [] {
        std::vector<uint8_t> m;
        // Map entries are stored blue, green, red, so entry i reads back as red 255 - i, green 0,
        // blue i. Each index thus has a colour of its own, and the 16-bit case can tell which
        // entry was used: 0x1234 wraps to 0x34, giving cb 00 34.
        for (int i = 0; i < 256; ++i) m.insert(m.end(), {uint8_t(i), 0, uint8_t(255 - i)});
        return m;
    }();
    auto longId = Header(3, 1, 1, 8, 0);
    // Claims an id of 255 bytes in a file that ends right after the header.
    longId[0] = 255;
    // Error 3 comes both with and without an image: missing pixels still yield a block, zeroed
    // where nothing was read, but a missing map or id yields none. In the RLE rows, 0x85 asks for
    // 6 pixels where 2 fit, and 0x82 fills the first row with 3 before the next packet runs out.
    struct {
        const char *what;
        std::vector<uint8_t> bytes;
        int depth;
        int error;
        bool image;
        const char *pixels;  // the first bytes of the image, when given
    } cases[] = {
        // Pixels of no bytes would be read from nothing, 1.8 G of them.
        {"0-bit grey", Header(3, 60000, 30000, 0, 0), 8, 32, false, nullptr},
        {"0-bit RLE grey", Header(11, 60000, 30000, 0, 0), 8, 32, false, nullptr},
        {"65535 x 65535 x 4", Header(2, 65535, 65535, 32, 0), 32, 1, false, nullptr},
        {"no pixels", Header(2, 4000, 2, 24, 0), 24, 3, true, "000000"},
        {"map beyond the file", Header(1, 1, 1, 8, 0, 1, 65535, 65535, 32), 24, 3, false, nullptr},
        {"id beyond the file", longId, 8, 3, false, nullptr},
        // 16-bit indices wrap into the 256-entry table.
        {"16-bit index", Cat(Cat(Header(1, 2, 1, 16, 0x20, 1, 0, 256, 24), map256), {0x34, 0x12, 0xFF, 0xFF}), 24, 0,
         true, "cb00340000ff"},
        // RLE: a run that reaches past the image, and a packet cut short.
        {"run past the end", Cat(Header(10, 2, 1, 24, 0x20), {0x85, 1, 2, 3}), 24, 0, true, "030201030201"},
        {"cut packet", Cat(Header(10, 3, 2, 24, 0x20), {0x82, 1, 2, 3, 0x01, 9}), 24, 3, true, "030201030201030201"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        MemSource src(c.bytes);
        UINT32 w, h;
        RGBQUAD pal[256];
        Block img(_PX3ReadTGA(src, &w, &h, c.depth, pal, 0));
        EXPECT_EQ(_PX3GetLastError(), c.error);
        // This has to be an ASSERT, because the pixel check below reads from the block.
        ASSERT_EQ(bool(img), c.image);
        if (c.pixels) {
            // Two hex digits stand for one byte, hence half the string length.
            EXPECT_EQ(HexOf(img.Bytes(strlen(c.pixels) / 2)), c.pixels);
        }
    }
}

TEST(TgaRead, FooterAndExtensionAreaAreOptional) {
    // Header and pixels take 18 + 2 = 20 bytes, which is the extension offset used below.
    auto image = Cat(Header(3, 2, 1, 8, 0), {7, 8});
    auto footer = [](uint32_t extension, uint32_t developer) {
        // The footer is 26 bytes: two four-byte offsets, then the 17 signature characters and
        // their terminating zero, which the copy of 18 includes. Only the low byte of the
        // developer offset is stored, enough for the values used here.
        std::vector<uint8_t> f(26, 0);
        for (int i = 0; i < 4; ++i) f[i] = uint8_t(extension >> (8 * i));
        f[4] = uint8_t(developer);
        const char sig[] = "TRUEVISION-XFILE.";
        std::copy(sig, sig + 18, f.begin() + 8);
        return f;
    };
    struct {
        const char *what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"footer only", Cat(image, footer(0, 0))},
        {"extension area", Cat(Cat(image, std::vector<uint8_t>(495, 1)), footer(20, 0))},
        {"developer area", Cat(image, footer(0, 5))},
        // The image is complete: a footer that points nowhere spoils nothing.
        {"extension beyond the end", Cat(image, footer(0x100000, 0))},
        {"no footer", image},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        MemSource src(c.bytes);
        UINT32 w, h;
        RGBQUAD pal[256];
        Block img(_PX3ReadTGA(src, &w, &h, 8, pal, 0));
        ASSERT_TRUE(img);
        EXPECT_EQ(_PX3GetLastError(), 0);
        EXPECT_EQ(HexOf(img.Bytes(2)), "0708");
    }
}

// Rows count from 0, so this refuses after the second row.
BOOL PX_STDCALL CancelAtRow1(INT32 row, INT32, UINT_PTR) { return row != 1; }

// Both writers: a cancel or a failed row ends the write with 0 and the
// error; what was written stays written.
TEST(TgaPcxWrite, CancelAndShortDestinationReturnZero) {
    using WriteFn = UINT32 (*)(HPX3IO, const void *);
    struct {
        const char *what;
        WriteFn write;
        // A TGA row is 4 pixels of 3 bytes. A PCX row has three planes of 4 equal bytes, each
        // packed into one two-byte run, which makes 6.
        size_t headerBytes, rowBytes;  // of a 4 x 3 24-bit image of one value
    } writers[] = {
        {"tga", [](HPX3IO d, const void *i) { return _PX3WriteTGA(d, i, 4, 3, 24, nullptr, 0); }, 18, 12},
        {"pcx", [](HPX3IO d, const void *i) { return _PX3WritePCX(d, i, 4, 3, 24, nullptr, 0); }, 128, 6},
    };
    // A single value throughout keeps the packed PCX size predictable.
    std::vector<uint8_t> img(4 * 3 * 3, 0x41);
    TempDir dir;
    for (auto &w : writers) {
        SCOPED_TRACE(w.what);
        {
            FileDest dest(dir.File("x"));
            _PX3SetCallback(CancelAtRow1, 0);
            EXPECT_EQ(w.write(dest, img.data()), 0u);
            EXPECT_EQ(_PX3GetLastError(), 14);
            _PX3SetCallback(nullptr, 0);
            // Rows 0 and 1 were written before the refusal and nothing follows them: 18 + 24 = 42
            // bytes for TGA and 128 + 12 = 140 for PCX.
            EXPECT_EQ(dest.Close().size(), w.headerBytes + 2 * w.rowBytes);
        }
        // Room for the header, one row and 5 bytes more. Even the 6-byte PCX row does not fit a
        // second time, so both writers fail in row 1.
        std::vector<uint8_t> mem(w.headerBytes + w.rowBytes + 5);
        HPX3IO small = _PX3OpenMemoryDest(mem.data(), UINT32(mem.size()), FALSE);
        EXPECT_EQ(w.write(small, img.data()), 0u);
        EXPECT_EQ(_PX3GetLastError(), 4);
        _PX3CloseDest(small);
    }
}

// Both native readers of this family: the image comes from the caller's
// allocator, progress runs (row, height) per row, and a cancel keeps the
// rows read so far.
struct Calls {
    // Each entry is row * 100 + height, so 103 means row 1 of 3.
    std::vector<int> rows;
    // No row is ever -1, so the default lets the read run to its end.
    int cancelAt = -1;
    // Owns the image that the reader returns, so the image lives only as long as this object and
    // must not be freed separately.
    std::vector<uint8_t> arena;
};

BOOL PX_STDCALL Record(INT32 row, INT32 count, UINT_PTR user) {
    auto *c = reinterpret_cast<Calls *>(user);
    c->rows.push_back(row * 100 + count);
    return row != c->cancelAt;
}
void *PX_STDCALL ArenaAlloc(UINT32 size, UINT_PTR user) {
    auto *c = reinterpret_cast<Calls *>(user);
    // The 0xEE fill exposes bytes the reader neither writes nor clears. A second request would
    // overwrite the first block, so this serves one allocation per read.
    c->arena.assign(size, 0xEE);
    return c->arena.data();
}
// Reports success without releasing anything, since the vector keeps the memory.
INT32 PX_STDCALL ArenaFree(void *, UINT_PTR) { return 1; }

TEST(TgaPcxRead, CallbacksProgressAndCancel) {
    auto tga = Cat(Header(3, 2, 3, 8, 0x20), {1, 2, 3, 4, 5, 6});
    std::vector<uint8_t> pcx(128, 0);
    // Version 5, run-length coded, 8 bits a pixel, one plane of 2 bytes a row. PCX stores the last
    // column and row, so 1 and 2 mean a size of 2 x 3. The pixel bytes that follow are below 0xC0
    // and stand for themselves.
    pcx[0] = 10, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[8] = 1, pcx[10] = 2, pcx[65] = 1, pcx[66] = 2;
    pcx.insert(pcx.end(), {1, 2, 3, 4, 5, 6});
    struct {
        const char *what;
        std::vector<uint8_t> bytes;
        void *(*read)(HPX3IO);
    } readers[] = {
        {"tga", tga, [](HPX3IO s) { UINT32 w, h; RGBQUAD p[256]; return _PX3ReadTGA(s, &w, &h, 8, p, 0); }},
        {"pcx", pcx, [](HPX3IO s) { UINT32 w, h; RGBQUAD p[256]; return _PX3ReadPCX(s, &w, &h, 8, p, 0); }},
    };
    for (auto &r : readers) {
        SCOPED_TRACE(r.what);
        for (int cancelAt : {-1, 1}) {
            Calls calls;
            calls.cancelAt = cancelAt;
            ASSERT_TRUE(_PX3SetCallback(Record, reinterpret_cast<UINT_PTR>(&calls)));
            ASSERT_TRUE(_PX3SetFileReadAllocCallbacks(ArenaAlloc, nullptr, ArenaFree, reinterpret_cast<UINT_PTR>(&calls)));
            MemSource src(r.bytes);
            void *img = r.read(src);
            _PX3SetFileReadAllocCallbacks(nullptr, nullptr, nullptr, 0);
            _PX3SetCallback(nullptr, 0);
            // The caller gets the allocator's own block, not a copy of it.
            EXPECT_EQ(img, calls.arena.data());
            // Read after both resets, so the test also relies on those calls leaving the last
            // error alone.
            EXPECT_EQ(_PX3GetLastError(), cancelAt < 0 ? 0 : 14);
            const std::vector<int> rows = cancelAt < 0 ? std::vector<int>{3, 103, 203} : std::vector<int>{3, 103};
            EXPECT_EQ(calls.rows, rows);
            // The whole arena is compared, so the reader must have asked for exactly 2 * 3 = 6
            // bytes. After a cancel at row 1 the last row is 0000, not the EE fill.
            EXPECT_EQ(HexOf(calls.arena), cancelAt < 0 ? "010203040506" : "010203040000");
        }
    }
}

}  // namespace
