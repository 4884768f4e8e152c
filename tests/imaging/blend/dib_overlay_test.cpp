/*
 * Checks _PX3OverlayDIBOnDIB, which draws one packed DIB over another in place, against bytes
 * worked out independently. Dib lays out header, colour table and pixel rows in a single buffer
 * whose address goes straight to the call, and the tests then inspect the bottom's bytes. Corpus
 * bitmaps are compared with Pillow's decoding, small hand-made images with numbers, and the last
 * test covers refused inputs with their error codes and a stopped run. The bottom is overwritten
 * by a successful call, so what is needed of its old content must be copied or known beforehand.
 */
#include "imaging/call_outcome.h"
#include "imaging/progress_probe.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Stores the low byte first, as DIB headers need, whatever the host's byte order or the alignment
// of the position. The vector must already reach at + 3, because nothing here grows it.
void Put32(std::vector<BYTE> &d, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) d[at + k] = static_cast<BYTE>(v >> (8 * k));
}

// Bytes per row, rounded up to a multiple of four. Ten 1-bit pixels give (10 + 31) >> 5 = 1 word,
// so 4 bytes; 130 pixels of 24 bits give 98 words, so 392 bytes.
size_t Stride(int width, int bits) { return ((static_cast<size_t>(width) * bits + 31) >> 5) << 2; }

// A packed DIB: header, `colours` table entries (or the masks' 12 bytes),
// zeroed bottom-up rows.
struct Dib {
    std::vector<BYTE> bytes;
    int width, height, bits;
    size_t pixels;
    // Negative sizes go into the header as given, while the buffer is sized by their magnitude, so
    // the refusal cases still pass a complete image. A colour count of 0 is also stored as 0, even
    // though up to 8 bits a full table is then allocated.
    Dib(int w, int h, int b, uint32_t colours = 0, uint32_t compression = 0, size_t tableBytes = 0)
        : width(w), height(h), bits(b) {
        // An explicit table size wins. Otherwise 8 bits with 2 colours takes 8 bytes and the
        // pixels start at 48; 8 bits with 0 colours takes 1024 bytes; 24 bits with 0 colours takes
        // none and the pixels start at 40.
        if (!tableBytes) tableBytes = 4 * static_cast<size_t>(colours ? colours : (b <= 8 ? 1u << b : 0u));
        pixels = 40 + tableBytes;
        bytes.assign(pixels + Stride(w < 0 ? -w : w, b) * static_cast<size_t>(h < 0 ? -h : h), 0);
        Put32(bytes, 0, 40);
        Put32(bytes, 4, static_cast<uint32_t>(w));
        Put32(bytes, 8, static_cast<uint32_t>(h));
        bytes[12] = 1;
        bytes[14] = static_cast<BYTE>(b);
        Put32(bytes, 16, compression);
        Put32(bytes, 32, colours);
    }
    // Byte k of pixel (column, image row from the top).
    BYTE &At(int column, int row, int k = 0) {
        // Rows are stored bottom-up, so image row 0 is the last one in memory. The sum works only
        // for positive sizes and depths of 8 bits or more: below that bits / 8 is 0 and all
        // columns would fall on the same byte.
        return bytes[pixels + Stride(width, bits) * static_cast<size_t>(height - 1 - row) +
                     static_cast<size_t>(column) * (bits / 8) + k];
    }
    // The pointer leads into the vector's own storage, so the Dib must outlive its use and the
    // vector must not be resized meanwhile.
    PXDIB *Get() { return reinterpret_cast<PXDIB *>(bytes.data()); }
    void Entry(int i, BYTE r, BYTE g, BYTE b, BYTE a = 0) {
        // Table entries lie straight after the 40-byte header, with blue first, although the
        // parameters come as red, green, blue.
        BYTE *q = &bytes[40 + 4 * static_cast<size_t>(i)];
        q[0] = b, q[1] = g, q[2] = r, q[3] = a;
    }
};

// The noise also fills the padding at the row ends. A comparison of whole buffers therefore
// notices a write into the padding as well as one outside the covered area.
Dib NoisyBottom(int w, int h, int bits, uint32_t seed) {
    Dib d(w, h, bits);
    const std::vector<uint8_t> noise = pxtest::PseudoRandomBytes(d.bytes.size() - d.pixels, seed);
    std::memcpy(d.bytes.data() + d.pixels, noise.data(), noise.size());
    return d;
}

std::vector<BYTE> CorpusDib(const std::string &name) {
    std::vector<uint8_t> file = pxtest::ReadFileBytes(std::string(PX3_CORPUS_DIR) + "/bmpsuite/g/" + name);
    return std::vector<BYTE>(file.begin() + 14, file.end());  // the file header off
}

TEST(DibOverlay, CorpusTopsOntoTrueColourMatchPillow) {
    if (!pxtest::PythonHas({"PIL"})) GTEST_SKIP() << "no Pillow";
    // At opacity 1 the double blend is the top's colour exactly; 16-bit
    // channels keep only their stored bits (the low bits stay 0).
    struct Top {
        const char *name;
        // How many high bits of each channel survive in the source format; the expected colour is
        // cut down to them before the comparison.
        int keptBits[3];  // red, green, blue
    };
    const Top tops[] = {{"pal1.bmp", {8, 8, 8}},     {"pal1bg.bmp", {8, 8, 8}},   {"pal4.bmp", {8, 8, 8}},
                        {"pal4gs.bmp", {8, 8, 8}},   {"pal8-0.bmp", {8, 8, 8}},   {"pal8.bmp", {8, 8, 8}},
                        {"pal8nonsquare.bmp", {8, 8, 8}}, {"pal8w125.bmp", {8, 8, 8}}, {"rgb16.bmp", {5, 5, 5}},
                        {"rgb16-565.bmp", {5, 6, 5}}, {"rgb16bfdef.bmp", {5, 5, 5}}, {"rgb24.bmp", {8, 8, 8}},
                        {"rgb32.bmp", {8, 8, 8}},    {"rgb32bfdef.bmp", {8, 8, 8}}};
    pxtest::TempDir dir;
    std::vector<std::string> args = {dir.Path(), std::string(PX3_CORPUS_DIR) + "/bmpsuite/g"};
    for (const Top &t : tops) args.push_back(t.name);
    // For each bitmap the script writes a file of the same name into the temporary directory: one
    // byte of width, one of height, then top-down RGB triples without padding. The single-byte
    // sizes limit the images to 255 pixels a side.
    ASSERT_EQ(pxtest::RunPython("import sys\nfrom PIL import Image\nfor n in sys.argv[3:]:\n"
                                "    im = Image.open(sys.argv[2] + '/' + n).convert('RGB')\n"
                                "    open(sys.argv[1] + '/' + n, 'wb').write(bytes(im.size) + im.tobytes())\n",
                                args),
              0);
    for (const int bottomBits : {24, 32}) {
        for (const Top &t : tops) {
            std::vector<BYTE> top = CorpusDib(t.name);
            const std::vector<uint8_t> rgb = pxtest::ReadFileBytes(dir.File(t.name));
            const int tw = rgb[0], th = rgb[1];
            // At (2, 3) a bottom of 130 x 70 takes tops of up to 128 x 67 whole. That matters
            // because At does no clipping, so a larger top would make the expected image below
            // write to wrong places.
            Dib bottom = NoisyBottom(130, 70, bottomBits, 3);
            const Dib before = bottom;
            const int x = 2, y = 3;
            ASSERT_TRUE(_PX3OverlayDIBOnDIB(bottom.Get(), reinterpret_cast<PXDIB *>(top.data()), x, y, 0, 0, 1.0))
                << t.name;
            Dib expected = before;
            for (int r = 0; r < th; ++r)
                for (int c = 0; c < tw; ++c)
                    for (int k = 0; k < 3; ++k) {
                        const int channel = 2 - k;  // DIB bytes are blue, green, red
                        // Builds the mask of surviving bits: 5 gives 0xF8, 6 gives 0xFC and 8
                        // gives 0xFF.
                        const int keep = 0xFF & (0xFF << (8 - t.keptBits[channel]));
                        // The 2 skips the size bytes at the front of Pillow's file.
                        expected.At(x + c, y + r, k) = rgb[2 + 3 * (static_cast<size_t>(r) * tw + c) + channel] & keep;
                    }
            // Comparing the full buffers also proves that the header, the uncovered pixels, the
            // row padding and the fourth byte of 32-bit pixels are unchanged.
            EXPECT_EQ(bottom.bytes, expected.bytes) << t.name << " on " << bottomBits;
        }
    }
}

TEST(DibOverlay, OpacityAndAlpha) {
    // An 8-bit top at 0.5: trunc(0.5 top + 0.5 bottom) from its palette.
    Dib top(2, 1, 8, 2);
    top.Entry(0, 200, 100, 51);
    top.Entry(1, 0, 0, 0);
    // Pixel 0 keeps index 0 from the zeroed buffer, so the two pixels show both table entries.
    top.At(1, 0) = 1;
    Dib bottom(2, 1, 24);
    for (int k = 0; k < 6; ++k) bottom.bytes[bottom.pixels + k] = 100;
    ASSERT_TRUE(_PX3OverlayDIBOnDIB(bottom.Get(), top.Get(), 0, 0, 0, 0, 0.5));
    // Bytes run blue, green, red. For the first pixel blue is 0.5 x 51 + 0.5 x 100 = 75.5, cut to
    // 75, green is 100 and red is 150; the black second pixel halves 100 to 50.
    const BYTE blended[6] = {75, 100, 150, 50, 50, 50};
    EXPECT_EQ(0, std::memcmp(&bottom.bytes[bottom.pixels], blended, 6));

    // 32-bit top: alpha 255 gives the top, 0 keeps the bottom, 128 blends by
    // the fraction tables; without flag 1 the colours are copied at any
    // opacity. The fourth byte of a 32-bit bottom stays.
    Dib t32(3, 1, 32);
    const BYTE px[12] = {10, 20, 30, 255, 10, 20, 30, 0, 200, 0, 100, 128};
    std::memcpy(&t32.bytes[t32.pixels], px, 12);
    for (const UINT32 flags : {0u, 1u}) {
        Dib b32(3, 1, 32);
        std::memset(&b32.bytes[b32.pixels], 90, 12);
        // The opacity of 0.25 must not show in either result: with flag 1 the pixel's own alpha
        // decides, without it the top's colour is taken even where alpha is 0.
        ASSERT_TRUE(_PX3OverlayDIBOnDIB(b32.Get(), t32.Get(), 0, 0, flags, 0, 0.25));
        const BYTE *p = &b32.bytes[b32.pixels];
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 3; ++k) {
                const int t = px[4 * i + k], a = px[4 * i + 3];
                // Both products are added before the single truncation. For colour 200 at alpha
                // 128 that is 100.39 + 44.82 = 145.21, so 145.
                const int want = flags ? static_cast<int>(t * (a * (1.0 / 255)) + 90 * ((255 - a) * (1.0 / 255))) : t;
                EXPECT_EQ(p[4 * i + k], want) << flags << " " << i;
            }
            EXPECT_EQ(p[4 * i + 3], 90);
        }
    }
}

TEST(DibOverlay, PaletteAndOneBitBottoms) {
    // 4-bit top at x = -1: its second pixel (low nibble of byte 0) lands on
    // column 0. Top colours are matched to the bottom's table; index 15 lies
    // beyond the top's 3-entry table and reads as black.
    Dib top(3, 1, 4, 3);
    top.Entry(0, 250, 0, 0);
    top.Entry(1, 0, 240, 10);
    top.Entry(2, 9, 9, 9);
    // The high nibble is the left pixel, so the row reads 2, 1, 15. Index 2 falls on column -1 and
    // is dropped.
    top.bytes[top.pixels] = 0x21;
    top.bytes[top.pixels + 1] = 0xF0;
    Dib bottom(3, 1, 8);  // biClrUsed 0: 256 entries
    for (int i = 0; i < 256; ++i) bottom.Entry(i, 255, 255, 255);
    // The top's (0, 240, 10) has no exact match. Its squared distance to this green is 225 + 100 =
    // 325, far less than to white, black or red, so index 7 must be chosen.
    bottom.Entry(7, 0, 255, 0);
    bottom.Entry(200, 0, 0, 0);
    bottom.Entry(255, 255, 0, 0);
    bottom.At(2, 0) = 42;
    // An opacity of 0 does not keep the bottom here: covered pixels still take the index matched
    // to the top's colour.
    ASSERT_TRUE(_PX3OverlayDIBOnDIB(bottom.Get(), top.Get(), -1, 0, 0, 0, 0.0));
    EXPECT_EQ(bottom.At(0, 0), 7);    // index 1: green
    EXPECT_EQ(bottom.At(1, 0), 200);  // index 15: black
    EXPECT_EQ(bottom.At(2, 0), 42);   // not covered

    // 1-bit onto 1-bit; y = 1 leaves the top image row and drops the top's
    // last row.
    Dib b1(10, 3, 1), t1(10, 3, 1);
    for (int r = 0; r < 3; ++r) {
        // A row of 10 one-bit pixels fills 4 bytes, so stored row r starts at 4 * r.
        b1.bytes[b1.pixels + 4 * r] = 0x0F;
        t1.bytes[t1.pixels + 4 * r] = static_cast<BYTE>(0xA0 | r);  // stored row r
        t1.bytes[t1.pixels + 4 * r + 1] = 0xC0;
    }
    ASSERT_TRUE(_PX3OverlayDIBOnDIB(b1.Get(), t1.Get(), 0, 1, 0, 0, 0.0));
    // Image rows 1 and 2 are stored rows 1 and 0; top image rows 0 and 1 are
    // its stored rows 2 and 1.
    EXPECT_EQ(b1.bytes[b1.pixels + 8], 0x0F);
    EXPECT_EQ(b1.bytes[b1.pixels + 4], 0xA2);
    // Only the two highest bits of this byte are pixels, columns 8 and 9, and both are set in the
    // top.
    EXPECT_EQ(b1.bytes[b1.pixels + 5], 0xC0);
    EXPECT_EQ(b1.bytes[b1.pixels + 0], 0xA1);
}

TEST(DibOverlay, Refusals) {
    std::vector<BYTE> rle4 = CorpusDib("pal4rle.bmp"), os2 = CorpusDib("pal8os2.bmp"),
                      topDown = CorpusDib("pal8topdown.bmp"), v5 = CorpusDib("pal8v5.bmp");
    auto dib = [](std::vector<BYTE> &v) { return reinterpret_cast<PXDIB *>(v.data()); };
    // The last arguments of rle8 mark it as compressed while its pixel area keeps the uncompressed
    // size.
    Dib rgb(4, 4, 24), pal8(4, 4, 8), b16(4, 4, 16), rle8(4, 4, 8, 0, 1), negWidth(-4, 4, 24), top2(4, 4, 2);
    Dib negHeight(4, -4, 24);
    struct Case {
        const char *name;
        CallOutcome outcome;
        int error;
    };
    // The calls run in list order while the array is built, and each result is kept with its error
    // for the loop below. Code 5 is expected for null or equal pointers, other header kinds,
    // negative sizes and the 2-bit depth; code 28 for depth pairs and run-length compression that
    // cannot be combined.
    const Case cases[] = {
        {"null", Outcome(_PX3OverlayDIBOnDIB(nullptr, rgb.Get(), 0, 0, 0, 0, 1)), 5},
        {"same", Outcome(_PX3OverlayDIBOnDIB(rgb.Get(), rgb.Get(), 0, 0, 0, 0, 1)), 5},
        {"os2 header", Outcome(_PX3OverlayDIBOnDIB(rgb.Get(), dib(os2), 0, 0, 0, 0, 1)), 5},
        {"v5 header", Outcome(_PX3OverlayDIBOnDIB(rgb.Get(), dib(v5), 0, 0, 0, 0, 1)), 5},
        {"top-down top", Outcome(_PX3OverlayDIBOnDIB(rgb.Get(), dib(topDown), 0, 0, 0, 0, 1)), 5},
        {"top-down bottom", Outcome(_PX3OverlayDIBOnDIB(negHeight.Get(), rgb.Get(), 0, 0, 0, 0, 1)), 5},
        {"negative width", Outcome(_PX3OverlayDIBOnDIB(negWidth.Get(), rgb.Get(), 0, 0, 0, 0, 1)), 5},
        {"2-bit top", Outcome(_PX3OverlayDIBOnDIB(rgb.Get(), top2.Get(), 0, 0, 0, 0, 1)), 5},
        {"24 on 8", Outcome(_PX3OverlayDIBOnDIB(pal8.Get(), rgb.Get(), 0, 0, 0, 0, 1)), 28},
        {"24 on 16", Outcome(_PX3OverlayDIBOnDIB(b16.Get(), rgb.Get(), 0, 0, 0, 0, 1)), 28},
        {"RLE top on 24", Outcome(_PX3OverlayDIBOnDIB(rgb.Get(), dib(rle4), 0, 0, 0, 0, 1)), 28},
        {"RLE top on 8", Outcome(_PX3OverlayDIBOnDIB(pal8.Get(), dib(rle4), 0, 0, 0, 0, 1)), 28},
        {"RLE bottom", Outcome(_PX3OverlayDIBOnDIB(rle8.Get(), pal8.Get(), 0, 0, 0, 0, 1)), 28},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(c.outcome.result) << c.name;
        EXPECT_EQ(c.outcome.error, c.error) << c.name;
    }
    // The probe is created after the refusals, so its first recorded call belongs to the overlay
    // below. At y = 2 only two of the four top rows land, hence the report (0, 2), and the stopped
    // call fails with 14.
    ProgressProbe probe(1);
    Dib top(4, 4, 24);
    EXPECT_FALSE(_PX3OverlayDIBOnDIB(rgb.Get(), top.Get(), 0, 2, 0, 0, 1));
    EXPECT_EQ(_PX3GetLastError(), 14);
    EXPECT_EQ(probe.calls.front(), std::make_pair(0, 2));
}

}  // namespace
