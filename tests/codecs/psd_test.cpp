// The PSD codec: hand-made files for the exact rules (PackBits, 16-bit
// scaling, CMYK conversion, resolution, thumbnails, hostile sections), files
// that ImageMagick writes in every mode read against ImageMagick and Pillow,
// and our files read by both.
#include "pexilar30.h"
#include "codecs/psd/psd_codec.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Keeps the low 16 bits of v, high byte first, so a value must stay below 65536. The byte counts
// of PackBits rows go through here too.
void Be16(Bytes &b, uint32_t v) { b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)}); }
void Be32(Bytes &b, uint32_t v) { b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); }

// The defaults describe a complete header for a 2 x 1 file of three 8-bit channels, whose raw
// image is 2 x 1 x 3 = 6 bytes. Nothing checks the fields against each other, which lets a test
// state a header that its data does not match.
struct PsdSpec {
    uint32_t width = 2, height = 1;
    uint16_t channels = 3, depth = 8, mode = 3;
    Bytes colourData, resources, layers;
    uint16_t compression = 0;
    Bytes image;  // everything after the compression field
};

// Lays out a 26-byte header with height before width, then three sections that each follow a
// 32-bit length, then the compression field and the image. With all three sections empty the image
// starts at 26 + 3 x 4 + 2 = 40. Tests patch bytes at fixed offsets, so a change to this order
// must be carried over to them.
Bytes MakePsd(const PsdSpec &s) {
    Bytes b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    Be16(b, s.channels);
    Be32(b, s.height);
    Be32(b, s.width);
    Be16(b, s.depth);
    Be16(b, s.mode);
    Be32(b, uint32_t(s.colourData.size()));
    b.insert(b.end(), s.colourData.begin(), s.colourData.end());
    Be32(b, uint32_t(s.resources.size()));
    b.insert(b.end(), s.resources.begin(), s.resources.end());
    Be32(b, uint32_t(s.layers.size()));
    b.insert(b.end(), s.layers.begin(), s.layers.end());
    Be16(b, s.compression);
    b.insert(b.end(), s.image.begin(), s.image.end());
    return b;
}

// Builds one resource entry: signature, id, an empty name (a zero length byte and its pad), data
// length, data. The part before the data is 4 + 2 + 2 + 4 = 12 bytes.
Bytes Resource(uint16_t id, const Bytes &data) {
    Bytes r = {'8', 'B', 'I', 'M'};
    Be16(r, id);
    r.insert(r.end(), {0, 0});
    Be32(r, uint32_t(data.size()));
    r.insert(r.end(), data.begin(), data.end());
    // Entries start at even offsets, but the length field leaves the pad out: 7 data bytes are
    // recorded as 7 and take up 8.
    if (data.size() % 2) r.push_back(0);
    return r;
}

// Empty pixels mean that the reader returned no block. An error together with pixels is possible
// as well, when the data ends part way through the image.
struct Image {
    Bytes pixels;
    UINT32 width = 0, height = 0;
    int error = 0;
    RGBQUAD palette[256] = {};
};

// Copies the whole returned block, so comparing pixels also checks the block's exact size. It
// relies on the default allocator, because GlobalSize and GlobalFree only suit blocks from the
// Global functions. A test that installs its own allocator has to call the reader directly.
Image Read(const Bytes &file, UINT32 bits, UINT32 flags = 0) {
    Image r;
    HPX3IO src = _PX3OpenMemorySource(file.data(), UINT32(file.size()));
    void *block = _PX3ReadPSD(src, &r.width, &r.height, bits, r.palette, flags);
    // Fetched straight after the read, before the calls below can replace it.
    r.error = _PX3GetLastError();
    if (block) {
        r.pixels.assign(static_cast<uint8_t *>(block), static_cast<uint8_t *>(block) + GlobalSize(block));
        GlobalFree(block);
    }
    _PX3CloseSource(src);
    return r;
}

// Writes into a 1 MiB buffer and cuts it to the count returned. A refused write returns 0 and so
// gives an empty vector; the reason is in *error when the caller passes one.
Bytes Write(const Bytes &image, UINT32 w, UINT32 h, UINT32 bits, const RGBQUAD *palette, int *error = nullptr) {
    Bytes buffer(1 << 20);
    HPX3IO dest = _PX3OpenMemoryDest(buffer.data(), UINT32(buffer.size()), FALSE);
    UINT32 n = _PX3WritePSD(dest, image.data(), w, h, bits, palette, 0);
    if (error) *error = _PX3GetLastError();
    _PX3CloseDest(dest);
    buffer.resize(n);
    return buffer;
}

TEST(Psd, PackBitsRuns) {
    // A control byte n below 0x80 is followed by n + 1 literals, one above 0x80 repeats the next
    // byte 257 - n times, and 0x80 does nothing. So 0xFE 0x07 gives 257 - 254 = 3 sevens, and 0xF9
    // asks for 8 where 6 fit. Input that ends between codes is accepted, but a literal run or a
    // repeat without all its bytes is a failure.
    const struct {
        Bytes in;
        Bytes out;
        bool ok;
    } cases[] = {
        {{0x02, 0x0A, 0x0B, 0x0C, 0xFE, 0x07}, {0x0A, 0x0B, 0x0C, 0x07, 0x07, 0x07}, true},
        {{0x80, 0x00, 0x01, 0x80, 0xFF, 0x02}, {0x01, 0x02, 0x02, 0, 0, 0}, true},
        // A run past the row's end is cut at the end.
        {{0xF9, 0x05}, {5, 5, 5, 5, 5, 5}, true},
        {{0x05, 1, 2}, {0, 0, 0, 0, 0, 0}, false},
        {{0xFE}, {0, 0, 0, 0, 0, 0}, false},
    };
    for (const auto &c : cases) {
        // The buffer starts at zero because the second case fills only three of its six bytes and
        // expects 0 in the others. After a failure only the return value is checked.
        Bytes out(6, 0);
        EXPECT_EQ(PsdCodec::DecodePackBits(out.data(), 6, 1, 0, c.in.data(), uint32_t(c.in.size())), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.out);
        }
        // Into every third byte from 1; the bytes between stay as they were.
        Bytes spread(18, 0xEE);
        // Zeroes the six target bytes, so that positions no data reaches compare equal to c.out as
        // they do in the dense buffer. The 0xEE left between them shows any write outside the
        // channel.
        for (size_t j = 0; j < 6; ++j) spread[3 * j + 1] = 0;
        EXPECT_EQ(PsdCodec::DecodePackBits(spread.data(), 6, 3, 1, c.in.data(), uint32_t(c.in.size())), c.ok);
        if (c.ok) {
            for (size_t j = 0; j < 6; ++j) {
                EXPECT_EQ(spread[3 * j], 0xEE);
                EXPECT_EQ(spread[3 * j + 1], c.out[j]);
                EXPECT_EQ(spread[3 * j + 2], 0xEE);
            }
        }
    }
}

// Must be set before the read, since FillingAlloc takes its fill byte from here.
uint8_t g_fill = 0;
// Gives blocks with known non-zero contents, so a byte the reader leaves unwritten shows up as the
// fill value. These blocks come from malloc and must go back through FillingFree, not GlobalFree.
void *PX_STDCALL FillingAlloc(UINT32 size, UINT_PTR) {
    void *p = std::malloc(size);
    if (p) std::memset(p, g_fill, size);
    return p;
}
INT32 PX_STDCALL FillingFree(void *p, UINT_PTR) {
    std::free(p);
    return 1;
}

// Rows of an RGB PackBits file whose data stops short of the row, or fails
// to decode: what no data reaches is 0, also in a caller's block that was
// not zero-filled, and a failed row is error 3 with the image so far.
TEST(Psd, ShortAndBrokenPackBitsRows) {
    PsdSpec s;
    s.width = 4;
    s.compression = 1;
    // Red: a run of four; green: two literals, then the data ends; blue: a
    // literal, then a run of six literals with one byte left.
    const Bytes rows[3] = {{0xFD, 9}, {0x01, 5, 6}, {0x00, 8, 0x05, 7}};
    // The byte counts of all rows come first (2, 3 and 4 here), and only then the rows themselves,
    // one per channel.
    for (const Bytes &r : rows) Be16(s.image, uint32_t(r.size()));
    for (const Bytes &r : rows) s.image.insert(s.image.end(), r.begin(), r.end());
    const Bytes file = MakePsd(s);
    for (uint8_t fill : {uint8_t{0}, uint8_t{0xAA}}) {
        SCOPED_TRACE(int(fill));
        g_fill = fill;
        if (fill) {
            ASSERT_TRUE(_PX3SetFileReadAllocCallbacks(FillingAlloc, nullptr, FillingFree, 0));
        }
        HPX3IO src = _PX3OpenMemorySource(file.data(), UINT32(file.size()));
        UINT32 w = 0, h = 0;
        // Called directly instead of through Read, because in the second pass the block comes from
        // FillingAlloc.
        auto *block = static_cast<uint8_t *>(_PX3ReadPSD(src, &w, &h, 24, nullptr, 0));
        EXPECT_EQ(_PX3GetLastError(), 3);
        _PX3CloseSource(src);
        ASSERT_NE(block, nullptr);
        // Pixels are interleaved R, G, B. Green has data for two pixels and is 0 in the others,
        // which is no error in itself. Blue is 0 even in the first pixel: the literal 8 decoded
        // before its row failed is not kept.
        EXPECT_EQ(Bytes(block, block + 12), (Bytes{9, 5, 0, 9, 6, 0, 9, 0, 0, 9, 0, 0}));
        if (fill) {
            // The block is released by the matching function, and the callbacks are then reset
            // because they stay installed for later reads.
            FillingFree(block, 0);
            _PX3SetFileReadAllocCallbacks(nullptr, nullptr, nullptr, 0);
        } else {
            GlobalFree(block);
        }
    }
}

TEST(Psd, ExactRulesOfHandMadeFiles) {
    // 16-bit grey: FF FF -> 255, 80 00 -> 127.
    PsdSpec grey;
    grey.channels = 1;
    grey.depth = 16;
    grey.mode = 1;
    // 0x8000 is 32768, and 32768 x 255 / 65535 = 127.5, cut to 127. Taking just the high byte
    // would give 128, so this value tells the two methods apart.
    grey.image = {0xFF, 0xFF, 0x80, 0x00};
    Image g = Read(MakePsd(grey), 8);
    ASSERT_EQ(g.error, 0);
    EXPECT_EQ(g.pixels, (Bytes{255, 127}));
    EXPECT_EQ(g.palette[200].rgbGreen, 200);

    // CMYK as stored: cyan 255, magenta 0, yellow 255, black 128.
    PsdSpec cmyk;
    cmyk.width = 1;
    cmyk.channels = 4;
    cmyk.mode = 4;
    cmyk.image = {255, 0, 255, 128};
    const Bytes cmykFile = MakePsd(cmyk);
    // Each colour is the stored ink value times black / 255: 255 x 128 / 255 = 128 for red and
    // blue, 0 for green. Asking for 32 bits gives the same three bytes a pixel unless flag 4 is
    // set, which returns the four stored channels.
    EXPECT_EQ(Read(cmykFile, 24).pixels, (Bytes{128, 0, 128}));
    EXPECT_EQ(Read(cmykFile, 32).pixels, (Bytes{128, 0, 128}));
    EXPECT_EQ(Read(cmykFile, 32, 4).pixels, (Bytes{255, 0, 255, 128}));

    // Bitmap: 1 is black; indices 0 white, 1 black.
    PsdSpec bitmap;
    bitmap.width = 10;
    bitmap.channels = 1;
    bitmap.depth = 1;
    bitmap.mode = 0;
    // Rows are packed from the high bit and take whole bytes: 0xA0 sets pixels 0 and 2, 0x40 sets
    // pixel 9, and the last six bits are padding that must not become pixels.
    bitmap.image = {0xA0, 0x40};
    Image b = Read(MakePsd(bitmap), 8);
    EXPECT_EQ(b.pixels, (Bytes{1, 0, 1, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(b.palette[0].rgbRed, 255);
    EXPECT_EQ(b.palette[1].rgbRed, 0);
    EXPECT_EQ(Read(MakePsd(bitmap), 24).pixels.size(), 30u);

    // Indexed with a table, PackBits rows: one count per row of each channel.
    PsdSpec indexed;
    indexed.width = 6;
    indexed.channels = 1;
    indexed.mode = 2;
    // The table is planar: 256 reds, then 256 greens, then 256 blues. Entry 7 therefore has its
    // red at 7 and its green at 256 + 7.
    indexed.colourData.assign(768, 0);
    indexed.colourData[7] = 200;        // red of 7
    indexed.colourData[256 + 7] = 100;  // green of 7
    indexed.compression = 1;
    indexed.image = {0, 6, 0x02, 0x0A, 0x0B, 0x0C, 0xFE, 0x07};
    Image idx = Read(MakePsd(indexed), 8);
    ASSERT_EQ(idx.error, 0);
    EXPECT_EQ(idx.pixels, (Bytes{0x0A, 0x0B, 0x0C, 7, 7, 7}));
    // Byte 9 is the red of pixel 3, the first pixel of the run of index 7.
    EXPECT_EQ(Read(MakePsd(indexed), 24).pixels[9], 200);
    UINT32 colours = 0;
    RGBQUAD pal[256];
    Bytes idxFile = MakePsd(indexed);
    HPX3IO src = _PX3OpenMemorySource(idxFile.data(), UINT32(idxFile.size()));
    EXPECT_TRUE(_PX3GetPSDPalette(src, &colours, pal));
    EXPECT_EQ(colours, 256u);
    EXPECT_EQ(pal[7].rgbGreen, 100);
    _PX3CloseSource(src);

    // ResolutionInfo: 72 per inch both ways; a vertical unit of 2 converts.
    for (uint16_t vUnit : {1, 2}) {
        PsdSpec res;
        Bytes info;
        // Resolutions are 16.16 fixed point, so the whole number sits in the upper 16 bits.
        Be32(info, 72u << 16);
        Be16(info, 1);
        Be16(info, 1);
        Be32(info, 72u << 16);
        Be16(info, vUnit);
        Be16(info, 1);
        res.resources = Resource(1005, info);
        res.image.assign(6, 9);
        Bytes file = MakePsd(res);
        HPX3IO s = _PX3OpenMemorySource(file.data(), UINT32(file.size()));
        UINT32 w = 0, h = 0, mode = 0;
        ResolutionRecord d{};
        ASSERT_TRUE(_PX3GetPSDDims(s, &w, &h, &mode, &d));
        _PX3CloseSource(s);
        EXPECT_EQ(w, 2u);
        EXPECT_EQ(h, 1u);
        EXPECT_EQ(mode, 3u);
        EXPECT_EQ(d.x, 72u);
        EXPECT_EQ(d.y, vUnit == 1 ? 72u : 28u);
        EXPECT_EQ(d.unit, 1u);
    }
}

TEST(Psd, HostileAndRefusedFiles) {
    PsdSpec rgb;
    // Six bytes fill the default 2 x 1 RGB image, so this file is valid and each variant below
    // departs from it in the fields it changes.
    rgb.image.assign(6, 50);
    const Bytes good = MakePsd(rgb);
    PsdSpec twoChannels = rgb;
    twoChannels.channels = 2;
    PsdSpec oneBitGrey = rgb;
    oneBitGrey.mode = 1;
    oneBitGrey.channels = 1;
    oneBitGrey.depth = 1;
    PsdSpec packed16 = rgb;
    packed16.depth = 16;
    packed16.compression = 1;
    // The top byte of the resources length is at offset 30, after the 26-byte header and the
    // 4-byte length of the empty colour section. Setting it to 0x7F makes the length 0x7F000000.
    Bytes bigLength = MakePsd(rgb);
    // The image-resources length claims far more than the file holds.
    bigLength[26 + 4 + 0] = 0x7F;
    PsdSpec hugeTable = rgb;
    hugeTable.compression = 1;
    // The table of row counts alone would need 1000 rows x 3 channels x 2 bytes = 6000 bytes, and
    // the file has 6.
    hugeTable.height = 1000;
    // Samples are stored by plane, so the cut removes the second green and both blues.
    Bytes truncated(good.begin(), good.end() - 3);
    Bytes notPsd = good;
    notPsd[5] = 2;
    // A file refused for its header or sections gives no image. Once the pixel data has been
    // reached, running out of it is error 3 and the image is still returned, so callers cannot
    // take an error to mean that there is nothing to free.
    const struct {
        const char *name;
        Bytes file;
        UINT32 bits;
        int error;
        bool image;
    } cases[] = {
        {"version 2", notPsd, 24, 46, false},
        {"two RGB channels", MakePsd(twoChannels), 24, 47, false},
        {"1-bit grey", MakePsd(oneBitGrey), 8, 47, false},
        {"16-bit PackBits", MakePsd(packed16), 24, 47, false},
        {"RGB as indices", good, 8, 47, false},
        {"resources past the end", bigLength, 24, 3, false},
        {"row counts past the end", MakePsd(hugeTable), 24, 3, true},
        {"truncated pixels", truncated, 24, 3, true},
        {"too short", {'8', 'B', 'P'}, 24, 46, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Image r = Read(c.file, c.bits);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(!r.pixels.empty(), c.image);
    }
    // The DIB path keeps the error of a truncated decode.
    Image dib = Read(truncated, 0, 2);
    EXPECT_EQ(dib.error, 3);
    EXPECT_FALSE(dib.pixels.empty());
    // Palette requests of RGB files: 28.
    HPX3IO src = _PX3OpenMemorySource(good.data(), UINT32(good.size()));
    // Starts at a value other than 0, so the check below proves that the count is cleared on
    // refusal too.
    UINT32 colours = 9;
    RGBQUAD pal[256];
    EXPECT_FALSE(_PX3GetPSDPalette(src, &colours, pal));
    EXPECT_EQ(_PX3GetLastError(), 28);
    EXPECT_EQ(colours, 0u);
    _PX3CloseSource(src);
}

TEST(Psd, WritingCopyingAndThumbnails) {
    // A 2 x 1 RGB image with no output block: 46 bytes.
    const Bytes rgb = {10, 20, 30, 40, 50, 60};
    Bytes file = Write(rgb, 2, 1, 24, nullptr);
    // The 40 bytes before the image, with all sections empty, plus 6 samples. The image is raw and
    // stored by plane: both reds, both greens, both blues.
    ASSERT_EQ(file.size(), 46u);
    EXPECT_EQ(Bytes(file.begin() + 40, file.end()), (Bytes{10, 40, 20, 50, 30, 60}));
    EXPECT_EQ(Read(file, 24).pixels, rgb);
    int error = 0;
    // Indexed pixels need a palette, so 8 bits with a null one is refused.
    EXPECT_TRUE(Write(rgb, 6, 1, 8, nullptr, &error).empty());
    EXPECT_EQ(error, 5);

    // The thread's output block goes into written and copied files.
    const Bytes thumbData = [] {
        Bytes d;
        // The thumbnail header agrees with itself: 16 x 8 pixels at 24 bits make rows of 48 bytes
        // and 48 x 8 = 384 bytes in all, and 4 is the size of the compressed data. With the two
        // 16-bit fields it is 28 bytes long, and the JPEG bytes follow directly.
        for (uint32_t v : {1u, 16u, 8u, 48u, 384u, 4u}) Be32(d, v);
        Be16(d, 24);
        Be16(d, 1);
        d.insert(d.end(), {0xFF, 0xD8, 0xFF, 0xD9});
        return d;
    }();
    const Bytes block = Resource(1036, thumbData);
    // The block stays set for the writes and the copy that follow, until it is cleared further
    // down.
    ASSERT_TRUE(_PX3SetPSDOutputResourceBlock(block.data(), UINT32(block.size())));
    Bytes withThumb = Write(rgb, 2, 1, 24, nullptr);
    EXPECT_EQ(withThumb.size(), 46u + block.size());
    HPX3IO src = _PX3OpenMemorySource(withThumb.data(), UINT32(withThumb.size()));
    PsdThumbnailInfo info{};
    void *jpeg = _PX3GetPSDThumbnail(src, &info, 0);
    ASSERT_NE(jpeg, nullptr) << _PX3GetLastError();
    EXPECT_EQ(info.source, 1u);
    EXPECT_EQ(info.width, 16u);
    EXPECT_EQ(info.compressedSize, 4u);
    EXPECT_EQ(info.bitsPerPixel, 24);
    EXPECT_EQ(std::memcmp(jpeg, "\xFF\xD8\xFF\xD9", 4), 0);
    GlobalFree(jpeg);
    _PX3CloseSource(src);

    // Copy: the new file carries the block, the rest unchanged.
    Bytes out(4096);
    HPX3IO in = _PX3OpenMemorySource(file.data(), UINT32(file.size()));
    HPX3IO dest = _PX3OpenMemoryDest(out.data(), UINT32(out.size()), FALSE);
    ASSERT_TRUE(_PX3CopyPSDWithNewResources(in, dest, 0)) << _PX3GetLastError();
    UINT32 size = 0;
    // The destination buffer is larger than the file, so the position gives the length written. It
    // has to be read before the destination is closed.
    _PX3GetPos(dest, &size);
    _PX3CloseDest(dest);
    _PX3CloseSource(in);
    out.resize(size);
    EXPECT_EQ(out, withThumb);
    // Clearing the IPTC block also drops the resource block set above: the next write is byte for
    // byte the first file again.
    ASSERT_TRUE(_PX3SetPSDOutputIPTCDataBlock(nullptr, 0));
    EXPECT_EQ(Write(rgb, 2, 1, 24, nullptr), file);

    // No thumbnail, or one shorter than its header: 72.
    for (const Bytes &f : {file, MakePsd([] {
             PsdSpec s;
             // One byte less than the 28-byte thumbnail header.
             s.resources = Resource(1033, Bytes(27, 1));
             s.image.assign(6, 0);
             return s;
         }())}) {
        HPX3IO s = _PX3OpenMemorySource(f.data(), UINT32(f.size()));
        EXPECT_EQ(_PX3GetPSDThumbnail(s, &info, 0), nullptr);
        EXPECT_EQ(_PX3GetLastError(), 72);
        _PX3CloseSource(s);
    }

    // The resource manager and IPTC read PSD sources too.
    Bytes iim = {0x1C, 2, 25, 0, 2, 'k', 'w'};
    // The data set is 7 bytes: a marker, record 2, data set 25, a 16-bit length of 2 and the two
    // characters. The odd size also makes this entry carry a pad byte.
    Bytes iptcBlock = Resource(0x0404, iim);
    _PX3SetPSDOutputResourceBlock(iptcBlock.data(), UINT32(iptcBlock.size()));
    Bytes tagged = Write(rgb, 2, 1, 24, nullptr);
    // Cleared as soon as the file is written, so that no later write on this thread picks the
    // block up.
    _PX3SetPSDOutputResourceBlock(nullptr, 0);
    HPX3IO t = _PX3OpenMemorySource(tagged.data(), UINT32(tagged.size()));
    void *iptc = _PX3IPTCInitialize(t, 0, 0);
    ASSERT_NE(iptc, nullptr) << _PX3GetLastError();
    HGLOBAL value = nullptr;
    int length = 0;
    EXPECT_TRUE(_PX3IPTCGetTag(iptc, 2, 25, 0, &value, &length));
    EXPECT_EQ(length, 2);
    GlobalFree(value);
    _PX3IPTCRelease(iptc);
    _PX3CloseSource(t);
}

// ImageMagick's PSDs in every mode, depth and compression, read at 24 bits,
// equal ImageMagick's own decoding of the merged image; ours read by Pillow
// and ImageMagick.
TEST(Psd, AgainstImageMagickAndPillow) {
    if (!pxtest::PythonHas({"PIL", "numpy"})) GTEST_SKIP() << "Pillow needed";
    pxtest::TempDir dir;
    const std::string d = dir.Path();
    ASSERT_EQ(pxtest::RunPython("import sys, numpy as np\nfrom PIL import Image\n"
                                "y, x = np.mgrid[0:9, 0:13]\n"
                                "a = np.dstack([x * 19, y * 28, (x * y) % 256]).astype(np.uint8)\n"
                                "Image.fromarray(a, 'RGB').save(sys.argv[1] + '/src.png')\n",
                                {d}),
              0);
    const struct {
        const char *name;
        const char *options;
    } made[] = {
        {"rgb_raw", "-compress None"},          {"rgb_rle", "-compress RLE"},
        {"rgb16", "-depth 16 -compress None"},  {"grey", "-colorspace Gray -compress RLE"},
        {"grey16", "-colorspace Gray -depth 16 -compress None"},
        {"palette", "-type Palette -compress RLE"},
        {"cmyk", "-colorspace CMYK -compress None"},
        {"mono", "-monochrome -compress None"},
    };
    for (const auto &m : made) {
        SCOPED_TRACE(m.name);
        const std::string psd = d + "/" + m.name + ".psd";
        ASSERT_EQ(pxtest::RunCommand("convert " + d + "/src.png " + m.options + " " + psd), 0);
        // ImageMagick 6 cannot read back its own palette PSDs: Pillow decodes those.
        std::string want;
        if (std::string(m.name) == "palette") {
            for (uint8_t v : pxtest::BytesOfHex(pxtest::PillowPixelsHex(psd, "RGB"))) want += " " + std::to_string(v);
        } else {
            // [0] selects the merged image. Without -v, od would replace repeated lines with an
            // asterisk, and the number parsing below would stop there.
            ASSERT_EQ(pxtest::RunCommand("convert '" + psd + "[0]' -depth 8 rgb:- | od -An -v -tu1", &want), 0);
        }
        Image ours = Read(pxtest::ReadFileBytes(psd), 24);
        ASSERT_EQ(ours.error, 0);
        EXPECT_EQ(ours.width, 13u);
        EXPECT_EQ(ours.height, 9u);
        std::string got;
        for (size_t i = 0; i < ours.pixels.size() && i < 13 * 9 * 3; ++i) got += " " + std::to_string(ours.pixels[i]);
        std::vector<int> a, b;
        // The stream turns false only after an extraction has failed, so the test inside the loop
        // keeps that last failed read out of the vector.
        for (std::istringstream s(want); s;) {
            int v;
            if (s >> v) a.push_back(v);
        }
        for (std::istringstream s(got); s;) {
            int v;
            if (s >> v) b.push_back(v);
        }
        ASSERT_EQ(a.size(), b.size());
        int worst = 0;
        for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
        // One level of difference is allowed because decoders may round differently when they
        // scale 16-bit samples or convert colours.
        EXPECT_LE(worst, 1);
    }

    // Ours: RGB, RGBA and indexed, read by Pillow and ImageMagick.
    Bytes rgb(13 * 9 * 3), rgba(13 * 9 * 4), idx(13 * 9);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 5 + 1);
    RGBQUAD palette[256];
    // RGBQUAD lists blue first, so red is i / 2, the value the indexed file is checked against
    // below.
    for (int i = 0; i < 256; ++i) palette[i] = RGBQUAD{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = uint8_t(i);
    // rgbWant is filled only for the RGB file. The loop takes the expected values of the other two
    // from rgba and palette by name, so a renamed entry needs its comparison changed too.
    const struct {
        const char *name;
        Bytes file;
        Bytes rgbWant;
    } ours[] = {
        {"ours_rgb.psd", Write(rgb, 13, 9, 24, nullptr), rgb},
        {"ours_rgba.psd", Write(rgba, 13, 9, 32, nullptr), {}},
        {"ours_idx.psd", Write(idx, 13, 9, 8, palette), {}},
    };
    for (const auto &o : ours) {
        SCOPED_TRACE(o.name);
        const std::string path = d + "/" + o.name;
        pxtest::WriteFileBytes(path, o.file);
        std::string head = pxtest::PillowEval(path, "im.mode, im.size[0], im.size[1]");
        head = head.substr(0, head.find('\n'));
        EXPECT_TRUE(head == "RGB 13 9" || head == "RGBA 13 9" || head == "P 13 9") << head;
        const std::string hex = pxtest::PillowPixelsHex(path, "RGBA");
        // Eight hex digits a pixel, as Pillow converts each file to RGBA.
        ASSERT_EQ(hex.size(), 13u * 9 * 8);
        for (size_t i = 0; i < 13 * 9; ++i) {
            // Only red, the first two digits of each pixel, is compared.
            const uint8_t r = uint8_t(std::stoi(hex.substr(8 * i, 2), nullptr, 16));
            uint8_t want = o.rgbWant.empty() ? 0 : o.rgbWant[3 * i];
            if (std::string(o.name) == "ours_rgba.psd") want = rgba[4 * i];
            if (std::string(o.name) == "ours_idx.psd") want = palette[idx[i]].rgbRed;
            ASSERT_EQ(r, want) << i;
        }
        // ImageMagick 6 reads no indexed PSD (its own neither).
        if (std::string(o.name) == "ours_idx.psd") continue;
        std::string identify;
        ASSERT_EQ(pxtest::RunCommand("identify -format '%w %h' '" + path + "[0]'", &identify), 0);
        EXPECT_EQ(identify, "13 9");
    }
}

}  // namespace
