/*
 * Runs a GIF writer and reader against each other and against Pillow, giflib's command line tools
 * and ImageMagick. Images are mostly built from seeded pseudo-random bytes, written through
 * WriteGif or the multi-frame calls, then read back and compared index by index. Calls report
 * failure through their return value plus a last-error number, and the tests check both.
 * Multi-frame reads append to one shared frame list that outlives the source, so tests clear it
 * before they count frames and again when done. Tests that need Python modules skip without them.
 */
#include "codecs/codec_test_util.h"
#include "codecs/gif/gif_lzw_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

using namespace pxtest;

namespace {

// RGBQUAD stores blue first, so blue equals the index, green is 255 minus it and red is 7 times it
// modulo 256. Index 10 gives blue 10, green 245, red 70. Tests that decode to RGB depend on blue
// to get the index back.
std::vector<RGBQUAD> Palette() {
    std::vector<RGBQUAD> p(256);
    for (int i = 0; i < 256; ++i) p[i] = RGBQUAD{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
    return p;
}

// Writes one GIF with our encoder into a file and returns its path.
std::string WriteGif(const TempDir &dir, const std::vector<uint8_t> &px, UINT32 w, UINT32 h, UINT32 bpp,
                     BOOL interlaced, int transparent, const char *name = "a.gif") {
    // The full 256 entries are passed at every depth; a file of fewer bits holds just the first
    // 2^bpp of them.
    auto pal = Palette();
    FileDest dest(dir.File(name));
    UINT32 size = _PX3Write8BitToGIF(dest, px.data(), w, h, interlaced, 0, transparent, bpp, pal.data());
    // EXPECT, not ASSERT: gtest's fatal checks return without a value, which a function returning
    // a string cannot do. The path therefore comes back even after a failed write.
    EXPECT_EQ(_PX3GetLastError(), 0);
    // The encoder's return value must equal the bytes that reached the destination. Closing here
    // also finishes the file before a caller opens it by path.
    EXPECT_EQ(dest.Close().size(), size);
    return dir.File(name);
}

// Pillow's decoded indices of frame 0, as hex.
std::string PillowIndices(const std::string &path) { return PillowPixelsHex(path); }

// Pins exact bytes, since a round trip alone would not notice a mistake shared by writer and
// reader.
TEST(Gif, WritesHeaderBytesAsTheFormatFixes) {
    TempDir dir;
    struct {
        UINT32 bpp;
        int transparent;
        uint8_t packed;
    } cases[] = {{8, -1, 0xF7}, {1, -1, 0x80}, {4, 0, 0xB3}};
    for (auto &c : cases) {
        std::vector<uint8_t> px = {0, 1, 1, 0};
        auto bytes = ReadFileBytes(WriteGif(dir, px, 2, 2, c.bpp, FALSE, c.transparent));
        // The newer signature is expected just when a transparent index is given, as that needs an
        // extension block the older version lacks.
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), c.transparent < 0 ? "GIF87a" : "GIF89a");
        EXPECT_EQ(bytes[10], c.packed);
        // The colour table follows 6 signature bytes and 7 screen descriptor bytes. At 4 bits it
        // has 16 entries of 3 bytes, so the next block starts at 13 + 48 = 61.
        size_t at = 13 + 3 * (1u << c.bpp);
        if (c.transparent >= 0) {
            // Extension introducer and label, length 4, the transparency flag, two delay bytes,
            // the transparent index (0 in this case) and the terminator.
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + 8),
                      (std::vector<uint8_t>{0x21, 0xF9, 4, 1, 0, 0, 0, 0}));
            at += 8;
        }
        EXPECT_EQ(bytes[at], 0x2C);
        // The image descriptor takes 10 bytes including its 0x2C, and no local table follows, so
        // the code size comes next. GIF does not allow a code size below 2, hence 2 for a 1-bit
        // image.
        EXPECT_EQ(bytes[at + 10], c.bpp < 2 ? 2 : c.bpp);  // minimum code size
        EXPECT_EQ(bytes.back(), 0x3B);
    }
    // A 1-bit image: clear code 4 in 3 bits, then 0 1 1 0 and end code 5.
    std::vector<uint8_t> px = {0, 1, 1, 0};
    // The last 7 bytes are code size 2, block length 3, the data 44 02 05, a terminator and the
    // trailer. Codes are packed from the lowest bit up: 4 + (1 << 6) + (1 << 9) = 0x244, then 0 at
    // bit 12 and 5 at bit 16 give 0x050244, stored low byte first.
    auto bytes = ReadFileBytes(WriteGif(dir, px, 4, 1, 1, FALSE, -1));
    // Codes 4 0 1 1 in 3 bits, then 0 5 in 4 bits (the code size grows once
    // the next free code, 8, no longer fits 3 bits).
    EXPECT_EQ(HexOf(std::vector<uint8_t>(bytes.end() - 7, bytes.end())), "0203440205003b");
}

TEST(Gif, LzwStreamsDecodeEqualInPillowGiflibAndOurReader) {
    if (!PythonHas({"PIL"})) GTEST_SKIP();
    TempDir dir;
    struct Case {
        UINT32 w, h, bpp;
        BOOL interlaced;
        int transparent;
        uint32_t seed;
        int runs;  // 1: noise (many distinct strings, table resets), >1: runs of equal pixels
    } cases[] = {
        {1, 1, 1, FALSE, -1, 1, 1},    {37, 11, 1, TRUE, -1, 2, 3},  {64, 64, 4, FALSE, 3, 3, 1},
        {200, 150, 8, FALSE, -1, 4, 1}, {97, 10, 8, TRUE, 5, 5, 7},   {300, 3, 8, TRUE, -1, 6, 40},
        {128, 2, 2, TRUE, -1, 7, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " bpp " << c.bpp << " il " << c.interlaced);
        auto noise = PseudoRandomBytes(c.w * c.h, c.seed);
        std::vector<uint8_t> px(c.w * c.h);
        // Integer division rounds the position down to the start of its run. With runs of 3,
        // pixels 3, 4 and 5 all take noise[3].
        for (size_t i = 0; i < px.size(); ++i) px[i] = noise[i / c.runs * c.runs];
        std::string path = WriteGif(dir, px, c.w, c.h, c.bpp, c.interlaced, c.transparent);
        std::vector<uint8_t> expect(px.size());
        // The noise uses all 8 bits even at low depths, and the writer is expected to keep the low
        // bits. At 4 bits 0xAB becomes 0x0B.
        for (size_t i = 0; i < px.size(); ++i) expect[i] = px[i] & ((1u << c.bpp) - 1);
        EXPECT_EQ(PillowIndices(path), HexOf(expect));
        // giflib decodes it without complaint.
        EXPECT_EQ(RunCommand("giftext " + path + " > /dev/null 2>&1"), 0);

        FileSource src(path);
        INT32 w = 0, h = 0, t = 0;
        RGBQUAD pal[256];
        // A last argument of 0 yields plain indices, one byte per pixel with the top row first and
        // no row padding, so the block compares directly with the input. Interlaced files must
        // come back in the same order.
        Block img(_PX3ReadGIFTo8Bit(src, &w, &h, &t, pal, 0));
        ASSERT_TRUE(img);
        EXPECT_EQ(_PX3GetLastError(), 0);
        EXPECT_EQ(w, (INT32)c.w);
        EXPECT_EQ(h, (INT32)c.h);
        // A file without a transparent index must report -1, the same value the writer takes for
        // none.
        EXPECT_EQ(t, c.transparent);
        EXPECT_EQ(img.Bytes(px.size()), expect);
        auto p = Palette();
        // Entries from 2^bpp on were not stored in the file, so they are left out of the
        // comparison.
        for (int i = 0; i < (1 << c.bpp); ++i) {
            EXPECT_EQ(pal[i].rgbRed, p[i].rgbRed);
            EXPECT_EQ(pal[i].rgbBlue, p[i].rgbBlue);
            // The reader uses the reserved byte as alpha: 0 for the transparent index, 0xFF for
            // the others. The written palette had 0 throughout, so these values come from the
            // reader.
            EXPECT_EQ(pal[i].rgbReserved, i == c.transparent ? 0 : 0xFF);
        }
    }
}

// Random images through three LZW implementations: ours written and read by
// giflib (gif2rgb; the palette's blue is the index) and by us; Pillow's writer read
// by us. Sizes, depths, interlace and run lengths vary with the seed, so the
// code width changes, table resets and strings longer than a row all occur.
TEST(Gif, RandomImagesRoundTripThroughOursGiflibAndPillow) {
    if (!PythonHas({"PIL"})) GTEST_SKIP();
    TempDir dir;
    // Four bytes describe one image, so six images use the first 24. The fixed seed gives the same
    // shapes on each run, which keeps failures repeatable.
    auto dims = PseudoRandomBytes(64, 77);
    for (int i = 0; i < 6; ++i) {
        // Widths run from 1 to 150 and heights from 1 to 90. The last image gets 300 more, so its
        // width needs both bytes of the 16-bit field.
        const UINT32 w = 1 + dims[4 * i] % 150 + (i == 5 ? 300 : 0), h = 1 + dims[4 * i + 1] % 90;
        const UINT32 bpp = 1 + dims[4 * i + 2] % 8, runs = 1 + dims[4 * i + 3] % 12;
        const BOOL interlaced = i % 2;
        SCOPED_TRACE(testing::Message() << w << "x" << h << " bpp " << bpp << " runs " << runs);
        auto noise = PseudoRandomBytes(size_t(w) * h, 100 + i);
        std::vector<uint8_t> px(noise.size());
        // Masked before writing, unlike the test above, because the same indices also go to Pillow
        // and must suit its smaller palette.
        for (size_t k = 0; k < px.size(); ++k) px[k] = noise[k / runs * runs] & ((1u << bpp) - 1);
        std::string ours = WriteGif(dir, px, w, h, bpp, interlaced, -1, "r.gif");
        // The -1 option puts red, green and blue in one file, three bytes per pixel, which the
        // size check below depends on.
        ASSERT_EQ(RunCommand("gif2rgb -1 -o " + dir.File("r.rgb") + " " + ours + " 2>/dev/null"), 0);
        auto rgb = ReadFileBytes(dir.File("r.rgb"));
        ASSERT_EQ(rgb.size(), px.size() * 3);
        std::vector<uint8_t> blue(px.size());
        for (size_t k = 0; k < px.size(); ++k) blue[k] = rgb[3 * k + 2];
        EXPECT_EQ(blue, px);
        std::string pillow = dir.File("p.gif");
        WriteFileBytes(dir.File("p.idx"), px);
        // Pillow gets the raw indices and a palette of exactly 2^bpp entries. With optimize off it
        // does not renumber or drop unused colours, so the stored indices remain comparable with
        // the input.
        ASSERT_EQ(RunPython("import sys\nfrom PIL import Image\n"
                            "w, h, bpp, il = (int(a) for a in sys.argv[3:7])\n"
                            "im = Image.frombytes('P', (w, h), open(sys.argv[1], 'rb').read())\n"
                            "im.putpalette([c for i in range(1 << bpp) for c in (i, 0, 0)])\n"
                            "im.save(sys.argv[2], optimize=False, interlace=bool(il))\n",
                            {dir.File("p.idx"), pillow, std::to_string(w), std::to_string(h), std::to_string(bpp),
                             std::to_string(interlaced)}),
                  0);
        for (const std::string &path : {ours, pillow}) {
            FileSource src(path);
            INT32 rw = 0, rh = 0, t = 0;
            RGBQUAD pal[256];
            Block img(_PX3ReadGIFTo8Bit(src, &rw, &rh, &t, pal, 0));
            ASSERT_TRUE(img) << path;
            EXPECT_EQ(_PX3GetLastError(), 0);
            // Packs both sizes into one number, so a single check covers them: 37 x 11 gives
            // 3700011. Heights stay far below 100000, so two different sizes cannot collide.
            EXPECT_EQ(rw * 100000 + rh, INT32(w * 100000 + h));
            EXPECT_EQ(img.Bytes(px.size()), px) << path;
        }
    }
}

TEST(Gif, ReadsFilesOtherToolsWrote) {
    if (!PythonHas({"PIL", "numpy"})) GTEST_SKIP();
    TempDir dir;
    // Pillow writes noise (table resets) and a smooth image; ImageMagick an
    // interlaced file.
    ASSERT_EQ(RunPython("import sys, numpy as np\nfrom PIL import Image\n"
                        "rng=np.random.default_rng(1)\n"
                        "Image.fromarray(rng.integers(0,256,(90,170),dtype=np.uint8),'P').save(sys.argv[1]+'/n.gif')\n"
                        "a=np.fromfunction(lambda y,x:(x//3+y)%64,(40,50)).astype(np.uint8)\n"
                        "Image.fromarray(a,'P').save(sys.argv[1]+'/s.gif')\n",
                        {dir.Path()}),
              0);
    ASSERT_EQ(RunCommand("convert -size 33x21 gradient:red-blue -colors 16 -interlace GIF " + dir.File("i.gif")), 0);
    for (const char *name : {"n.gif", "s.gif", "i.gif"}) {
        SCOPED_TRACE(name);
        FileSource src(dir.File(name));
        INT32 w = 0, h = 0, t = 0;
        RGBQUAD pal[256];
        Block img(_PX3ReadGIFTo8Bit(src, &w, &h, &t, pal, 0));
        ASSERT_TRUE(img);
        EXPECT_EQ(_PX3GetLastError(), 0);
        // The reader's own width and height set how many bytes are compared, so a wrong size shows
        // up as hex strings of different length.
        EXPECT_EQ(HexOf(img.Bytes(size_t(w) * h)), PillowIndices(dir.File(name)));
    }
    // The DIB form: bottom-up rows padded to 4 bytes after 40 + 1024 bytes.
    FileSource src(dir.File("s.gif"));
    // Passing 2 selects the DIB form. The size, transparency and palette outputs may be null here,
    // as the block carries its own header and palette.
    Block dib(_PX3ReadGIFTo8Bit(src, nullptr, nullptr, nullptr, nullptr, 2));
    ASSERT_TRUE(dib);
    std::string idx = PillowIndices(dir.File("s.gif"));
    // 50 pixels of one byte, rounded up to a multiple of 4.
    const size_t stride = 52;
    // Image row y is stored at row 39 - y: the top row starts at 1064 + 39 * 52 = 3092 and the
    // bottom one at 1064. A row is 50 indices, so 100 hex digits; the 2 padding bytes are not
    // compared.
    for (int y = 0; y < 40; ++y)
        EXPECT_EQ(HexOf(std::vector<uint8_t>(dib.data() + 1064 + (39 - y) * stride, dib.data() + 1064 + (39 - y) * stride + 50)),
                  idx.substr(y * 100, 100));
}

TEST(Gif, DimsReportScreenTableAndFirstImage) {
    TempDir dir;
    std::vector<uint8_t> px(12, 1);
    std::string path = WriteGif(dir, px, 4, 3, 3, TRUE, 2);
    FileSource src(path);
    INT32 w, h, bpp, t;
    BOOL il = FALSE;
    RGBQUAD pal[256];
    ASSERT_TRUE(_PX3GetGIFDimsEx(src, &w, &h, &bpp, &t, pal, &il));
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(bpp, 3);
    EXPECT_EQ(t, 2);
    EXPECT_TRUE(il);
    // The written palette has red 56 at index 8, so a 0 shows that the entry is not taken from it.
    // The array is uninitialised here, so the reader has to fill the entries past the table
    // itself.
    EXPECT_EQ(pal[8].rgbRed, 0);  // beyond the 8-entry table
    // The bit depth pointer is required: null makes the call fail with 5, the number other refused
    // arguments give.
    EXPECT_FALSE(_PX3GetGIFDims(src, &w, &h, nullptr, &t, pal));
    EXPECT_EQ(_PX3GetLastError(), 5);
}

// Three frames on a 20 x 10 screen looping 7 times; the second with a local
// 4-bit table, disposal 2, user input and interlaced rows, the third with a
// transparent index.
void WriteThreeFrames(const std::string &path) {
    // Frame f is 6 + f pixels wide and 4 high, at left f and top 2f with delay 10f. The values
    // differ per frame, so a reader that mixes up fields or frames is noticed.
    auto pal = Palette();
    FileDest dest(path);
    void *h = _PX3InitWriteMultiframedGIF(dest, 20, 10, 8, pal.data(), 3, -1, 7, 0);
    // A fatal check in a helper leaves just the helper, which is why callers wrap this one in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(h);
    for (int f = 0; f < 3; ++f) {
        auto px = PseudoRandomBytes(size_t(6 + f) * 4, 10 + f);
        // The low bits hold the disposal and 0x10 asks for interlaced rows; the other two bits
        // request the local table and user input. Other frames pass 0 and so use the shared
        // palette even though a palette pointer is given.
        UINT32 flags = f == 1 ? (0x08 | 0x10 | 2 | 0x20) : 0;
        // The local palette starts at entry 16 of the shared one, so its first red is 112 instead
        // of 0. The round trip test uses this to tell which table a frame got.
        EXPECT_TRUE(_PX3AddGIFFrame(h, px.data(), 6 + f, 4, f, 2 * f, 10 * f, f == 2 ? 4 : -1, f == 1 ? 4 : 8,
                                    pal.data() + 16, flags));
    }
    // Ends the file, and its result is checked because writing can still fail at this point. It
    // comes before the destination goes out of scope.
    EXPECT_TRUE(_PX3DestroyMultiGIF(h));
}

TEST(Gif, PillowReadsTheFramesAndLoopOfOurMultiFrameFile) {
    if (!PythonHas({"PIL"})) GTEST_SKIP() << "Pillow needed";
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteThreeFrames(dir.File("m.gif")));
    // Pillow parses the file on its own, so the loop count is confirmed by more than our reader.
    EXPECT_EQ(PillowEval(dir.File("m.gif"), "im.n_frames, im.info.get('loop')"), "3 7\n");
}

TEST(Gif, MultiFrameFilesRoundTripThroughTheFrameList) {
    TempDir dir;
    auto pal = Palette();
    ASSERT_NO_FATAL_FAILURE(WriteThreeFrames(dir.File("m.gif")));
    _PX3ClearGIFFrames();
    // Reading the same file twice shows that a read appends to the list instead of replacing it.
    for (int read = 0; read < 2; ++read) {
        FileSource src(dir.File("m.gif"));
        PX3GifInfo info;
        ASSERT_TRUE(_PX3ReadMultiFrameGIFTo8Bit(src, &info));
        // The count reported is that of the whole list, not of this file: 3 after the first read
        // and 6 after the second.
        EXPECT_EQ(info.frameCount, 3 * (read + 1));
        EXPECT_EQ(info.screenWidth, 20);
        EXPECT_EQ(info.loopCount, 7);
        EXPECT_EQ(info.backgroundIndex, 3);
        // The writer was given -1 for the file as a whole; the 4 comes from the third frame.
        EXPECT_EQ(info.transparentIndex, 4);
    }
    EXPECT_EQ(_PX3GetGIFFrameCount(), 6);
    for (UINT32 i = 0; i < 6; ++i) {
        PX3GifFrame fr;
        ASSERT_TRUE(_PX3GetGIFFrame(i, &fr));
        int f = int(i % 3);
        // The frame index restarts with each file, so list entry 4 is frame 1 of the second read.
        EXPECT_EQ(fr.frameIndex, f);
        EXPECT_EQ(fr.width, 6 + f);
        EXPECT_EQ(fr.left, f);
        EXPECT_EQ(fr.top, 2 * f);
        EXPECT_EQ(fr.delay, 10 * f);
        EXPECT_EQ(fr.localPalette, f == 1);
        EXPECT_EQ(fr.disposal, f == 1 ? 2 : 0);
        EXPECT_EQ(fr.userInput, f == 1);
        EXPECT_EQ(fr.transparentIndex, f == 2 ? 4 : -1);
        EXPECT_EQ(fr.palette[0].rgbRed, f == 1 ? pal[16].rgbRed : pal[0].rgbRed);
        auto px = PseudoRandomBytes(size_t(6 + f) * 4, 10 + f);
        // The second frame was written at 4 bits, so just the low half of each random byte
        // survives.
        if (f == 1)
            for (auto &v : px) v &= 15;
        // Rows are compared in top-down order for the interlaced frame too, so the list must hold
        // them already reordered.
        EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t *>(fr.pixels), static_cast<uint8_t *>(fr.pixels) + px.size()), px);
        HGLOBAL pixels;
        INT32 v[11];
        RGBQUAD p[256];
        // The first four numbers are width, height, left and top, and the tenth is the interlace
        // flag, which is read here through this call.
        ASSERT_TRUE(_PX3GetGIFFrameEx2(i, &pixels, v, v + 1, v + 2, v + 3, v + 4, v + 5, v + 6, v + 7, v + 8, v + 9, p, 0));
        EXPECT_EQ(v[9], f == 1);  // interlaced
    }
    PX3GifFrame fr;
    // The list holds entries 0 to 5, so 6 is the first index past its end.
    EXPECT_FALSE(_PX3GetGIFFrame(6, &fr));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_TRUE(_PX3ClearGIFFrames());
    EXPECT_EQ(_PX3GetGIFFrameCount(), 0);
}

// Frames reaching past the logical screen keep only their part inside it;
// a frame wholly outside keeps a 0 x 0 record without pixels. The single
// image read is not placed on a screen and returns the whole image.
TEST(Gif, MultiFrameReadClipsFramesToTheScreen) {
    // Holds a frame as written and the size expected after clipping. Kept width is the screen
    // width minus left, limited to the frame's own width and never below 0: 7 wide at left 4 on an
    // 8-wide screen keeps 4.
    struct Case {
        UINT32 w, h, left, top;
        bool interlaced;
        INT32 keptW, keptH;
    };
    const Case cases[] = {
        {5, 4, 1, 1, false, 5, 4},   // inside
        {7, 3, 4, 0, false, 4, 3},   // past the right edge
        {3, 9, 2, 3, true, 3, 3},    // past the bottom, interlaced rows
        {10, 8, 6, 4, false, 2, 2},  // past both
        {4, 4, 8, 0, false, 0, 0},   // wholly right of the screen
        {4, 4, 0, 6, false, 0, 0},   // wholly below
    };
    TempDir dir;
    auto pal = Palette();
    {
        FileDest dest(dir.File("c.gif"));
        void *h = _PX3InitWriteMultiframedGIF(dest, 8, 6, 8, pal.data(), 0, -1, 0, 0);
        ASSERT_TRUE(h);
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case &c = cases[i];
            auto px = PseudoRandomBytes(size_t(c.w) * c.h, 40 + int(i));
            EXPECT_TRUE(_PX3AddGIFFrame(h, px.data(), c.w, c.h, c.left, c.top, 0, -1, 8, nullptr,
                                        c.interlaced ? 0x10 : 0));
        }
        EXPECT_TRUE(_PX3DestroyMultiGIF(h));
    }
    auto file = ReadFileBytes(dir.File("c.gif"));
    auto unset = file;
    // Bytes 6 to 9 are the screen width and height, two bytes each. With both zero there is
    // nothing to clip against, and the frames are expected whole.
    std::fill(unset.begin() + 6, unset.begin() + 10, 0);  // a screen of 0 x 0
    for (bool screen : {true, false}) {
        SCOPED_TRACE(screen ? "screen 8 x 6" : "screen 0 x 0");
        _PX3ClearGIFFrames();
        MemSource src(screen ? file : unset);
        PX3GifInfo info;
        ASSERT_TRUE(_PX3ReadMultiFrameGIFTo8Bit(src, &info)) << _PX3GetLastError();
        ASSERT_EQ(info.frameCount, INT32(std::size(cases)));
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case &c = cases[i];
            SCOPED_TRACE(i);
            const INT32 w = screen ? c.keptW : INT32(c.w), h = screen ? c.keptH : INT32(c.h);
            PX3GifFrame fr;
            ASSERT_TRUE(_PX3GetGIFFrame(UINT32(i), &fr));
            HGLOBAL pixels;
            INT32 v[11];
            RGBQUAD p[256];
            ASSERT_TRUE(_PX3GetGIFFrameEx2(UINT32(i), &pixels, v, v + 1, v + 2, v + 3, v + 4, v + 5, v + 6, v + 7,
                                           v + 8, v + 9, p, 0));
            // Both accessors must hand out the same pointer, so the pixels belong to the list and
            // the caller has no copy of its own.
            EXPECT_EQ(pixels, fr.pixels);
            // Clipping shrinks the size but leaves the position as stored, even for a frame wholly
            // outside.
            EXPECT_EQ(std::vector<INT32>({fr.width, fr.height, fr.left, fr.top}),
                      std::vector<INT32>({w, h, INT32(c.left), INT32(c.top)}));
            EXPECT_EQ(std::vector<INT32>(v, v + 4), std::vector<INT32>({w, h, INT32(c.left), INT32(c.top)}));
            EXPECT_EQ(fr.pixels == nullptr, w == 0);
            // The same seed rebuilds the pixels that were written, so they need not be kept from
            // the writing loop.
            auto px = PseudoRandomBytes(size_t(c.w) * c.h, 40 + int(i));
            const uint8_t *got = static_cast<const uint8_t *>(fr.pixels);
            int wrong = 0;
            // Kept rows are packed to the clipped width while the source keeps its full stride.
            // For the 7-wide frame cut to 4, pixel x 1, y 2 is got[9] against px[15]. A frame
            // without pixels has h = 0, so its null pointer is not read.
            for (INT32 y = 0; y < h; ++y)
                for (INT32 x = 0; x < w; ++x) wrong += got[y * w + x] != px[size_t(y) * c.w + x];
            EXPECT_EQ(wrong, 0);
        }
    }
    _PX3ClearGIFFrames();
    // The single image read gives the first frame of a file whose only frame
    // reaches past the screen unclipped.
    auto px = PseudoRandomBytes(7 * 3, 41);
    {
        FileDest dest(dir.File("s.gif"));
        void *h = _PX3InitWriteMultiframedGIF(dest, 8, 6, 8, pal.data(), 0, -1, 0, 0);
        ASSERT_TRUE(h);
        EXPECT_TRUE(_PX3AddGIFFrame(h, px.data(), 7, 3, 4, 0, 0, -1, 8, nullptr, 0));
        EXPECT_TRUE(_PX3DestroyMultiGIF(h));
    }
    FileSource src(dir.File("s.gif"));
    INT32 w, h, t;
    RGBQUAD p[256];
    Block img(_PX3ReadGIFTo8Bit(src, &w, &h, &t, p, 0));
    ASSERT_TRUE(img);
    // 703 stands for 7 x 3, the full size: the 8-wide screen would have left 4 columns.
    EXPECT_EQ(w * 100 + h, 703);
    EXPECT_EQ(img.Bytes(px.size()), px);
    // Data that stops inside the frame's second row: the clipped frame keeps
    // the decoded part of that row too, as the unclipped read does.
    auto bytes = ReadFileBytes(dir.File("s.gif"));
    // The start of the image descriptor: marker, left 4, top 0, width 7, height 3, as 16-bit
    // values with the low byte first. Searching for it avoids fixed offsets that depend on the
    // blocks before it.
    const uint8_t descriptor[] = {0x2C, 4, 0, 0, 0, 7, 0, 3, 0};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(descriptor), std::end(descriptor));
    ASSERT_NE(at, bytes.end());
    // After these 9 bytes come the descriptor's packed byte and the code size, so the block length
    // is at offset 11.
    const size_t data = size_t(at - bytes.begin()) + 11;  // the first sub-block's length
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + ptrdiff_t(data));
    const uint8_t keep = 12;  // about 10 codes of 9 bits: into the second row
    // Without this the shortened block might not be shorter than the real one and the test would
    // cut nothing.
    ASSERT_GT(bytes[data], keep);
    cut.push_back(keep);
    cut.insert(cut.end(), bytes.begin() + ptrdiff_t(data) + 1, bytes.begin() + ptrdiff_t(data) + 1 + keep);
    // A terminator and a trailer close the file properly, so the pixel data is the one thing that
    // ends early.
    cut.push_back(0);
    cut.push_back(0x3B);
    MemSource single(cut);
    Block part(_PX3ReadGIFTo8Bit(single, &w, &h, &t, p, 0));
    ASSERT_TRUE(part);
    auto whole = part.Bytes(px.size());
    // Proves that the cut really lost pixels; the next check shows that the first row and one
    // pixel of the second survived.
    EXPECT_NE(whole, px);
    EXPECT_EQ(std::vector<uint8_t>(whole.begin(), whole.begin() + 8), std::vector<uint8_t>(px.begin(), px.begin() + 8));
    _PX3ClearGIFFrames();
    MemSource multi(cut);
    PX3GifInfo info;
    ASSERT_TRUE(_PX3ReadMultiFrameGIFTo8Bit(multi, &info));
    PX3GifFrame fr;
    ASSERT_TRUE(_PX3GetGIFFrame(0, &fr));
    // 403 stands for 4 x 3: the height stays complete although the data ran out in the second row.
    ASSERT_EQ(fr.width * 100 + fr.height, 403);
    const uint8_t *got = static_cast<const uint8_t *>(fr.pixels);
    // Clipped rows are 4 apart and whole rows 7 apart. The third row is compared too, so both
    // reads must fill the undecoded part alike.
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(std::vector<uint8_t>(got + 4 * y, got + 4 * y + 4),
                  std::vector<uint8_t>(whole.begin() + 7 * y, whole.begin() + 7 * y + 4));
    _PX3ClearGIFFrames();
}

// An index of 4 or 5 at 2 bits would be the clear or end code: each index is
// cut to the table's bits, so giflib and we decode value & mask. Calls
// `check` with each file written at 1, 2 and 3 bits and the indices it holds.
template <class Check>
void ForIndicesAboveTheTable(const TempDir &dir, Check &&check) {
    // Covers values inside and above each table. 130 becomes 0 at 1 bit and 2 at 2 or 3 bits; 5
    // becomes 1, 1 and 5.
    const std::vector<uint8_t> px{0, 1, 2, 3, 4, 5, 6, 7, 255, 130, 5, 4};
    for (UINT32 bpp : {1u, 2u, 3u}) {
        SCOPED_TRACE(bpp);
        std::vector<uint8_t> want(px.size());
        for (size_t k = 0; k < px.size(); ++k) want[k] = px[k] & ((1u << bpp) - 1);
        // The file name is reused at each depth, so check has to be done with the file before it
        // returns.
        check(WriteGif(dir, px, 4, 3, bpp, FALSE, -1, "m.gif"), want);
    }
}

TEST(Gif, IndicesAboveTheColourTableAreTakenModuloItsSize) {
    TempDir dir;
    ForIndicesAboveTheTable(dir, [](const std::string &path, const std::vector<uint8_t> &want) {
        FileSource src(path);
        INT32 w = 0, h = 0, t = 0;
        RGBQUAD pal[256];
        Block img(_PX3ReadGIFTo8Bit(src, &w, &h, &t, pal, 0));
        ASSERT_TRUE(img);
        EXPECT_EQ(img.Bytes(want.size()), want);
    });
}

TEST(Gif, GiflibTakesIndicesAboveTheColourTableModuloItsSize) {
    TempDir dir;
    ForIndicesAboveTheTable(dir, [&](const std::string &path, const std::vector<uint8_t> &want) {
        // A fatal check here leaves just the lambda; the remaining depths are still tried.
        ASSERT_EQ(RunCommand("gif2rgb -1 -o " + dir.File("m.rgb") + " " + path + " 2>/dev/null"), 0);
        auto rgb = ReadFileBytes(dir.File("m.rgb"));
        ASSERT_EQ(rgb.size(), want.size() * 3);
        for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(rgb[3 * k + 2], want[k]) << k;  // blue = index
    });
}

TEST(Gif, EncoderEmitsClearCodesAndBoundedSubBlocks) {
    // Noise over 8 bits fills the 4096-entry table several times; every data
    // sub-block holds at most 254 bytes.
    TempDir dir;
    auto px = PseudoRandomBytes(120 * 120, 3);
    auto bytes = ReadFileBytes(WriteGif(dir, px, 120, 120, 8, FALSE, -1));
    // Header, a 256-entry table, the image descriptor and the code size byte put the first block
    // length at 792.
    size_t at = 13 + 768 + 10 + 1;
    int blocks = 0;
    // Each block starts with its length, so adding 1 plus that length reaches the next one. A
    // length of 0 ends the chain.
    while (bytes[at] != 0) {
        EXPECT_LE(bytes[at], 254);
        at += 1 + bytes[at];
        ++blocks;
    }
    // More than 50 blocks of at most 254 bytes is what 14400 noisy pixels need, since they hardly
    // compress at 9 or more bits per code.
    EXPECT_GT(blocks, 50);
    // The loop stops on the terminator, so just that byte and the trailer may remain.
    EXPECT_EQ(at + 2, bytes.size());
}

TEST(Gif, RefusesBadArgumentsAndDamagedFiles) {
    TempDir dir;
    auto pal = Palette();
    std::vector<uint8_t> px(4, 0);
    FileDest dest(dir.File("x.gif"));
    struct {
        UINT32 w, h, bpp;
    } bad[] = {{2, 2, 0}, {2, 2, 9}, {65536, 1, 8}};
    for (auto &b : bad) {
        EXPECT_EQ(_PX3Write8BitToGIF(dest, px.data(), b.w, b.h, FALSE, 0, -1, b.bpp, pal.data()), 0u);
        EXPECT_EQ(_PX3GetLastError(), 5);
    }
    EXPECT_EQ(_PX3InitWriteMultiframedGIF(dest, 1, 1, 0, pal.data(), 0, -1, 0, -1), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3AddGIFFrame(nullptr, px.data(), 1, 1, 0, 0, 0, -1, 8, nullptr, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    // A missing source has its own error number, 45, apart from the 5 for other bad arguments.
    EXPECT_EQ(_PX3ReadGIFToRGB(nullptr, nullptr, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 45);

    auto good = ReadFileBytes(WriteGif(dir, px, 2, 2, 2, FALSE, -1, "g.gif"));
    // A 2-bit table has 4 entries, 12 bytes, so the code size byte is at 13 + 12 + 10 = 35.
    const size_t codeSizeAt = 13 + 12 + 10;
    ASSERT_EQ(good[codeSizeAt], 2);
    // Works on a copy, so each damaged case differs from the good file in a single byte.
    auto with = [&](size_t at, uint8_t v) {
        auto b = good;
        b[at] = v;
        return b;
    };
    // The error and the result are listed separately because they are independent: a file that
    // ends after the descriptor gives error 3 and still returns an image, while one cut inside the
    // pixel data gives an image and error 0.
    struct {
        std::vector<uint8_t> bytes;
        int error;
        bool image;
    } cases[] = {
        {with(0, 'X'), 12, false},
        {with(5, 'b'), 12, false},
        {with(codeSizeAt, 0), 12, false},
        {with(codeSizeAt, 12), 12, false},
        {std::vector<uint8_t>(good.begin(), good.begin() + 20), 12, false},           // table cut short
        {std::vector<uint8_t>(good.begin(), good.begin() + codeSizeAt), 3, true},     // no code size byte
        {std::vector<uint8_t>(good.begin(), good.begin() + codeSizeAt - 10), 3, false}, // no image
        {std::vector<uint8_t>(good.begin(), good.begin() + codeSizeAt + 3), 0, true},   // data cut inside
    };
    for (auto &c : cases) {
        MemSource src(c.bytes);
        INT32 w, h, t;
        RGBQUAD p[256];
        Block img(_PX3ReadGIFTo8Bit(src, &w, &h, &t, p, 0));
        EXPECT_EQ(_PX3GetLastError(), c.error) << HexOf(c.bytes);
        EXPECT_EQ(bool(img), c.image) << HexOf(c.bytes);
    }
    // Multi-frame: GIF87a is refused with 8, a file without trailer with 3.
    MemSource src87(good);
    PX3GifInfo info;
    EXPECT_FALSE(_PX3ReadMultiFrameGIFTo8Bit(src87, &info));
    EXPECT_EQ(_PX3GetLastError(), 8);
    // Changes the signature to GIF89a and nothing else, so the version check passes and the
    // missing trailer is what makes the read fail.
    auto g89 = with(4, '9');
    g89.pop_back();
    MemSource src89(g89);
    // Starts from an empty list so that the count of 1 below can come just from this failed read.
    _PX3ClearGIFFrames();
    EXPECT_FALSE(_PX3ReadMultiFrameGIFTo8Bit(src89, &info));
    EXPECT_EQ(_PX3GetLastError(), 3);
    EXPECT_EQ(_PX3GetGIFFrameCount(), 1);  // the frame read before stays
    _PX3ClearGIFFrames();
}

// Expected result for one suite file, looked up by file name. Rows with equal hashes hold the same
// indices and differ in other properties such as delay or interlacing.
struct GifGolden {
    const char *file;
    int error;
    int frames;
    int screenWidth, screenHeight;
    uint32_t hash;  // FNV-1a of every frame's indices, in order
};
// Must list exactly the .gif files of the suite directory: a file without a row and a row without
// a file both fail the test.
const GifGolden kGifSuite[] = {
    {"animated_loop.gif", 0, 4, 100, 100, 0x3adf45b8u},
    {"animated_loop_interlaced.gif", 0, 4, 100, 100, 0x3adf45b8u},
    {"animated_loop_variable_delay.gif", 0, 4, 100, 100, 0x3adf45b8u},
    {"animated_noloop.gif", 0, 4, 100, 100, 0x3adf45b8u},
    {"animated_transparent_firstframerestoreprev_loop.gif", 0, 4, 100, 100, 0x7a9257b0u},
    {"animated_transparent_frame_norestore_loop.gif", 0, 4, 100, 100, 0x4ad743c5u},
    {"animated_transparent_frame_restorebackground_loop.gif", 0, 4, 100, 100, 0x4ad743c5u},
    {"animated_transparent_frame_restoreprev_loop.gif", 0, 4, 100, 100, 0x4ad743c5u},
    {"animated_transparent_loop.gif", 0, 4, 100, 100, 0x7a9257b0u},
    {"animated_transparent_loop_frames_out_of_bounds.gif", 0, 4, 100, 100, 0x9b5d3515u},  // clipped frames
    {"animated_transparent_restoreprev_loop.gif", 0, 4, 100, 100, 0x7a9257b0u},
    {"static_nontransparent.gif", 0, 1, 100, 100, 0x1efe4eb8u},
    {"static_transparent.gif", 0, 1, 100, 100, 0x5f68e1b0u},
};

// Hashes whatever the frame list holds, so the list must contain one file's frames alone. Frame
// sizes and boundaries do not enter the hash. The multiplication wraps at 32 bits, as FNV-1a
// needs, and a 0 x 0 frame adds nothing.
uint32_t FramesHash() {
    uint32_t h = 2166136261u;
    for (INT32 k = 0; k < _PX3GetGIFFrameCount(); ++k) {
        PX3GifFrame fr;
        _PX3GetGIFFrame(UINT32(k), &fr);
        const uint8_t *p = static_cast<const uint8_t *>(fr.pixels);
        for (size_t j = 0; j < size_t(fr.width) * fr.height; ++j) h = (h ^ p[j]) * 16777619u;
    }
    return h;
}

// Reads every file of the GIF suite into the frame list and checks it
// against its golden row: frame count, screen, the hash of every frame and
// frames clipped to the screen. Calls `check` with each file's path and
// information while its frames are in the list.
template <class Check>
void ReadEverySuiteFile(Check &&check) {
    namespace fs = std::filesystem;
    const std::string dirPath = std::string(PX3_CORPUS_DIR) + "/gif/gifs";
    // A missing suite is a failure, not a skip, so the tests cannot pass without having read
    // anything.
    ASSERT_TRUE(fs::exists(dirPath)) << "the GIF suite is missing: " << dirPath;
    int files = 0;
    for (const auto &e : fs::directory_iterator(dirPath)) {
        if (e.path().extension() != ".gif") continue;
        SCOPED_TRACE(e.path().filename().string());
        ++files;
        // Reads append, so without this the frame count and the hash would include the previous
        // file.
        _PX3ClearGIFFrames();
        FileSource src(e.path().string());
        PX3GifInfo info;
        ASSERT_TRUE(_PX3ReadMultiFrameGIFTo8Bit(src, &info)) << _PX3GetLastError();
        const GifGolden *golden = nullptr;
        for (const GifGolden &g : kGifSuite)
            if (e.path().filename() == g.file) golden = &g;
        ASSERT_TRUE(golden);
        EXPECT_EQ(info.frameCount, golden->frames);
        EXPECT_EQ(info.screenWidth, golden->screenWidth);
        EXPECT_EQ(info.screenHeight, golden->screenHeight);
        EXPECT_EQ(FramesHash(), golden->hash);
        for (int i = 0; i < info.frameCount; ++i) {
            PX3GifFrame fr;
            ASSERT_TRUE(_PX3GetGIFFrame(UINT32(i), &fr));
            if (fr.width) {  // a frame wholly outside keeps its position, 0 x 0
                ASSERT_LE(fr.left + fr.width, info.screenWidth) << i;
                ASSERT_LE(fr.top + fr.height, info.screenHeight) << i;
            }
        }
        // Runs before the next round clears the list, so check may fetch frames by index but must
        // not keep their pixel pointers.
        check(e.path().string(), dirPath, info);
    }
    // The lookup above finds files without a row; this finds rows whose file is gone.
    EXPECT_EQ(files, int(std::size(kGifSuite)));
    _PX3ClearGIFFrames();
}

// The GIF suite against its golden table.
TEST(Gif, SuiteFilesReadAsTabled) {
    ReadEverySuiteFile([](const std::string &, const std::string &, const PX3GifInfo &) {});
}

// Every frame of the GIF suite, mapped through its palette, equal to what
// ImageMagick decodes for it and to the suite's reference frames (opaque
// pixels; frames are not composited).
TEST(Gif, SuiteFramesMatchImageMagick) {
    ReadEverySuiteFile([](const std::string &path, const std::string &dirPath, const PX3GifInfo &info) {
        std::string count;
        // identify prints one line per frame, so the number of lines is ImageMagick's frame count.
        RunCommand("identify " + path + " | wc -l", &count);
        ASSERT_EQ(info.frameCount, std::stoi(count));
        // The suite's reference frames: the screen as shown after each frame.
        const std::string stem = std::filesystem::path(path).stem().string();
        std::string reference;
        // Prints one line per reference picture with width, height and RGBA hex. Pictures are
        // named stem-0.png, stem-1.png and so on, or just stem.png for a single frame.
        ASSERT_EQ(RunPython("import sys, os\nfrom PIL import Image\n"
                            "for k in range(int(sys.argv[3])):\n"
                            "    n = sys.argv[2] + ('-%d' % k if int(sys.argv[3]) > 1 else '') + '.png'\n"
                            "    im = Image.open(os.path.join(sys.argv[1], n)).convert('RGBA')\n"
                            "    print(im.width, im.height, im.tobytes().hex())\n",
                            {dirPath + "/frames", stem, std::to_string(info.frameCount)}, &reference),
                  0);
        // Read once per frame in step with the loop below, so line i belongs to frame i.
        std::istringstream refLines(reference);
        for (int i = 0; i < info.frameCount; ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            PX3GifFrame fr;
            ASSERT_TRUE(_PX3GetGIFFrame(UINT32(i), &fr));
            const uint8_t *p = static_cast<const uint8_t *>(fr.pixels);
            // Gives the palette colour of a pixel as six lower-case digits, the form xxd and
            // Python print, so plain text comparison works.
            auto hexOf = [&](int k) {
                const RGBQUAD &q = fr.palette[p[k]];
                char hex[7];
                snprintf(hex, sizeof hex, "%02x%02x%02x", q.rgbRed, q.rgbGreen, q.rgbBlue);
                return std::string(hex);
            };
            // ImageMagick gives the frame as the file stores it, unclipped.
            std::string rgba, geometry;
            RunCommand("identify -format '%w %h' '" + path + "[" + std::to_string(i) + "]'", &geometry);
            // Dropping the page offset leaves the frame's own pixels without the canvas around
            // them, and tr joins xxd's lines into one string.
            RunCommand("convert '" + path + "[" + std::to_string(i) +
                           "]' +repage -depth 8 rgba:- | xxd -p | tr -d '\\n'",
                       &rgba);
            int imW = 0, imH = 0;
            std::istringstream(geometry) >> imW >> imH;
            // Four channels of two digits make 8 characters per pixel. A failed command would show
            // up here as a wrong length.
            ASSERT_EQ(rgba.size(), size_t(imW) * imH * 8);
            ASSERT_LE(fr.width, imW);
            ASSERT_LE(fr.height, imH);
            int refW = 0, refH = 0;
            std::string ref;
            refLines >> refW >> refH >> ref;
            ASSERT_EQ(ref.size(), size_t(refW) * refH * 8);
            int mismatches = 0;
            for (int y = 0; y < fr.height; ++y)
                for (int x = 0; x < fr.width; ++x) {
                    // The two images have different strides when the frame was clipped. Clipping
                    // cuts at the right and bottom, so the same x and y still name the same pixel
                    // in both.
                    const int k = y * fr.width + x;
                    const size_t im = (size_t(y) * imW + x) * 8;
                    // Colour is compared just where ImageMagick reports full alpha, since a
                    // transparent pixel has no visible colour to match.
                    if (rgba.substr(im + 6, 2) == "ff") mismatches += rgba.substr(im, 6) != hexOf(k);
                    // Opaque pixels of this frame lie on top of the shown screen.
                    if (p[k] == fr.transparentIndex) continue;
                    // Moves from frame to screen coordinates. With left 10, top 5 and a 100-wide
                    // screen, pixel x 2, y 1 is at (6 * 100 + 12) * 8 = 4896.
                    const size_t at = (size_t(fr.top + y) * refW + fr.left + x) * 8;
                    mismatches += ref.substr(at, 6) != hexOf(k);
                }
            EXPECT_EQ(mismatches, 0);
        }
    });
}

}  // namespace
