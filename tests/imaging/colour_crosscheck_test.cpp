// The conversions against Pillow and numpy where they compute the same thing.
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Reads idx.raw and pal.raw from the directory in argv[1], with width and height in argv[2] and
// argv[3], and leaves one reference file there per conversion. The low bit is scaled to 0 or 255
// so that, with dithering off, it passes the threshold of convert('1') unchanged.
const char kScript[] = R"(
import sys, numpy as np
from PIL import Image
d = sys.argv[1]
w, h = int(sys.argv[2]), int(sys.argv[3])
idx = open(d + '/idx.raw', 'rb').read()
pal = open(d + '/pal.raw', 'rb').read()
p = Image.frombytes('P', (w, h), idx)
p.putpalette(pal)
open(d + '/rgb.raw', 'wb').write(p.convert('RGB').tobytes())
open(d + '/rgba.raw', 'wb').write(p.convert('RGB').convert('RGBA').tobytes())
# Mode "1" rows: the low bit of each index, most significant bit first,
# each row padded to a byte.
bits = Image.frombytes('L', (w, h), bytes((v & 1) * 255 for v in idx))
open(d + '/one.raw', 'wb').write(bits.convert('1', dither=Image.Dither.NONE).tobytes())
# The same low bits as one continuous stream, and unpacked again.
stream = np.packbits(np.frombuffer(idx, np.uint8) & 1)
open(d + '/stream.raw', 'wb').write(stream.tobytes())
open(d + '/unpacked.raw', 'wb').write(np.unpackbits(stream)[: w * h].tobytes())
)";

}  // namespace

TEST(ColourCrossCheck, PaletteAndBitsAgainstPillowAndNumpy) {
    if (!pxtest::PythonHas({"PIL", "numpy"})) GTEST_SKIP() << "Pillow or numpy missing";
    const UINT w = 21, h = 5;
    pxtest::TempDir dir;
    auto idx = pxtest::PseudoRandomBytes(w * h, 61);
    auto palRGB = pxtest::PseudoRandomBytes(768, 62);
    pxtest::WriteFileBytes(dir.File("idx.raw"), idx);
    pxtest::WriteFileBytes(dir.File("pal.raw"), palRGB);
    // The inputs have to be on disk before this runs, and a nonzero exit stops the test because
    // the reference files read below may then not exist.
    ASSERT_EQ(pxtest::RunPython(kScript, {dir.Path(), std::to_string(w), std::to_string(h)}), 0);

    std::vector<RGBQUAD> pal(256);
    // The file holds R, G, B triples while RGBQUAD stores blue first, so entry 1 takes bytes 5, 4,
    // 3.
    for (int i = 0; i < 256; ++i)
        pal[i] = RGBQUAD{palRGB[3 * i + 2], palRGB[3 * i + 1], palRGB[3 * i], 0};
    std::vector<BYTE> rgb(w * h * 3);
    ASSERT_TRUE(_PX38BitToRGB(idx.data(), w, h, w, rgb.data(), w * 3, 0, pal.data(), 0));
    EXPECT_EQ(rgb, pxtest::ReadFileBytes(dir.File("rgb.raw")));

    std::vector<BYTE> rgba(w * h * 4);
    ASSERT_TRUE(_PX3RGBToRGBA(rgb.data(), w, h, w * 3, rgba.data(), w * 4, 255));
    EXPECT_EQ(rgba, pxtest::ReadFileBytes(dir.File("rgba.raw")));

    // 21 pixels need 3 bytes with 3 spare bits, so the five padded rows take 15 bytes.
    const UINT rowBytes = (w + 7) / 8;
    std::vector<BYTE> one(rowBytes * h);
    ASSERT_TRUE(_PX3Pack8BitBuffer(idx.data(), w, h, w, one.data(), 1, TRUE, rowBytes));
    EXPECT_EQ(one, pxtest::ReadFileBytes(dir.File("one.raw")));

    // Without row padding the 105 bits run on across rows and fit in 14 bytes, with 7 spare bits
    // at the end.
    std::vector<BYTE> stream((w * h + 7) / 8);
    ASSERT_TRUE(_PX3Pack8BitBuffer(idx.data(), w, h, w, stream.data(), 1, FALSE, 0));
    auto npStream = pxtest::ReadFileBytes(dir.File("stream.raw"));
    EXPECT_EQ(stream, npStream);
    std::vector<BYTE> unpacked(w * h);
    // Unpacking starts from numpy's stream rather than ours, so a packing error cannot cancel out
    // an unpacking one.
    ASSERT_TRUE(_PX3UnpackBufferTo8Bit(npStream.data(), w, h, 1, unpacked.data()));
    EXPECT_EQ(unpacked, pxtest::ReadFileBytes(dir.File("unpacked.raw")));
}
