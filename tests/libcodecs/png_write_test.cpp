// _PX3WritePNG and the line writer: pixels read back by Pillow, OpenCV and our
// reader, files checked by pngfix, the chunks and their bytes, the settings
// they carry, and the errors.
#include "core/byte_order.h"
#include "core/thread_state.h"
#include "pexilar30.h"
#include "support/data_files.h"
#include "support/oracle.h"
#include "support/png_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using pxtest::PngChunk;

std::vector<std::string> ChunkTypes(const std::vector<uint8_t> &file) {
    std::vector<std::string> types;
    for (const PngChunk &c : pxtest::ListPngChunks(file))
        if (types.empty() || types.back() != c.type) types.push_back(c.type);
    return types;
}

const PngChunk *Find(const std::vector<PngChunk> &chunks, const char *type) {
    for (const PngChunk &c : chunks)
        if (c.type == type) return &c;
    return nullptr;
}

std::vector<RGBQUAD> Palette(int n) {
    std::vector<RGBQUAD> p(256);
    for (int i = 0; i < 256; ++i) p[i] = RGBQUAD{BYTE(i * 7), BYTE(255 - i), BYTE(i * 3), BYTE(i % 2 ? 0 : 255)};
    p.resize(std::max(n, 1));
    return p;
}

struct Format {
    UINT32 depth, colourType, flags;
    UINT32 bytesPerRow(UINT32 w) const {
        UINT32 channels = colourType == 2 ? 3 : colourType == 6 ? 4 : colourType == 4 ? 2 : 1;
        return (w * channels * depth + 7) / 8;
    }
};

// Written files read back pixel for pixel: by Pillow (8-bit and smaller
// samples, palette images expanded through PLTE), by OpenCV (16-bit, BGR), and
// by our own reader at the matching depth; every file passes pngfix.
TEST(PngWrite, RoundTripsThroughPillowOpenCVAndPngfix) {
    if (!pxtest::PythonHas({"PIL", "cv2", "numpy"})) GTEST_SKIP() << "Pillow and OpenCV are needed";
    const Format formats[] = {{8, 2, 0}, {8, 6, 0}, {8, 0, 0}, {1, 0, 0}, {4, 3, 0}, {8, 3, 0},
                              {8, 4, 0}, {16, 2, 0}, {16, 6, 0}, {16, 0, 0}, {8, 2, 1}, {2, 3, 1}};
    const UINT32 w = 19, h = 7;
    pxtest::TempDir dir;
    std::vector<std::string> args{dir.Path()};
    std::vector<std::vector<uint8_t>> images;
    std::vector<RGBQUAD> palette = Palette(256);
    for (size_t k = 0; k < std::size(formats); ++k) {
        const Format &f = formats[k];
        UINT32 rowBytes = f.bytesPerRow(w), stride = rowBytes + 5;
        std::vector<uint8_t> image = pxtest::PseudoRandomBytes(size_t(stride) * h, uint32_t(k + 1));
        int error = -1;
        UINT32 colours = f.colourType == 3 ? (1u << f.depth) : 0;
        std::vector<uint8_t> file = pxtest::WritePngBytes(image.data(), w, h, stride, f.depth, colours,
                                                          palette.data(), f.colourType, 0, nullptr, f.flags, &error);
        ASSERT_EQ(error, 0) << k;
        std::string path = dir.File("f" + std::to_string(k) + ".png");
        pxtest::WriteFileBytes(path, file);
        args.push_back(path);
        EXPECT_EQ(pxtest::RunCommand("pngfix -q " + path + " >/dev/null 2>&1"), 0) << k;
        // The rows as packed as the file holds them, caller stride removed.
        std::vector<uint8_t> packed;
        for (UINT32 y = 0; y < h; ++y) {
            packed.insert(packed.end(), image.begin() + y * stride, image.begin() + y * stride + rowBytes);
            // Bits past the last pixel of a row are padding, read back as 0.
            UINT32 usedBits = (w * f.depth) % 8;
            if (f.depth < 8 && usedBits) packed.back() &= BYTE(0xFF00 >> usedBits);
        }
        images.push_back(packed);

        UINT32 bits = f.depth == 16 ? (f.colourType == 0 ? 16 : f.colourType == 2 ? 48 : 64)
                      : f.colourType == 2 ? 24 : f.colourType == 6 ? 32 : f.colourType == 4 ? 16 : f.depth == 1 ? 1 : 8;
        if (f.colourType == 3 && f.depth < 8) continue;  // our 8-bit rows unpack them
        pxtest::PngRead back = pxtest::ReadPngBytes(file, bits, f.depth == 16 && f.colourType == 0 ? 4 : 0);
        ASSERT_EQ(back.error, 0) << k;
        back.pixels.resize(packed.size());
        EXPECT_TRUE(back.pixels == packed) << k;
    }
    const char *script = R"PY(
import sys, cv2, numpy as np
from PIL import Image
for path in sys.argv[2:]:
    im = Image.open(path)
    a = cv2.imread(path, cv2.IMREAD_UNCHANGED)
    if a.dtype == np.uint16:
        if a.ndim == 3:
            a = a[..., [2, 1, 0, 3][:a.shape[2]]]
        data = np.ascontiguousarray(a).astype('<u2').tobytes()
    elif im.mode == 'P':
        data = np.array(im.convert('RGB')).tobytes()
    elif im.mode == '1':
        data = np.packbits(np.array(im), axis=1).tobytes()
    else:
        data = np.array(im).tobytes()
    open(path + '.raw', 'wb').write(data)
)PY";
    ASSERT_EQ(pxtest::RunPython(script, args), 0);
    for (size_t k = 0; k < std::size(formats); ++k) {
        const Format &f = formats[k];
        std::vector<uint8_t> got = pxtest::ReadFileBytes(args[k + 1] + ".raw");
        std::vector<uint8_t> want = images[k];
        if (f.colourType == 3) {  // indices through PLTE
            want.clear();
            for (UINT32 y = 0; y < h; ++y)
                for (UINT32 x = 0; x < w; ++x) {
                    UINT32 bit = x * f.depth;
                    unsigned index = (images[k][y * f.bytesPerRow(w) + bit / 8] >> (8 - f.depth - bit % 8)) & ((1u << f.depth) - 1);
                    want.insert(want.end(), {palette[index].rgbRed, palette[index].rgbGreen, palette[index].rgbBlue});
                }
        }
        EXPECT_TRUE(got == want) << k;
    }
}

// A 4 x 3 palette image with everything a file can carry: the sRGB profile,
// a plain and a compressed text, a background index, gamma, density, and the
// palette's alphas.
std::vector<uint8_t> WriteEverything(int *error) {
    CPXThreadState &state = *GetThreadState();
    std::vector<uint8_t> profile = pxtest::DataFile("libcodecs/data/srgb.icc");
    EXPECT_FALSE(profile.empty());
    if (profile.empty()) return {};
    std::memcpy(state.outputIccProfile.SetSize(int(profile.size())), profile.data(), profile.size());
    EXPECT_TRUE(_PX3AddPNGOutputText("plain words", "Title", 0));
    EXPECT_TRUE(_PX3AddPNGOutputText("packed words packed words packed words", "Comment", 1));
    _PX3PNGSetDefBackground(2, 0, 0, 0, 0);
    std::vector<RGBQUAD> palette = Palette(4);
    std::vector<uint8_t> image(4 * 3, 1);
    ResolutionRecord density{2835, 1417, 1};
    std::vector<uint8_t> file =
        pxtest::WritePngBytes(image.data(), 4, 3, 4, 8, 4, palette.data(), 3, 0.45455, &density, 2, error);
    state.outputIccProfile.Release();
    _PX3ClearPNGOutputText();
    _PX3PNGSetDefBackground(0, 0, 0, 0, 0);
    return file;
}

// Everything a file can carry, in libpng's chunk order, with exact bytes
// where they are fixed.
TEST(PngWrite, ChunksInOrderWithTheirBytes) {
    std::time_t before = std::time(nullptr);
    int error = -1;
    std::vector<uint8_t> file = WriteEverything(&error);
    std::time_t after = std::time(nullptr);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(ChunkTypes(file), (std::vector<std::string>{"IHDR", "gAMA", "iCCP", "PLTE", "tRNS", "bKGD", "pHYs",
                                                          "tIME", "tEXt", "zTXt", "IDAT", "IEND"}));
    auto chunks = pxtest::ListPngChunks(file);
    EXPECT_EQ(Find(chunks, "gAMA")->data, (std::vector<uint8_t>{0, 0, 0xB1, 0x8F}));  // 45455
    EXPECT_EQ(Find(chunks, "tRNS")->data, (std::vector<uint8_t>{255, 0, 255, 0}));
    EXPECT_EQ(Find(chunks, "bKGD")->data, (std::vector<uint8_t>{2}));
    EXPECT_EQ(Find(chunks, "pHYs")->data, (std::vector<uint8_t>{0, 0, 0x0B, 0x13, 0, 0, 0x05, 0x89, 1}));
    EXPECT_EQ(Find(chunks, "PLTE")->data.size(), 12u);
    const auto &iccp = Find(chunks, "iCCP")->data;
    EXPECT_EQ(std::string(iccp.begin(), iccp.begin() + 4), std::string("icm\0", 4));
    // tIME: the UTC time of the write.
    const auto &t = Find(chunks, "tIME")->data;
    std::tm tm{};
    tm.tm_year = ReadBE16(t.data()) - 1900;
    tm.tm_mon = t[2] - 1;
    tm.tm_mday = t[3];
    tm.tm_hour = t[4];
    tm.tm_min = t[5];
    tm.tm_sec = t[6];
#ifdef _WIN32
    std::time_t stamped = _mkgmtime(&tm);
#else
    std::time_t stamped = timegm(&tm);
#endif
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, after);
    // The keywords and their texts, the second compressed (method 0).
    const std::string text(Find(chunks, "tEXt")->data.begin(), Find(chunks, "tEXt")->data.end());
    EXPECT_EQ(text, std::string("Title\0plain words", 17));
    const std::string packed(Find(chunks, "zTXt")->data.begin(), Find(chunks, "zTXt")->data.end());
    EXPECT_EQ(packed.substr(0, 9), std::string("Comment\0\0", 9));
}

// exiftool lists the two text chunks and the profile.
TEST(PngWrite, TextAndProfileListedByExiftool) {
    int error = -1;
    std::vector<uint8_t> file = WriteEverything(&error);
    ASSERT_EQ(error, 0);
    pxtest::TempDir dir;
    pxtest::WriteFileBytes(dir.File("t.png"), file);
    std::string out;
    pxtest::RunCommand("exiftool -s -Title -Comment -ProfileDescription " + dir.File("t.png"), &out);
    EXPECT_NE(out.find("plain words"), std::string::npos) << out;
    EXPECT_NE(out.find("packed words packed"), std::string::npos) << out;
    EXPECT_NE(out.find("ProfileDescription"), std::string::npos) << out;
}

// The defaults: pHYs 1:1 without unit, no gAMA for gamma 0, no tRNS unless a
// palette with flag 2 or the thread's transparent colour asks for one.
TEST(PngWrite, DefaultChunksAndTransparency) {
    std::vector<uint8_t> image(2 * 2 * 3, 9);
    std::vector<RGBQUAD> palette = Palette(2);
    int error = -1;
    auto file = pxtest::WritePngBytes(image.data(), 2, 2, 6, 8, 0, nullptr, 2, 0, nullptr, 0, &error);
    ASSERT_EQ(error, 0);
    auto chunks = pxtest::ListPngChunks(file);
    EXPECT_EQ(Find(chunks, "pHYs")->data, (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(Find(chunks, "gAMA"), nullptr);
    EXPECT_EQ(Find(chunks, "tRNS"), nullptr);
    EXPECT_NE(Find(chunks, "tIME"), nullptr);

    ASSERT_TRUE(_PX3PNGSetTransparencyIndex(TRUE, 0, 0x102, 0x304, 0x506, 0));
    std::vector<uint8_t> wide(2 * 2 * 6, 9);
    chunks = pxtest::ListPngChunks(pxtest::WritePngBytes(wide.data(), 2, 2, 12, 16, 0, nullptr, 2, 0, nullptr, 0, &error));
    ASSERT_NE(Find(chunks, "tRNS"), nullptr);
    EXPECT_EQ(Find(chunks, "tRNS")->data, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    _PX3PNGSetTransparencyIndex(FALSE, 0, 0, 0, 0, 0);
    chunks = pxtest::ListPngChunks(pxtest::WritePngBytes(image.data(), 2, 2, 6, 8, 0, nullptr, 2, 0, nullptr, 0, &error));
    EXPECT_EQ(Find(chunks, "tRNS"), nullptr);
    // A palette image without flag 2 has no tRNS either.
    chunks = pxtest::ListPngChunks(pxtest::WritePngBytes(image.data(), 2, 2, 2, 8, 2, palette.data(), 3, 0, nullptr, 0, &error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(Find(chunks, "tRNS"), nullptr);
}

// Palette alphas have no place in an RGB image: a suggested palette with flag
// 2 leaves tRNS to the thread's transparent colour, so black does not turn
// transparent when none is set.
TEST(PngWrite, RgbImageWithPaletteAndFlag2) {
    const RGBQUAD palette[2] = {{1, 2, 3, 0}, {4, 5, 6, 255}};
    const std::vector<uint8_t> rgb = {0, 0, 0, 1, 2, 3};
    const struct {
        BOOL transparent;
        std::vector<uint8_t> trns;  // empty: no chunk
        BYTE alpha0, alpha1;
    } cases[] = {{FALSE, {}, 255, 255}, {TRUE, {0, 1, 0, 2, 0, 3}, 255, 0}};
    for (const auto &c : cases) {
        _PX3PNGSetTransparencyIndex(c.transparent, 0, 1, 2, 3, 0);
        int error = -1;
        auto file = pxtest::WritePngBytes(rgb.data(), 2, 1, 6, 8, 2, palette, 2, 0, nullptr, 2, &error);
        ASSERT_EQ(error, 0);
        const std::vector<PngChunk> chunks = pxtest::ListPngChunks(file);
        const PngChunk *trns = Find(chunks, "tRNS");
        EXPECT_EQ(trns ? trns->data : std::vector<uint8_t>{}, c.trns) << c.transparent;
        pxtest::PngRead back = pxtest::ReadPngBytes(file, 32, 0);
        ASSERT_EQ(back.error, 0);
        EXPECT_EQ(back.pixels[3], c.alpha0) << c.transparent;
        EXPECT_EQ(back.pixels[7], c.alpha1) << c.transparent;
    }
    _PX3PNGSetTransparencyIndex(FALSE, 0, 0, 0, 0, 0);
}

// What libpng 1.6 refuses is mended before it sees it: a palette longer than
// the depth allows is cut, indices past the palette are written as given, and
// a profile that is not ICC is left out while the image is still written.
TEST(PngWrite, PaletteCapIndicesAndInvalidProfile) {
    std::vector<RGBQUAD> palette = Palette(256);
    std::vector<uint8_t> image = {0x12, 0x9F};  // 4-bit indices 1, 2, 9, 15
    int error = -1;
    auto file = pxtest::WritePngBytes(image.data(), 4, 1, 2, 4, 256, palette.data(), 3, 0, nullptr, 0, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(Find(pxtest::ListPngChunks(file), "PLTE")->data.size(), 16u * 3);
    file = pxtest::WritePngBytes(image.data(), 4, 1, 2, 4, 3, palette.data(), 3, 0, nullptr, 0, &error);
    ASSERT_EQ(error, 0);
    pxtest::PngRead back = pxtest::ReadPngBytes(file, 8, 0);
    EXPECT_EQ(back.error, 0);
    EXPECT_EQ(back.pixels[2], 9);

    CPXThreadState &state = *GetThreadState();
    std::vector<uint8_t> junk = pxtest::PseudoRandomBytes(300, 3);
    std::memcpy(state.outputIccProfile.SetSize(300), junk.data(), 300);
    std::vector<uint8_t> rgb(3, 7);
    file = pxtest::WritePngBytes(rgb.data(), 1, 1, 3, 8, 0, nullptr, 2, 0, nullptr, 0, &error);
    state.outputIccProfile.Release();
    EXPECT_EQ(error, 0);
    EXPECT_EQ(Find(pxtest::ListPngChunks(file), "iCCP"), nullptr);
    EXPECT_NE(Find(pxtest::ListPngChunks(file), "IDAT"), nullptr);
}

PX_STDCALL BOOL CancelAtThree(INT32 row, INT32, UINT_PTR calls) {
    ++*reinterpret_cast<int *>(calls);
    return row < 3;
}

TEST(PngWrite, Errors) {
    std::vector<uint8_t> image(64 * 64 * 3, 5);
    std::vector<uint8_t> buffer(64);
    HPX3IO small = _PX3OpenMemoryDest(buffer.data(), UINT32(buffer.size()), FALSE);
    EXPECT_EQ(_PX3WritePNG(small, image.data(), 64, 64, 192, 8, 0, nullptr, 2, 0, nullptr, 0), 0u);
    EXPECT_EQ(_PX3GetLastError(), 4);
    _PX3CloseDest(small);
    int error = -1;
    pxtest::WritePngBytes(nullptr, 4, 4, 12, 8, 0, nullptr, 2, 0, nullptr, 0, &error);
    EXPECT_EQ(error, 5);
    pxtest::WritePngBytes(image.data(), 4, 4, 12, 8, 4, nullptr, 3, 0, nullptr, 0, &error);
    EXPECT_EQ(error, 5);
    pxtest::WritePngBytes(image.data(), 0, 4, 12, 8, 0, nullptr, 2, 0, nullptr, 0, &error);
    EXPECT_EQ(error, 4);  // libpng refuses a zero width
    pxtest::WritePngBytes(image.data(), 4, 4, 12, 8, 0, nullptr, 3, 0, nullptr, 0, &error);
    EXPECT_EQ(error, 4);  // a palette image needs a palette
    EXPECT_EQ(_PX3WritePNG(nullptr, image.data(), 4, 4, 12, 8, 0, nullptr, 2, 0, nullptr, 0), 0u);
    EXPECT_EQ(_PX3GetLastError(), 5);
    int notAHandle = 0;
    EXPECT_EQ(_PX3WritePNG(&notAHandle, image.data(), 4, 4, 12, 8, 0, nullptr, 2, 0, nullptr, 0), 0u);
    EXPECT_EQ(_PX3GetLastError(), 38);

    // Progress over all passes; a callback answering 0 cancels.
    int calls = 0;
    _PX3SetCallback(CancelAtThree, reinterpret_cast<UINT_PTR>(&calls));
    pxtest::WritePngBytes(image.data(), 64, 64, 192, 8, 0, nullptr, 2, 0, nullptr, 1, &error);
    _PX3SetCallback(nullptr, 0);
    EXPECT_EQ(error, 14);
    EXPECT_EQ(calls, 4);
}

// The line writer: the same pixels as the whole-image writer, never
// interlaced, error 24 past the last row, error 4 when rows are missing.
TEST(PngWrite, LineWriter) {
    const UINT32 w = 33, h = 9;
    std::vector<uint8_t> image = pxtest::PseudoRandomBytes(w * h * 4, 11);
    std::vector<uint8_t> buffer(1 << 16);
    HPX3IO dest = _PX3OpenMemoryDest(buffer.data(), UINT32(buffer.size()), FALSE);
    void *lines = _PX3InitWritePNGLines(dest, w, h, 0, 8, 0, nullptr, 6, 0, nullptr, 1);
    ASSERT_NE(lines, nullptr);
    for (UINT32 y = 0; y < h; ++y) ASSERT_TRUE(_PX3WriteNextPNGLine(lines, image.data() + y * w * 4));
    EXPECT_FALSE(_PX3WriteNextPNGLine(lines, image.data()));
    EXPECT_EQ(_PX3GetLastError(), 24);
    EXPECT_TRUE(_PX3DestroyWritePNGLines(lines));
    UINT32 size = _PX3CloseDest(dest);
    buffer.resize(size);
    EXPECT_EQ(pxtest::ListPngChunks(buffer)[0].data[12], 0);  // not interlaced
    pxtest::PngRead back = pxtest::ReadPngBytes(buffer, 32, 0);
    ASSERT_EQ(back.error, 0);
    back.pixels.resize(image.size());
    EXPECT_TRUE(back.pixels == image);

    std::vector<uint8_t> other(1 << 16);
    dest = _PX3OpenMemoryDest(other.data(), UINT32(other.size()), FALSE);
    lines = _PX3InitWritePNGLines(dest, w, h, 0, 8, 0, nullptr, 6, 0, nullptr, 0);
    ASSERT_TRUE(_PX3WriteNextPNGLine(lines, image.data()));
    EXPECT_FALSE(_PX3DestroyWritePNGLines(lines));
    EXPECT_EQ(_PX3GetLastError(), 4);
    _PX3CloseDest(dest);
    EXPECT_FALSE(_PX3WriteNextPNGLine(nullptr, image.data()));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3DestroyWritePNGLines(nullptr));
    EXPECT_EQ(_PX3GetLastError(), 5);
}

}  // namespace
