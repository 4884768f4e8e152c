/*
 * Round-trips KVX images through memory and checks both directions against a separate Python
 * model, so that a mistake shared by our reader and writer still shows. Most tests build pixels
 * with a seeded generator, write them with WriteKvx, and read them with ReadKvx, which leaves the
 * library's error code in g_readError for the next check. Output texts, identifier and tags are
 * library settings that last from one write to the next, so the fixture resets them around each
 * test. The later tests cover refused arguments, damaged files and cancelling, where the exact
 * error number matters as much as the missing image.
 */
#include "codecs/own_io.h"
#include "codecs/ownformats_model.h"
#include "core/byte_order.h"
#include "pexilar30.h"
#include "support/data_files.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using pxtest::Hex;
using pxtest::JsonString;
using pxtest::MemorySource;
using pxtest::TakeBlock;
using pxtest::WriteToMemory;

// A 16-pixel row takes 16, 32 or 48 bytes at 8, 16 or 24 bits. All three are multiples of 4, so
// the packed-DIB test meets no row padding.
constexpr UINT32 kW = 16, kH = 5;

// RGBQUAD lists blue first, so entry 9 is blue 9, green 246, red 27. Red wraps at 256: entry 100
// has red 300 - 256 = 44. The differing channels make a red and blue swap visible.
std::vector<RGBQUAD> Palette() {
    std::vector<RGBQUAD> p(256);
    for (int i = 0; i < 256; ++i) p[i] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i * 3), BYTE(0xEE)};
    return p;
}

// The same seed gives the same bytes, so a test can call this again instead of keeping the first
// result.
std::vector<uint8_t> Pixels(int bytesPerPixel, uint32_t seed) {
    return pxtest::PseudoRandomBytes(kW * kH * bytesPerPixel, seed);
}

// Writes through the whole-image export (depth 8 or 24) or, for 16 bits, the
// line writer.
std::vector<uint8_t> WriteKvx(const std::vector<uint8_t> &pixels, int bits, const char *password, int mode,
                              int *error = nullptr) {
    // The lambda below returns void, which ASSERT_NE needs. A failed assertion leaves only the
    // lambda, and WriteKvx then still returns whatever reached the buffer.
    const std::vector<RGBQUAD> palette = Palette();
    return WriteToMemory([&](HPX3IO dest) {
        if (bits == 16) {
            HPX3KVXWRITE w = _PX3InitWriteKVXLines(dest, kW, kH, nullptr, 16, password, mode, 0);
            ASSERT_NE(w, nullptr);
            // Rows go in top to bottom, each 32 bytes on from the last, as 16-bit pixels take two
            // bytes.
            for (UINT32 y = 0; y < kH; ++y) EXPECT_TRUE(_PX3WriteNextKVXLine(w, pixels.data() + y * kW * 2));
            EXPECT_TRUE(_PX3DestroyWriteKVXLines(w));
        } else {
            const UINT32 size = _PX3WriteKVX(dest, pixels.data(), kW, kH, password, mode, bits, palette.data(), 0);
            // The error is fetched right after the write, because WriteToMemory goes on to close
            // the destination and that is another library call.
            if (error) *error = _PX3GetLastError();
            // A size of 0 means failure. It fails the test only when the caller passed no error
            // pointer, so tests that expect a refusal must pass one.
            EXPECT_TRUE(size != 0 || error);
        }
    });
}

// Overwritten by each ReadKvx call, so a test must look at it before it reads again.
int g_readError = 0;

// Returns the pixels or packed DIB as a vector. An empty result means the read returned null, and
// g_readError then tells why. The read also loads the file's tags and info texts, which some tests
// query afterwards and so ignore the returned pixels.
std::vector<uint8_t> ReadKvx(const std::vector<uint8_t> &file, const char *password, int depth,
                             RGBQUAD *palette = nullptr, UINT32 flags = 0) {
    MemorySource source(file);
    UINT32 w = 0, h = 0;
    void *image = _PX3ReadKVX(source.Handle(), &w, &h, depth, palette, password, flags);
    // Taken before TakeBlock frees the image, so that no later call can come between the read and
    // its error code.
    g_readError = _PX3GetLastError();
    // The block's own size is used rather than one computed from width and height, so the size
    // checks in the tests see what the reader really allocated.
    return TakeBlock(image, image ? GlobalSize(image) : 0);
}

class Kvx : public testing::Test {
protected:
    // Tags are added to a list, not replaced, so without the clear a test would write the tags of
    // the one before it.
    void SetUp() override {
        _PX3ClearKVXOutputTags();
        const uint8_t zero[128] = {};
        _PX3SetKVXOutputInfo("PX 3.0.42.1", "", zero);
    }
    // The same reset runs after the test, so that other suites in this process do not inherit its
    // texts and tags.
    void TearDown() override { SetUp(); }
};

// Every mode and pixel type: read back here, and by the independent model,
// which also sees the header, identifier, info texts and tags.
TEST_F(Kvx, RoundTripsAndMatchesIndependentReader) {
    pxtest::TempDir dir;
    std::vector<uint8_t> id(128);
    // The product wraps at 256 (i = 52 gives 4), but as 5 is odd all 128 bytes differ, and a
    // shifted or shortened identifier cannot match.
    for (int i = 0; i < 128; ++i) id[i] = static_cast<uint8_t>(i * 5);
    ASSERT_TRUE(_PX3SetKVXOutputInfo("forty characters of text, cut to thirty-two", "second", id.data()));
    // Covers both tag limits: the name is cut to "abcd" and the five data bytes are padded with
    // zeros to eight. The next tag has exactly eight bytes and must gain no padding.
    ASSERT_TRUE(_PX3AddKVXOutputTag("abcdef", "12345", 5));
    ASSERT_TRUE(_PX3AddKVXOutputTag("x", "8 bytes!", 8));
    for (int mode = 1; mode <= 6; ++mode) {
        for (int bits : {8, 16, 24}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " bits " << bits);
            // The seed differs for each of the 18 combinations, for example 18 for mode 1 at 8
            // bits and 84 for mode 6 at 24 bits.
            const std::vector<uint8_t> pixels = Pixels(bits / 8, mode * 10 + bits);
            const char *password = mode % 2 ? "pass" : "";
            const std::vector<uint8_t> file = WriteKvx(pixels, bits, password, mode);
            MemorySource source(file);
            UINT32 w = 0, h = 0;
            std::vector<RGBQUAD> palette(256);
            // Files of 16 bits are opened at depth 24, so their rows come back widened.
            HPX3KVXREAD r = _PX3InitReadKVXLines(source.Handle(), &w, &h, bits == 8 ? 8 : 24, palette.data(), password);
            ASSERT_NE(r, nullptr);
            // Widened rows take 48 bytes while the row buffer below would have only 32, and they
            // would not equal the input words anyway. ConvertsPixels checks the widening.
            if (bits != 16) {
                std::vector<uint8_t> all, row(kW * bits / 8);
                for (UINT32 y = 0; y < h; ++y) {
                    ASSERT_TRUE(_PX3ReadNextKVXLine(r, row.data(), nullptr));
                    all.insert(all.end(), row.begin(), row.end());
                }
                EXPECT_EQ(all, pixels);
            }
            _PX3DestroyReadKVXLines(r);
            // The model is slow: ECB, CBC and stream with one pixel type each.
            if (!((mode == 1 && bits == 8) || (mode == 6 && bits == 16) || (mode == 3 && bits == 24))) continue;
            pxtest::WriteFileBytes(dir.File("a.kvx"), file);
            std::string out;
            ASSERT_EQ(pxtest::RunOwnFormatsModel({"kvx-read", dir.File("a.kvx"), password}, &out), 0);
            // The model reports the stored pixels, so the 16-bit words are compared here without
            // widening.
            EXPECT_EQ(JsonString(out, "pixels"), Hex(pixels));
            EXPECT_EQ(JsonString(out, "id"), Hex(id));
            const std::string cut = "forty characters of text, cut to";
            EXPECT_EQ(JsonString(out, "info1"), Hex(std::vector<uint8_t>(cut.begin(), cut.end())));
            // The palette adds 256 * 4 = 1024 bytes. Each tag takes 16, since the five-byte data
            // is padded to the same eight bytes as the other. That makes 1136 for 8 bits and 112
            // otherwise.
            const int headerLength = 80 + (bits == 8 ? 1024 : 0) + 16 + 16;
            EXPECT_NE(out.find("\"header_length\": " + std::to_string(headerLength) + ","), std::string::npos);
            EXPECT_NE(out.find("\"mode\": " + std::to_string(mode) + ","), std::string::npos);
            // WriteKvx passes a palette at 24 bits too; a count of 0 shows that it is not stored.
            EXPECT_NE(out.find("\"count\": " + std::string(bits == 8 ? "256" : "0") + ","), std::string::npos);
            EXPECT_NE(out.find(R"("tags": [["abcd", "3132333435000000"], ["x", "3820627974657321"]])"),
                      std::string::npos)
                << out;
        }
    }
}

// Files of the independent writer read here, with their tags, texts and id.
TEST_F(Kvx, ReadsFilesOfIndependentWriter) {
    pxtest::TempDir dir;
    const std::vector<uint8_t> pixels = Pixels(3, 5);
    for (int mode : {2, 4, 5}) {
        // Mode 4 leaves the password out of the spec, and the read below then passes null. The 256
        // letters of the id are hex digits for 128 bytes of 0xAA.
        const std::string spec = "{\"width\": 16, \"height\": 5, \"type\": 3, \"mode\": " + std::to_string(mode) +
                                 (mode == 4 ? "" : ", \"password\": \"pw\"") + ", \"pixels\": \"" + Hex(pixels) +
                                 R"(", "info1": "model", "id": ")" + std::string(256, 'a') +
                                 R"(", "tags": [["TAG1", "0102030405"]]})";
        ASSERT_EQ(pxtest::RunOwnFormatsModel({"kvx-write", dir.File("m.kvx"), spec}, nullptr), 0);
        EXPECT_EQ(ReadKvx(pxtest::ReadFileBytes(dir.File("m.kvx")), mode == 4 ? nullptr : "pw", 24), pixels)
            << mode;
        // The count stays 1 on each of the three passes, so a read must replace the tags of the
        // previous read rather than add to them.
        ASSERT_EQ(_PX3GetKVXInputTagCount(), 1u);
        char name[5];
        HGLOBAL data;
        UINT32 length;
        ASSERT_TRUE(_PX3GetKVXInputTag(0, name, &data, &length));
        EXPECT_STREQ(name, "TAG1");
        // The length handed back is the padded one, 8 for the five bytes written. The caller owns
        // the block, and TakeBlock frees it.
        EXPECT_EQ(TakeBlock(data, length), (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 0}));
        // The 33rd byte stays zero as a terminator, because the call adds none after a text of 32
        // characters.
        char info1[33] = {}, info2[33] = {};
        BYTE id[128];
        ASSERT_TRUE(_PX3GetKVXInputInfo(info1, info2, id));
        EXPECT_STREQ(info1, "model");
        EXPECT_EQ(id[127], 0xAA);
    }
    // An indexed file: palette entries R,G,B,x reach the caller as RGBQUADs.
    const std::string spec = R"({"width": 16, "height": 5, "type": 1, "pixels": ")" + Hex(Pixels(1, 2)) +
                             R"(", "palette": ")" + std::string(4 * 256 * 2 - 8, '0') + "0a0b0c0d\"}";
    ASSERT_EQ(pxtest::RunOwnFormatsModel({"kvx-write", dir.File("p.kvx"), spec}, nullptr), 0);
    const std::vector<uint8_t> file = pxtest::ReadFileBytes(dir.File("p.kvx"));
    MemorySource source(file);
    // The reserved byte is preset to 0x77 and must survive: the file's fourth byte, 0x0d, is not
    // copied to the caller.
    std::vector<RGBQUAD> palette(256, RGBQUAD{1, 1, 1, 0x77});
    UINT32 colours = 0;
    ASSERT_TRUE(_PX3GetKVXPalette(source.Handle(), nullptr, &colours, palette.data()));
    EXPECT_EQ(colours, 256u);
    EXPECT_EQ(palette[255].rgbBlue, 0x0c);
    EXPECT_EQ(palette[255].rgbRed, 0x0a);
    EXPECT_EQ(palette[255].rgbReserved, 0x77);
}

TEST_F(Kvx, ConvertsPixels) {
    // Indexed at depth 24: R,G,B through the palette.
    const std::vector<uint8_t> indices = Pixels(1, 8);
    const std::vector<RGBQUAD> pal = Palette();
    // No palette pointer is passed, so the colours must come from the one stored in the file.
    const std::vector<uint8_t> rgb = ReadKvx(WriteKvx(indices, 8, "p", 2), "p", 24);
    ASSERT_EQ(rgb.size(), kW * kH * 3);
    for (size_t i = 0; i < indices.size(); ++i) {
        const RGBQUAD &e = pal[indices[i]];
        // Index 9, for instance, must give 27, 246, 9: red first, the reverse of the order in
        // RGBQUAD.
        ASSERT_EQ(std::vector<uint8_t>(rgb.begin() + 3 * i, rgb.begin() + 3 * i + 3),
                  (std::vector<uint8_t>{e.rgbRed, e.rgbGreen, e.rgbBlue}));
    }
    // 5-5-5 words widen with the low bits set: 0x7FFF 255s, 0 sevens.
    std::vector<uint8_t> words(kW * kH * 2, 0);
    // The words are little-endian: pixel 0 is 0x7FFF and pixel 2 is 0x801F. The latter has the
    // unused top bit set, which must not matter, and blue 31, which widens to 31 * 8 + 7 = 255.
    words[0] = 0xFF, words[1] = 0x7F, words[4] = 0x1F, words[5] = 0x80;
    const std::vector<uint8_t> wide = ReadKvx(WriteKvx(words, 16, "p", 3), "p", 24);
    ASSERT_EQ(wide.size(), kW * kH * 3);
    EXPECT_EQ(std::vector<uint8_t>(wide.begin(), wide.begin() + 9),
              (std::vector<uint8_t>{255, 255, 255, 7, 7, 7, 7, 7, 255}));
    // An RGB file at depth 8 has no palette.
    ReadKvx(WriteKvx(Pixels(3, 1), 24, "p", 1), "p", 8, std::vector<RGBQUAD>(256).data());
    // The read was given a palette buffer, so the 28 comes from the file having no palette and not
    // from a missing pointer, which gives the same code.
    EXPECT_EQ(g_readError, 28);
}

TEST_F(Kvx, ReadsAsPackedDib) {
    const std::vector<uint8_t> rgb = Pixels(3, 4);
    // Flag 2 asks for a packed DIB: header, colour table and bottom-up rows in one block.
    const std::vector<uint8_t> dib24 = ReadKvx(WriteKvx(rgb, 24, "d", 5), "d", 24, nullptr, 2);
    // Rows are rounded up to 32 bits: (384 + 31) / 32 * 4 = 48 bytes.
    const uint32_t stride24 = (24 * kW + 31) / 32 * 4;
    ASSERT_EQ(dib24.size(), 40 + stride24 * kH);
    // Offset 32 of the info header is the count of colours used, and offset 14 the bits per pixel.
    EXPECT_EQ(ReadLE32(dib24.data() + 32), 0u);
    EXPECT_EQ(ReadLE16(dib24.data() + 14), 24);
    // The first pixel of the last DIB row is the top-left pixel, as B,G,R.
    const uint8_t *top = dib24.data() + 40 + (kH - 1) * stride24;
    EXPECT_EQ(std::vector<uint8_t>(top, top + 3), (std::vector<uint8_t>{rgb[2], rgb[1], rgb[0]}));

    const std::vector<uint8_t> indices = Pixels(1, 6);
    std::vector<RGBQUAD> palette(256);
    const std::vector<uint8_t> dib8 = ReadKvx(WriteKvx(indices, 8, "d", 6), "d", 8, palette.data(), 2);
    // The pixels start at 40 + 256 * 4 = 1064, and 16-byte rows need no padding.
    ASSERT_EQ(dib8.size(), 1064 + kW * kH);
    EXPECT_EQ(ReadLE32(dib8.data() + 32), 256u);
    // Byte 2 of a table entry is red, so entry 9 must hold 27 here.
    EXPECT_EQ(dib8[40 + 4 * 9 + 2], Palette()[9].rgbRed);
    // The first row in the block is the bottom row of the image.
    EXPECT_EQ(std::vector<uint8_t>(dib8.begin() + 1064, dib8.begin() + 1064 + kW),
              std::vector<uint8_t>(indices.end() - kW, indices.end()));
}

TEST_F(Kvx, IdentifiersAndThreadSettings) {
    const std::vector<uint8_t> file = WriteKvx(Pixels(3, 3), 24, "k", 1);
    MemorySource source(file);
    BYTE id[128] = {1};
    // This call takes no password, so the identifier must be readable without one.
    ASSERT_TRUE(_PX3GetKVXID(source.Handle(), id));
    EXPECT_EQ(std::vector<uint8_t>(id, id + 128), std::vector<uint8_t>(128, 0));

    // Identifiers: the same texts within one second give the same one, so of
    // three made at once two agree; other texts give another.
    BYTE a[128], b[128], c[128], d[128];
    ASSERT_TRUE(_PX3MakeKVXID("one", "two", a));
    ASSERT_TRUE(_PX3MakeKVXID("one", "two", b));
    ASSERT_TRUE(_PX3MakeKVXID("one", "two", c));
    ASSERT_TRUE(_PX3MakeKVXID("one", "three", d));
    // If the second changes between a and b, then b and c still agree, as long as the three calls
    // together take less than a second.
    EXPECT_TRUE(std::memcmp(a, b, 128) == 0 || std::memcmp(b, c, 128) == 0);
    EXPECT_NE(std::memcmp(c, d, 128), 0);
    EXPECT_FALSE(_PX3MakeKVXID(nullptr, "", a));
    EXPECT_EQ(_PX3GetLastError(), 5);

    // A 32-character info text has no terminator in the file.
    const std::string info32(32, 'i');
    ASSERT_TRUE(_PX3SetKVXOutputInfo(info32.c_str(), "b", d));
    // The refused call must leave the earlier settings in place: the write below still has to
    // carry info32.
    EXPECT_FALSE(_PX3SetKVXOutputInfo(nullptr, "b", d));
    ReadKvx(WriteKvx(Pixels(3, 3), 24, "k", 1), "k", 24);
    char info1[33], info2[33];
    // The filler shows that the reader writes exactly 32 characters: the 33rd must still be 'z'
    // afterwards.
    std::memset(info1, 'z', sizeof info1);
    BYTE got[128];
    ASSERT_TRUE(_PX3GetKVXInputInfo(info1, info2, got));
    EXPECT_EQ(std::string(info1, 33), info32 + "z");
    EXPECT_STREQ(info2, "b");
    EXPECT_EQ(std::memcmp(got, d, 128), 0);

    // Tags: length 0 adds nothing, names keep 4 characters, null pointers 5.
    EXPECT_FALSE(_PX3AddKVXOutputTag("none", "x", 0));
    EXPECT_FALSE(_PX3AddKVXOutputTag(nullptr, "x", 1));
    EXPECT_EQ(_PX3GetLastError(), 5);
    ReadKvx(WriteKvx(Pixels(3, 3), 24, "k", 1), "k", 24);
    // Neither refused tag may have reached the file.
    EXPECT_EQ(_PX3GetKVXInputTagCount(), 0u);
    char name[5];
    HGLOBAL data;
    UINT32 length;
    EXPECT_FALSE(_PX3GetKVXInputTag(0, name, &data, &length));
}

// A null password reads back with the null password only: the empty one is
// hashed, a different key.
TEST_F(Kvx, NullPasswordIsNotTheEmptyOne) {
    const std::vector<uint8_t> pixels = Pixels(3, 12);
    const std::vector<uint8_t> file = WriteKvx(pixels, 24, nullptr, 2);
    EXPECT_EQ(ReadKvx(file, nullptr, 24), pixels);
    EXPECT_TRUE(ReadKvx(file, "", 24).empty());
}

TEST_F(Kvx, NullPasswordUsesFixedKeyOfFormat) {
    pxtest::TempDir dir;
    const std::vector<uint8_t> pixels = Pixels(3, 12);
    pxtest::WriteFileBytes(dir.File("n.kvx"), WriteKvx(pixels, 24, nullptr, 2));
    std::string out;
    // A script argument is text and cannot be null, so the model takes this word for the null
    // password.
    ASSERT_EQ(pxtest::RunOwnFormatsModel({"kvx-read", dir.File("n.kvx"), "<null>"}, &out), 0);
    EXPECT_EQ(JsonString(out, "pixels"), Hex(pixels));
}

TEST_F(Kvx, RefusesBadArguments) {
    const std::vector<uint8_t> pixels = Pixels(3, 1);
    const std::vector<RGBQUAD> palette = Palette();
    struct Case {
        const char *what;
        int mode, depth;
        const RGBQUAD *palette;
        // At 65536 pixels a row would run far past the 240 bytes of pixels, so that width has to
        // be refused before any pixel is read.
        UINT32 width;
        int error;
    } cases[] = {
        {"mode 0", 0, 24, nullptr, kW, 5},
        {"mode 7", 7, 24, nullptr, kW, 5},
        {"depth 16 whole image", 1, 16, nullptr, kW, 5},
        {"depth 8 without palette", 1, 8, nullptr, kW, 5},
        {"width above 65535", 1, 24, nullptr, 65536, 5},
        {"one-pixel rows do not compress into their records", 1, 8, palette.data(), 1, 50},
    };
    for (const Case &c : cases) {
        // Starts at a value no case expects, so a callback that never ran would fail the check.
        int error = -1;
        WriteToMemory([&](HPX3IO dest) {
            _PX3WriteKVX(dest, pixels.data(), c.width, 2, "p", c.mode, c.depth, c.palette, 0);
            error = _PX3GetLastError();
        });
        EXPECT_EQ(error, c.error) << c.what;
    }
    WriteToMemory([&](HPX3IO dest) {
        EXPECT_EQ(_PX3InitWriteKVXLines(dest, kW, kH, nullptr, 32, "p", 1, 0), nullptr);
        EXPECT_EQ(_PX3GetLastError(), 5);
        HPX3KVXWRITE w = _PX3InitWriteKVXLines(dest, kW, 1, nullptr, 24, "p", 1, 0);
        EXPECT_TRUE(_PX3WriteNextKVXLine(w, pixels.data()));
        // The image was declared one row high, so a second row is refused, yet the writer must
        // still close successfully.
        EXPECT_FALSE(_PX3WriteNextKVXLine(w, pixels.data()));
        EXPECT_EQ(_PX3GetLastError(), 5);
        EXPECT_TRUE(_PX3DestroyWriteKVXLines(w));
    });
    // Tags beyond the 16-bit header length are refused, not written corrupt.
    const std::vector<uint8_t> big(40000);
    // Each tag fits alone and is accepted; together they pass 65535 bytes, which only the write
    // can notice.
    ASSERT_TRUE(_PX3AddKVXOutputTag("big1", big.data(), 40000));
    ASSERT_TRUE(_PX3AddKVXOutputTag("big2", big.data(), 40000));
    int error = 0;
    WriteKvx(pixels, 24, "p", 1, &error);
    EXPECT_EQ(error, 5);
    // Without this the writes below would be refused as well.
    _PX3ClearKVXOutputTags();
    // Depth 8 needs the caller's palette, also line by line and for the palette query.
    const std::vector<uint8_t> indexed = WriteKvx(Pixels(1, 4), 8, "p", 1);
    MemorySource source(indexed);
    UINT32 w, h, colours = 7;
    EXPECT_EQ(_PX3InitReadKVXLines(source.Handle(), &w, &h, 8, nullptr, "p"), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 28);
    // The failed open may have moved the source, and the palette query must start at the beginning
    // of the file.
    _PX3Seek(source.Handle(), 0, 0);
    EXPECT_FALSE(_PX3GetKVXPalette(source.Handle(), "p", &colours, nullptr));
    EXPECT_EQ(_PX3GetLastError(), 28);
    // The count began as 7, so a failing query has to reset it.
    EXPECT_EQ(colours, 0u);
    std::vector<uint8_t> file = WriteToMemory([&](HPX3IO) {});
    MemorySource empty(file);
    EXPECT_EQ(_PX3ReadKVX(empty.Handle(), &w, &h, 16, nullptr, "p", 0), nullptr);
    // A file of two bytes gives 3 elsewhere, so 5 here points to the depth being judged before the
    // file is read.
    EXPECT_EQ(_PX3GetLastError(), 5);
}

TEST_F(Kvx, RefusesDamagedFiles) {
    const std::vector<uint8_t> good = WriteKvx(Pixels(3, 21), 24, "right", 1);
    struct Case {
        const char *what;
        std::vector<uint8_t> file;
        std::vector<int> errors;
    };
    std::vector<uint8_t> notKvx = good, cut = good, shortHeader(good.begin(), good.begin() + 150);
    notKvx[0] = 'J';
    // Only the last row suffers, yet no partial image may come back.
    cut.resize(cut.size() - 3);
    std::vector<Case> cases = {
        {"not KVX", notKvx, {44}},
        {"short header", shortHeader, {3}},
        {"last row cut", cut, {3}},
        {"two bytes", {'K', 'V'}, {3}},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(ReadKvx(c.file, "right", 24).empty()) << c.what;
        EXPECT_EQ(g_readError, c.errors[0]) << c.what;
    }
    // The cast gives the list one element type; a bare nullptr would not deduce.
    for (const char *wrong : {"wrong", "", static_cast<const char *>(nullptr)}) {
        EXPECT_TRUE(ReadKvx(good, wrong, 24).empty());
        // A wrong key garbles the decoded data, and which check notices first depends on the
        // bytes, so several codes are accepted.
        EXPECT_TRUE(g_readError == 43 || g_readError == 3 || g_readError == 51) << g_readError;
    }
}

// Damaged row records, made by the independent writer (committed under
// tests/codecs/data, see its README): a padded length beyond twice the row,
// a compressed length beyond the padded one, a row that inflates short.
TEST_F(Kvx, RefusesDamagedRowRecords) {
    const int expected[] = {3, 3, 51};
    for (int i = 0; i < 3; ++i) {
        const std::vector<uint8_t> file = pxtest::DataFile("codecs/data/kvx_row_record" + std::to_string(i) + ".kvx");
        // Error 3 also stands for a file that is too short, so an empty one could pass for one of
        // the first two cases.
        ASSERT_FALSE(file.empty());
        EXPECT_TRUE(ReadKvx(file, "p", 24).empty());
        EXPECT_EQ(g_readError, expected[i]) << i;
    }
}

// Returning FALSE cancels. With user set to 2, rows 0 and 1 go on and row 2 stops the work.
BOOL PX_STDCALL CancelAtRow(INT32 row, INT32, UINT_PTR user) { return row < static_cast<INT32>(user); }

TEST_F(Kvx, ProgressCancels) {
    const std::vector<uint8_t> pixels = Pixels(3, 2);
    // Written before the callback is installed, or this file would be cut off too.
    const std::vector<uint8_t> file = WriteKvx(pixels, 24, "c", 1);
    _PX3SetCallback(CancelAtRow, 2);
    int error = 0;
    WriteKvx(pixels, 24, "c", 1, &error);
    EXPECT_EQ(error, 14);
    EXPECT_TRUE(ReadKvx(file, "c", 24).empty());
    EXPECT_EQ(g_readError, 14);
    // The fixture does not reset the callback, so leaving it set would cancel later tests.
    _PX3SetCallback(nullptr, 0);
}

}  // namespace
