/*
 * Holds _PX3ReadBMP to a table of expected results for the BMP suite and to the suite's reference
 * PNGs. Both tests go through ReadEveryFile, which opens each row's file, reads it at 24 bits,
 * compares error, size and pixel hash, and hands the pixels of a successful read to the test's own
 * callback. The first test passes an empty callback and then checks that no file on disk lacks a
 * row. The second saves the pixels and lets one Python run compare them all, so it needs Pillow
 * and numpy while the first does not.
 */
#include "codecs/codec_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace pxtest;

namespace {

// One row of expectations. A refused file has width and height 0, and its hash and maxDiff are
// then placeholders that nothing compares.
struct Golden {
    const char *file;    // under corpus/bmpsuite
    // An error does not always mean that no image comes back: b/shortfile.bmp expects 3 and still
    // has a size and a pixel hash.
    int error;           // of a 24-bit read
    UINT32 width;
    // Positive for top-down files too: g/pal8topdown.bmp is tabled as 64 and shares its hash with
    // g/pal8.bmp, so the row order in the file must not show in the result.
    INT32 height;
    // Refused files carry 0x811c9dc5, which is the FNV start value and so the hash of zero bytes.
    uint32_t hash;       // FNV-1a of the R, G, B pixels
    const char *reference;  // PNG under reference/, or "" (none, or the read fails)
    // An exact value, not an upper bound: a smaller difference fails as well, so a change in
    // channel scaling shows up either way. In rgb16-565 a full 5-bit channel reads as 248 where
    // the PNG has 255, which gives 7; a 1-bit channel reaching 128 gives the 127 of rgb16-231.
    // Rows without a reference hold -1.
    int maxDiff;         // largest channel difference from the reference
};

// 16-bit pixels: 5-5-5 words scale by 255 / 31 (one level off the PNGs'
// bit replication) and BI_BITFIELDS channels keep their low bits clear (a
// 5-bit channel reaches 248, a 2-bit one 192). 32-bit pixels are B, G, R, A
// whatever their masks, so rgb32bf and rgb32-7187 differ from their PNGs.
// Headers other than the 40-byte BITMAPINFOHEADER (OS/2, V4, V5) are refused
// with 6, as are 2-bit, 64-bit, JPEG, PNG and RLE24 files.
const Golden kBmpSuite[] = {
    {"g/pal1.bmp", 0, 127, 64, 0xa607942du, "pal1", 0},
    {"g/pal1bg.bmp", 0, 127, 64, 0xa4b8e905u, "pal1bg", 0},
    {"g/pal1wb.bmp", 0, 127, 64, 0xa607942du, "pal1", 0},
    {"g/pal4.bmp", 0, 127, 64, 0xa4439da9u, "pal4", 0},
    {"g/pal4gs.bmp", 0, 127, 64, 0x98867094u, "pal4gs", 0},
    {"g/pal4rle.bmp", 0, 127, 64, 0xa4439da9u, "pal4", 0},
    {"g/pal8-0.bmp", 0, 127, 64, 0x510c2814u, "pal8", 0},
    {"g/pal8.bmp", 0, 127, 64, 0x510c2814u, "pal8", 0},
    {"g/pal8gs.bmp", 0, 127, 64, 0xd11d8dafu, "pal8gs", 0},
    {"g/pal8nonsquare.bmp", 0, 127, 32, 0x4111034cu, "", -1},
    {"g/pal8os2.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"g/pal8rle.bmp", 0, 127, 64, 0x510c2814u, "pal8", 0},
    {"g/pal8topdown.bmp", 0, 127, 64, 0x510c2814u, "pal8", 0},
    {"g/pal8v4.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"g/pal8v5.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"g/pal8w124.bmp", 0, 124, 61, 0x22674bfdu, "pal8w124", 0},
    {"g/pal8w125.bmp", 0, 125, 62, 0x939742d3u, "pal8w125", 0},
    {"g/pal8w126.bmp", 0, 126, 63, 0x167f840du, "pal8w126", 0},
    {"g/rgb16-565.bmp", 0, 127, 64, 0x18f8d4e9u, "rgb16-565", 7},
    {"g/rgb16-565pal.bmp", 0, 127, 64, 0x18f8d4e9u, "rgb16-565", 7},
    {"g/rgb16.bmp", 0, 127, 64, 0x6835b504u, "rgb16", 1},
    {"g/rgb16bfdef.bmp", 0, 127, 64, 0x2d372db5u, "rgb16", 7},
    {"g/rgb24.bmp", 0, 127, 64, 0x03b3e94fu, "rgb24", 0},
    {"g/rgb24pal.bmp", 0, 127, 64, 0x03b3e94fu, "rgb24", 0},
    {"g/rgb32.bmp", 0, 127, 64, 0x03b3e94fu, "rgb24", 0},
    {"g/rgb32bf.bmp", 0, 127, 64, 0x0672c87du, "rgb24", 255},
    {"g/rgb32bfdef.bmp", 0, 127, 64, 0x03b3e94fu, "rgb24", 0},
    {"q/pal1huffmsb.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"q/pal1p1.bmp", 0, 127, 64, 0xf622ab85u, "pal1p1", 0},
    {"q/pal2.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"q/pal2color.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"q/pal4rlecut.bmp", 0, 127, 64, 0xdeeb6cfdu, "pal4rlecut", 0},
    {"q/pal4rletrns.bmp", 0, 127, 64, 0x55c8bd49u, "pal4rletrns-0", 0},
    {"q/pal8offs.bmp", 0, 127, 64, 0x510c2814u, "pal8", 0},
    {"q/pal8os2-hs.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"q/pal8os2-sz.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"q/pal8os2sp.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"q/pal8os2v2-16.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"q/pal8os2v2-40sz.bmp", 0, 127, 64, 0x510c2814u, "pal8", 0},
    {"q/pal8os2v2-sz.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"q/pal8os2v2.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"q/pal8oversizepal.bmp", 0, 127, 64, 0x510c2814u, "pal8", 0},
    {"q/pal8rlecut.bmp", 0, 127, 64, 0x215ea14cu, "pal8rlecut", 0},
    {"q/pal8rletrns.bmp", 0, 127, 64, 0x80636140u, "pal8rletrns-0", 0},
    {"q/rgb16-231.bmp", 0, 127, 64, 0xa5244265u, "rgb16-231", 127},
    {"q/rgb16-3103.bmp", 0, 127, 64, 0xba9df272u, "rgb16-3103", 31},
    {"q/rgb16faketrns.bmp", 0, 127, 64, 0x6835b504u, "rgb16faketrns", 192},
    {"q/rgb24jpeg.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"q/rgb24largepal.bmp", 0, 127, 64, 0x03b3e94fu, "rgb24", 0},
    {"q/rgb24lprof.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"q/rgb24png.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"q/rgb24prof.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"q/rgb24prof2.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"q/rgb24rle24.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"q/rgb32-111110.bmp", 0, 127, 64, 0x6408a5ddu, "", -1},
    {"q/rgb32-7187.bmp", 0, 127, 64, 0xce37a73au, "rgb32-7187", 255},
    {"q/rgb32-xbgr.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"q/rgb32fakealpha.bmp", 0, 127, 64, 0x03b3e94fu, "rgb24", 0},
    {"q/rgb32h52.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"q/rgba16-1924.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"q/rgba16-4444.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"q/rgba16-5551.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"q/rgba32-1.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"q/rgba32-1010102.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"q/rgba32-2.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"q/rgba32-61754.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"q/rgba32-81284.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"q/rgba32abf.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"q/rgba32h56.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"q/rgba64.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"b/badbitcount.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"b/badbitssize.bmp", 0, 127, 64, 0xa607942du, "pal1", 0},
    {"b/baddens1.bmp", 0, 127, 64, 0xa607942du, "pal1", 0},
    {"b/baddens2.bmp", 0, 127, 64, 0xa607942du, "pal1", 0},
    {"b/badfilesize.bmp", 0, 127, 64, 0xa607942du, "pal1", 0},
    {"b/badheadersize.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"b/badpalettesize.bmp", 0, 127, 64, 0x510c2814u, "pal8", 0},
    {"b/badplanes.bmp", 0, 127, 64, 0xa607942du, "pal1", 0},
    {"b/badrle.bmp", 0, 127, 64, 0xe93a541fu, "", -1},
    {"b/badrle4.bmp", 0, 127, 64, 0xf9475a41u, "", -1},
    {"b/badrle4bis.bmp", 0, 127, 64, 0x9742a442u, "", -1},
    {"b/badrle4ter.bmp", 0, 127, 64, 0x12038232u, "", -1},
    {"b/badrlebis.bmp", 0, 127, 64, 0x65e57cb7u, "", -1},
    {"b/badrleter.bmp", 0, 127, 64, 0x8fb77876u, "", -1},
    {"b/badwidth.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"b/pal8badindex.bmp", 0, 127, 64, 0xe5118bc1u, "", -1},
    {"b/reallybig.bmp", 1, 0, 0, 0x811c9dc5u, "", -1},
    {"b/rgb16-880.bmp", 0, 127, 64, 0x77eac518u, "rgb16-880", 0},
    {"b/rletopdown.bmp", 6, 0, 0, 0x811c9dc5u, "", -1},
    {"b/shortfile.bmp", 3, 127, 64, 0x609aeb76u, "", -1},
};

// Each byte is XORed in before the multiplication, and the product wraps modulo 2^32, which
// unsigned arithmetic guarantees. With n = 0 the start value 2166136261 (0x811c9dc5) comes back
// unchanged; the single byte 0x61 gives 0xe40c292c.
uint32_t Fnv(const uint8_t *p, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

// Ends in a slash, because callers append names such as "g/pal1.bmp" or "reference/" directly. The
// string is built on the first call and shared after that.
const std::string &SuiteRoot() {
    static const std::string root = std::string(PX3_CORPUS_DIR) + "/bmpsuite/";
    return root;
}

// Reads every tabled file at 24 bits and checks it against its row; `read`
// gets each image that reads, with its row.
template <class Read>
void ReadEveryFile(Read &&read) {
    for (const Golden &g : kBmpSuite) {
        // Adds the file name to any failure below, which would otherwise not tell which row of the
        // table it belongs to.
        SCOPED_TRACE(g.file);
        FileSource src(SuiteRoot() + g.file);
        // Both start at 0, so a refused row's 0, 0 holds whether the reader clears them or leaves
        // them alone, while a size written before the refusal is caught.
        UINT32 w = 0;
        INT32 h = 0;
        Block img(_PX3ReadBMP(src, &w, &h, 24, nullptr, 0));
        EXPECT_EQ(_PX3GetLastError(), g.error);
        EXPECT_EQ(w, g.width);
        EXPECT_EQ(h, g.height);
        // No image is acceptable only for a row that expects none, and such a row is recognised by
        // its width of 0. The loop then goes on, so one bad file does not hide the results of the
        // others.
        if (!img) {
            EXPECT_EQ(g.width, 0u);
            continue;
        }
        // The rows are packed without padding, 127 * 64 * 3 = 24384 bytes for the usual suite
        // image. Widening before the multiplication keeps the product out of 32-bit arithmetic.
        const size_t n = size_t(w) * size_t(h) * 3;
        EXPECT_EQ(Fnv(img.data(), n), g.hash);
        read(g, img.Bytes(n));
    }
}

// The golden table, bad files of b/ included: what each file reads to, or
// the error it fails with.
TEST(BmpSuite, EveryFileReadsOrFailsAsTabled) {
    // A missing corpus fails the test instead of skipping it, and stops here before each row can
    // report the same cause.
    ASSERT_TRUE(std::filesystem::exists(SuiteRoot())) << "the BMP suite is missing: " << SuiteRoot();
    // The callback has nothing to do, since the comparisons with the table happen inside
    // ReadEveryFile.
    ReadEveryFile([](const Golden &, const std::vector<uint8_t> &) {});
    // Every file of g/, q/ and b/ is in the table.
    std::set<std::string> tabled;
    // The read above already fails for a row without a file; the set serves the opposite
    // direction, a file without a row.
    for (const Golden &g : kBmpSuite) tabled.insert(g.file);
    for (const char *sub : {"g", "q", "b"})
        for (const auto &e : std::filesystem::directory_iterator(SuiteRoot() + sub))
            EXPECT_TRUE(tabled.count(std::string(sub) + "/" + e.path().filename().string())) << e.path();
}

// The pixels of the files that read, against the suite's reference PNGs as
// Pillow decodes them, within each row's largest channel difference.
TEST(BmpSuite, PixelsMatchTheReferencePngs) {
    ASSERT_TRUE(std::filesystem::exists(SuiteRoot())) << "the BMP suite is missing: " << SuiteRoot();
    // Skipping loses just the comparison with the PNGs; the hashes in the test above still pin the
    // same pixels.
    if (!PythonHas({"PIL", "numpy"})) GTEST_SKIP() << "Pillow and numpy needed";
    TempDir dir;
    std::string compare;
    int files = 0;
    ReadEveryFile([&](const Golden &g, const std::vector<uint8_t> &rgb) {
        // An empty reference leaves the file out, which also covers b/shortfile.bmp, whose pixels
        // arrive together with an error.
        if (!*g.reference) return;
        // Numbered names keep the outputs apart even where several rows share one reference, as
        // the pal1 variants do.
        std::string out = dir.File(std::to_string(++files) + ".rgb");
        WriteFileBytes(out, rgb);
        // One line per image: our pixels, the PNG and the expected difference, separated by blanks
        // because the script splits on them.
        compare += out + " " + SuiteRoot() + "reference/" + g.reference + ".png " + std::to_string(g.maxDiff) + "\n";
    });
    // The list is written after the loop has collected all images, so Python starts once and not
    // once per file.
    WriteFileBytes(dir.File("list"), std::vector<uint8_t>(compare.begin(), compare.end()));
    std::string out;
    // The script converts to int before subtracting, as uint8 differences would wrap around: 0 - 1
    // would count as 255. A wrong number of bytes makes reshape raise, which gives a non-zero exit
    // status.
    EXPECT_EQ(RunPython("import sys, numpy as np\nfrom PIL import Image\n"
                        "for line in open(sys.argv[1]):\n"
                        "    ours, ref, limit = line.split()\n"
                        "    a = np.asarray(Image.open(ref).convert('RGB')).astype(int)\n"
                        "    b = np.fromfile(ours, dtype=np.uint8).reshape(a.shape).astype(int)\n"
                        "    d = int(np.abs(a - b).max())\n"
                        "    if d != int(limit): print(ref, d)\n",
                        {dir.File("list")}, &out),
              0);
    // A mismatch does not change the exit status but prints the PNG and the difference found, so
    // the output has to be empty as well.
    EXPECT_EQ(out, "");
}

}  // namespace
