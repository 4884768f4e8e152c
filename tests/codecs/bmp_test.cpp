/*
 * Tests the BMP reader and writer through the public _PX3 calls: whole images, RLE8 output, packed
 * DIBs, line-by-line access and refused input. Expected pixels come from three places: Pillow, a
 * second read through another kind of source, or bytes written out by hand. The library reports
 * failures through _PX3GetLastError, so a failing call is followed by a check of that code.
 * Reading moves the source, and tests that use one source twice seek back to 0 in between. Tests
 * that depend on Pillow skip without it, and the rest need no Python.
 */
#include "codecs/codec_test_util.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace pxtest;

namespace {

// Returns hex text, so the result is compared with HexOf of the expected bytes and not with the
// bytes themselves.
std::string PillowRgb(const std::string &path) { return PillowPixelsHex(path, "RGB"); }

// Turns indices into the R, G, B bytes a 24-bit read should give. The channels are named one by
// one because RGBQUAD stores blue first. Each index must be below pal.size(), as nothing checks it
// here.
std::vector<uint8_t> Expand(const std::vector<uint8_t> &idx, const std::vector<RGBQUAD> &pal) {
    std::vector<uint8_t> rgb;
    for (uint8_t i : idx) rgb.insert(rgb.end(), {pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbBlue});
    return rgb;
}

// Packs one index a byte into rows of `bits` per pixel, most significant first.
std::vector<uint8_t> Pack(const std::vector<uint8_t> &idx, UINT32 w, UINT32 h, int bits) {
    // Rounded up to whole bytes but not to the 4 bytes of a BMP row: 13 pixels take 2 bytes at 1
    // bit and 7 at 4 bits. The writer is given these unpadded rows and adds the padding itself.
    const size_t row = (size_t(w) * bits + 7) / 8;
    std::vector<uint8_t> out(row * h, 0);
    // The OR relies on the buffer starting as zeros. At 4 bits, pixel 5 goes to byte 5 * 4 / 8 = 2
    // with shift 8 - 4 - 20 % 8 = 0, the low half; pixel 4 goes to the same byte with shift 4.
    for (UINT32 y = 0; y < h; ++y)
        for (UINT32 x = 0; x < w; ++x)
            out[y * row + x * bits / 8] |= uint8_t((idx[y * w + x] & ((1 << bits) - 1)) << (8 - bits - x * bits % 8));
    return out;
}

TEST(Bmp, WritesEveryDepthThatPillowAndWeReadBack) {
    if (!PythonHas({"PIL"})) GTEST_SKIP();
    TempDir dir;
    // An odd width leaves a partly used last byte at 1 and 4 bits and needs row padding at all
    // four depths.
    const UINT32 w = 13, h = 5;
    auto pal = GreyPalette(256);
    for (int bits : {1, 4, 8, 24}) {
        SCOPED_TRACE(bits);
        auto noise = PseudoRandomBytes(w * h * 3, bits);
        std::vector<uint8_t> idx(w * h), image;
        // The mask keeps an index within its depth, 0 to 15 at 4 bits. At 24 bits the indices go
        // unused and the noise itself is the image.
        for (size_t i = 0; i < idx.size(); ++i) idx[i] = noise[i] & ((1 << (bits == 24 ? 8 : bits)) - 1);
        image = bits == 24 ? noise : Pack(idx, w, h, bits);
        const int colours = bits == 24 ? 0 : 1 << bits;
        {
            FileDest dest(dir.File("a.bmp"));
            UINT32 size = _PX3WriteBMP(dest, image.data(), w, h, bits, colours, pal.data(), nullptr, 0);
            EXPECT_EQ(_PX3GetLastError(), 0);
            // 14 + 40 header bytes, 4 per palette entry, then rows rounded up to 4 bytes. At 4
            // bits a row is (52 + 31) / 32 * 4 = 8 bytes, so the file has 54 + 64 + 5 * 8 = 158.
            EXPECT_EQ(size, 54 + 4 * colours + h * (((w * bits + 31) / 32) * 4));
        }
        const std::vector<uint8_t> rgb = bits == 24 ? noise : Expand(idx, pal);
        EXPECT_EQ(PillowRgb(dir.File("a.bmp")), HexOf(rgb));
        FileSource src(dir.File("a.bmp"));
        UINT32 rw;
        INT32 rh;
        Block ours(_PX3ReadBMP(src, &rw, &rh, 24, nullptr, 0));
        ASSERT_TRUE(ours);
        EXPECT_EQ(ours.Bytes(rgb.size()), rgb);
        if (bits <= 8) {
            // The 24-bit read has moved the source, so the second read of the same file must start
            // from the beginning again.
            _PX3Seek(src, 0, 0);
            std::vector<RGBQUAD> p(256);
            Block eight(_PX3ReadBMP(src, &rw, &rh, 8, p.data(), 0));
            ASSERT_TRUE(eight);
            // An 8-bit read gives one index per byte even for 1-bit and 4-bit files, so the result
            // equals the indices before packing.
            EXPECT_EQ(eight.Bytes(idx.size()), idx);
            EXPECT_EQ(p[colours - 1].rgbRed, pal[colours - 1].rgbRed);
            if (colours < 256) {
                EXPECT_EQ(p[255].rgbGreen, p[0].rgbGreen);  // copies of entry 0
            }
        }
    }
    // Width 1 at 24 bits: each row padded with one zero byte.
    uint8_t px[6] = {1, 2, 3, 4, 5, 6};
    FileDest dest(dir.File("w1.bmp"));
    // Each 3-byte row grows to 4, so the file has 54 + 8 = 62 bytes, the 3e in the header checked
    // below; 36 there is the pixel offset, 54.
    EXPECT_EQ(_PX3WriteBMP(dest, px, 1, 2, 24, 0, nullptr, nullptr, 0), 54u + 8);
    auto b = dest.Close();
    EXPECT_EQ(HexOf({b.begin(), b.begin() + 14}), "424d3e000000000000003600" "0000");
    EXPECT_EQ(HexOf({b.begin() + 54, b.end()}), "0605040003020100");  // bottom row first, B G R
}

TEST(Bmp, ReadsFilesPillowWrites) {
    if (!PythonHas({"PIL", "numpy"})) GTEST_SKIP();
    TempDir dir;
    // The fixed seed makes the same images on each run. The arrays are given rows first, so the
    // images are 11 wide and 7 high; a 24-bit row then has 33 bytes and is padded to 36. The three
    // files cover true colour, 1 bit and a palette of at most 30 colours.
    ASSERT_EQ(RunPython("import sys, numpy as np\nfrom PIL import Image\n"
                        "rng=np.random.default_rng(5)\n"
                        "Image.fromarray(rng.integers(0,256,(7,11,3),dtype=np.uint8)).save(sys.argv[1]+'/c.bmp')\n"
                        "Image.fromarray(rng.integers(0,256,(7,11),dtype=np.uint8)).convert('1').save(sys.argv[1]+'/m.bmp')\n"
                        "im=Image.fromarray(rng.integers(0,256,(7,11,3),dtype=np.uint8)).quantize(30)\n"
                        "im.save(sys.argv[1]+'/p.bmp')\n",
                        {dir.Path()}),
              0);
    for (const char *name : {"c.bmp", "m.bmp", "p.bmp"}) {
        SCOPED_TRACE(name);
        FileSource src(dir.File(name));
        UINT32 w;
        INT32 h;
        Block img(_PX3ReadBMP(src, &w, &h, 24, nullptr, 0));
        ASSERT_TRUE(img);
        EXPECT_EQ(HexOf(img.Bytes(size_t(w) * h * 3)), PillowRgb(dir.File(name)));
    }
}

// The RLE8 encoder's runs, row by row (the image's last row first).
TEST(Bmp, Rle8WriterEncodesRunsAndPatchesSizes) {
    // A run counts at most 255, so 300 nines become ff 09 and 2d 09 (255 + 45). Three differing
    // pixels go out as a literal, 00 03 01 02 03, with a zero to make its length even. In 1, 2, 3,
    // 3 the literal takes the first 3 and the last one becomes a run of 1. Each row closes with 00
    // 00.
    struct {
        std::vector<uint8_t> row;
        // Without the end-of-bitmap mark 00 01, which the comparison appends.
        const char *encoded;
    } cases[] = {
        {std::vector<uint8_t>(300, 9), "ff092d090000"},
        {{1, 2, 3, 4, 4, 4}, "0003010203000304" "0000"},
        {{1, 2, 3, 3}, "00030102030001030000"},
        {{5, 5, 5}, "030501000000"},
    };
    TempDir dir;
    auto pal = GreyPalette(256);
    for (auto &c : cases) {
        FileDest dest(dir.File("r.bmp"));
        const UINT32 w = UINT32(c.row.size());
        UINT32 size = _PX3WriteBMP(dest, c.row.data(), w, 1, 8, 256, pal.data(), nullptr, 1);
        EXPECT_EQ(_PX3GetLastError(), 0);
        auto b = dest.Close();
        ASSERT_EQ(size, b.size());
        // The headers and 256 palette entries of 4 bytes come first, so the encoded data starts at
        // 1078. The row of 300 has 6 + 2 bytes there, which makes a file of 1086.
        const size_t data = 54 + 1024;
        EXPECT_EQ(HexOf({b.begin() + data, b.end()}), std::string(c.encoded) + "0001");
        // The file size at offset 2 and the data size at offset 34 depend on how well the rows
        // compress, so they are known once the encoding is done. The files are small enough that
        // the upper bytes can be left out.
        EXPECT_EQ(b[2] | b[3] << 8 | b[4] << 16, int(b.size()));
        EXPECT_EQ(size_t(b[34] | b[35] << 8), b.size() - data);
        EXPECT_EQ(b[30], 1);  // BI_RLE8
        // Pillow is optional in this test: without it the hand-written bytes and our own reader
        // still check the result.
        if (PythonHas({"PIL"})) {
            EXPECT_EQ(PillowRgb(dir.File("r.bmp")), HexOf(Expand(c.row, pal)));
        }
        FileSource src(dir.File("r.bmp"));
        UINT32 rw;
        INT32 rh;
        std::vector<RGBQUAD> p(256);
        Block img(_PX3ReadBMP(src, &rw, &rh, 8, p.data(), 0));
        ASSERT_TRUE(img);
        EXPECT_EQ(img.Bytes(w), c.row);
    }
}

// A caller destination that takes every write and cannot seek.
BOOL PX_STDCALL Yes(UINT_PTR) { return TRUE; }
BOOL PX_STDCALL No(UINT_PTR) { return FALSE; }
BOOL PX_STDCALL TakeWrite(const void *, UINT32, UINT_PTR) { return TRUE; }
UINT32 PX_STDCALL NoRead(void *, UINT32, UINT_PTR) { return 0; }
BOOL PX_STDCALL NoSeek(INT32, UINT32, UINT_PTR) { return FALSE; }
// Stands in for both the position and the size callback and reports 0 for either.
BOOL PX_STDCALL Pos(UINT_PTR, UINT32 *p) { return *p = 0, TRUE; }

TEST(Bmp, Rle8WriterReportsADestinationThatCannotSeekBack) {
    // Writing succeeds every time here, which leaves the seek as the operation that can fail.
    HPX3IO dest = _PX3OpenUserDest(Yes, TakeWrite, NoRead, NoSeek, Pos, Pos, No, Yes, FALSE, 0);
    ASSERT_TRUE(dest);
    auto pal = GreyPalette(256);
    uint8_t row[4] = {1, 1, 2, 3};
    // The result is 0 even though the destination took all the bytes, because the sizes in the
    // header could not be filled in.
    EXPECT_EQ(_PX3WriteBMP(dest, row, 4, 1, 8, 256, pal.data(), nullptr, 1), 0u);
    EXPECT_EQ(_PX3GetLastError(), 4);
    _PX3CloseDest(dest);
}

// A caller source that reads forwards only (a pipe): the RLE readers take
// the header and table in one pass and never seek back to the start.
struct ForwardOnly {
    // Borrowed, so the vector must outlive the source that reads from it.
    const std::vector<uint8_t> *bytes;
    // Grows with each read and is never moved back; it stays at or below bytes->size().
    size_t at = 0;
};
// Hands out what is left when less than `count` remains: with 10 bytes, at = 8 and count = 4 it
// returns 2, and from the end on 0.
UINT32 PX_STDCALL ForwardRead(void *buffer, UINT32 count, UINT_PTR user) {
    auto *f = reinterpret_cast<ForwardOnly *>(user);
    const size_t n = std::min<size_t>(count, f->bytes->size() - f->at);
    std::memcpy(buffer, f->bytes->data() + f->at, n);
    f->at += n;
    return static_cast<UINT32>(n);
}
BOOL PX_STDCALL ForwardPos(UINT_PTR user, UINT32 *p) {
    return *p = static_cast<UINT32>(reinterpret_cast<ForwardOnly *>(user)->at), TRUE;
}
BOOL PX_STDCALL ForwardSize(UINT_PTR user, UINT32 *s) {
    return *s = static_cast<UINT32>(reinterpret_cast<ForwardOnly *>(user)->bytes->size()), TRUE;
}

TEST(Bmp, RleFilesDecodeFromASourceThatCannotSeek) {
    const std::string root = std::string(PX3_CORPUS_DIR) + "/bmpsuite/g/";
    for (const char *name : {"pal4rle.bmp", "pal8rle.bmp"}) {
        const std::vector<uint8_t> file = ReadFileBytes(root + name);
        for (int depth : {8, 24}) {
            SCOPED_TRACE(std::string(name) + " depth " + std::to_string(depth));
            UINT32 w = 0, w2 = 0;
            INT32 h = 0, h2 = 0;
            RGBQUAD pal[256], pal2[256];
            MemorySource memory(file);
            // The same file read from a source that can seek supplies the expected size and
            // pixels.
            Block seekable(_PX3ReadBMP(memory, &w, &h, depth, pal, 0));
            ASSERT_TRUE(seekable);
            ForwardOnly f{&file};
            // The source keeps the address of `f` as its user value, so `f` has to live until the
            // source is closed.
            HPX3IO pipe = _PX3OpenUserSource(Yes, ForwardRead, NoSeek, ForwardPos, ForwardSize, No, Yes,
                                             reinterpret_cast<UINT_PTR>(&f));
            ASSERT_TRUE(pipe);
            Block forward(_PX3ReadBMP(pipe, &w2, &h2, depth, pal2, 0));
            // Checked before the source is closed, so that the code belongs to the read. Closing
            // comes before the ASSERTs that follow, which could otherwise leave the test with the
            // source still open.
            EXPECT_EQ(_PX3GetLastError(), 0);
            _PX3CloseSource(pipe);
            ASSERT_TRUE(forward);
            ASSERT_EQ(w2, w);
            ASSERT_EQ(h2, h);
            const size_t bytes = size_t(w) * size_t(h) * size_t(depth / 8);
            EXPECT_EQ(seekable.Bytes(bytes), forward.Bytes(bytes));
        }
    }
}

TEST(Bmp, PackedDibsKeepEveryPixelByteAndWriteBackUnchanged) {
    const std::string root = std::string(PX3_CORPUS_DIR) + "/bmpsuite/g/";
    TempDir dir;
    for (const char *name : {"rgb16-565.bmp", "rgb32bf.bmp", "pal8.bmp", "rgb24.bmp", "pal4rle.bmp"}) {
        SCOPED_TRACE(name);
        auto file = ReadFileBytes(root + name);
        FileSource src(root + name);
        UINT32 w;
        INT32 h;
        // With 2 as the last argument the result is a packed DIB: info header, colour table and
        // pixel rows in one block, in the file's own depth.
        Block dib(_PX3ReadBMP(src, &w, &h, 0, nullptr, 2));
        ASSERT_TRUE(dib);
        const uint32_t off = file[10] | file[11] << 8;
        // Header, table and pixels as the file holds them, up to its last byte.
        EXPECT_EQ(dib.Bytes(40), std::vector<uint8_t>(file.begin() + 14, file.begin() + 54));
        // A packed DIB is the file without its 14-byte file header, so the two agree from offset
        // 14 on.
        EXPECT_EQ(dib.Bytes(file.size() - 14), std::vector<uint8_t>(file.begin() + 14, file.end()));
        (void)off;
        if (std::string(name) == "pal4rle.bmp") continue;  // compressed: no stride rule
        FileDest dest(dir.File("o.bmp"));
        // Width, height, depth, colours and palette are all passed as 0 or null, because the DIB's
        // own header supplies them. The writer has to rebuild the 14 header bytes exactly for the
        // files to be equal.
        EXPECT_EQ(_PX3WriteBMP(dest, dib.data(), 0, 0, 0, 0, nullptr, nullptr, 2), file.size());
        EXPECT_EQ(dest.Close(), file);
    }
}

TEST(Bmp, LineReaderAndRefusals) {
    const std::string root = std::string(PX3_CORPUS_DIR) + "/bmpsuite/g/";
    FileSource rgb(root + "rgb24.bmp");
    INT32 w, h;
    RGBQUAD pal[256];
    // Passing a palette asks for rows of indices, while a null palette, as below, gives 24-bit
    // rows.
    EXPECT_EQ(_PX3InitReadBMPLines(rgb, &w, &h, pal), nullptr);  // no index rows above 8 bits
    EXPECT_EQ(_PX3GetLastError(), 28);
    _PX3Seek(rgb, 0, 0);
    void *lines = _PX3InitReadBMPLines(rgb, &w, &h, nullptr);
    ASSERT_TRUE(lines);
    UINT32 fw;
    INT32 fh;
    FileSource whole(root + "rgb24.bmp");
    Block all(_PX3ReadBMP(whole, &fw, &fh, 24, nullptr, 0));
    std::vector<uint8_t> row(3 * w);
    for (int i = 0; i < h; ++i) {
        // Starts at -1, which is no valid row number, so a reader that leaves it unset is noticed.
        INT32 n = -1;
        ASSERT_TRUE(_PX3ReadNextBMPLine(lines, row.data(), &n));
        // Lines come in file order, bottom row first: with h = 64 the numbers run from 63 down to
        // 0. Each one is then compared with that row of the whole image, which is stored top row
        // first.
        EXPECT_EQ(n, h - 1 - i);
        EXPECT_EQ(row, std::vector<uint8_t>(all.data() + size_t(n) * 3 * w, all.data() + size_t(n + 1) * 3 * w));
    }
    // All h lines are used up, so the next call fails with 24. The reader must still be destroyed
    // afterwards.
    EXPECT_FALSE(_PX3ReadNextBMPLine(lines, row.data(), nullptr));
    EXPECT_EQ(_PX3GetLastError(), 24);
    EXPECT_TRUE(_PX3DestroyReadBMPLines(lines));

    FileSource pal4(root + "pal4.bmp");
    UINT32 uw;
    // The 4-bit file cannot be read into 1-bit indices, which gives the same error 28 as the index
    // rows above.
    Block none(_PX3ReadBMP(pal4, &uw, &h, 1, pal, 0));
    EXPECT_EQ(_PX3GetLastError(), 28);
    _PX3Seek(pal4, 0, 0);
    INT32 count = 0;
    EXPECT_TRUE(_PX3GetBMPPalette(pal4, &count, pal));
    EXPECT_EQ(count, 12);  // its colours-used
    _PX3Seek(pal4, 0, 0);
    INT32 bits;
    ResolutionRecord res;
    ASSERT_TRUE(_PX3GetBMPDimsEx(pal4, &uw, &h, &bits, &res, 1));
    // With 1 as the last argument the resolution comes as 2835 in unit 2. The plain call below
    // reports a hundredth of it, 28.35 cut to 28.
    EXPECT_EQ(res.unit, 2u);
    EXPECT_EQ(res.x, 2835u);
    _PX3Seek(pal4, 0, 0);
    ASSERT_TRUE(_PX3GetBMPDims(pal4, &uw, &h, &bits, &res));
    EXPECT_EQ(res.x, 28u);
    EXPECT_EQ(bits, 4);
    // A top-down height of -2^31 has no positive 32-bit magnitude: the line
    // reader refuses it instead of reporting a negative height.
    {
        // 54 header bytes and one 24-bit row of width 1, padded to 4, so the height is the one
        // thing to refuse.
        std::vector<uint8_t> top(58, 0);
        const uint8_t head[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0,
                                0, 0, 0, 0x80, 1, 0, 24, 0};
        std::memcpy(top.data(), head, sizeof(head));
        MemSource src(top);
        // Set to -1 so that the 0 checked below shows the reader wrote the height.
        INT32 lw = -1, lh = -1;
        EXPECT_EQ(_PX3InitReadBMPLines(src, &lw, &lh, nullptr), nullptr);
        EXPECT_EQ(_PX3GetLastError(), 6);
        EXPECT_EQ(lh, 0);
    }
    // An 8-bit file whose 300-entry table stops after 260 entries: the part
    // beyond the 256 kept entries is short, a read error; a bfOffBits inside
    // the table cannot be reached (6).
    for (const auto &[offBits, size, error] : {std::tuple{1254u, 54u + 1040u, 3}, std::tuple{1000u, 1300u, 6}}) {
        // The full table ends at 54 + 300 * 4 = 1254. The first file points its pixels there but
        // stops at 54 + 260 * 4 = 1094; the second is long enough, but its offset 1000 lies before
        // the table's end.
        std::vector<uint8_t> f(size, 0);
        const uint8_t head[] = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(offBits), uint8_t(offBits >> 8), 0, 0,
                                40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 8, 0};
        std::memcpy(f.data(), head, sizeof(head));
        // The colours-used field, 300 = 0x012c, stored low byte first.
        f[46] = 300 & 0xFF;
        f[47] = 300 >> 8;
        MemSource src(f);
        UINT32 tw;
        INT32 th;
        RGBQUAD p[256];
        Block img(_PX3ReadBMP(src, &tw, &th, 8, p, 0));
        EXPECT_FALSE(img);
        EXPECT_EQ(_PX3GetLastError(), error) << offBits;
    }
    // 60 bytes are enough for both headers, so the refusal is about the content and not the
    // length.
    MemSource notBmp(std::vector<uint8_t>(60, 'x'));
    EXPECT_FALSE(_PX3GetBMPDims(notBmp, &uw, &h, &bits, nullptr));
    EXPECT_EQ(_PX3GetLastError(), 6);

    TempDir dir;
    FileDest dest(dir.File("x.bmp"));
    // An 8-bit image with 256 colours but a null palette, and a depth of 32 below, are both
    // refused with 5. The destination can still be used for the valid writer after them.
    EXPECT_EQ(_PX3InitWriteBMPLines(dest, 2, 2, 8, 256, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_EQ(_PX3InitWriteBMPLines(dest, 2, 2, 32, 0, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 5);
    void *wl = _PX3InitWriteBMPLines(dest, 2, 1, 24, 0, nullptr, nullptr, 0);
    ASSERT_TRUE(wl);
    // The row buffer still holds a line of the wide image read above, more than the 6 bytes that a
    // width of 2 needs. Height 1 allows one line, so the second call fails with 24, as in the line
    // reader.
    EXPECT_TRUE(_PX3WriteNextBMPLine(wl, row.data()));
    EXPECT_FALSE(_PX3WriteNextBMPLine(wl, row.data()));
    EXPECT_EQ(_PX3GetLastError(), 24);
    EXPECT_TRUE(_PX3DestroyWriteBMPLines(wl));
}

}  // namespace
