// What we write, read by independent metafile readers: libwmf's wmf2svg
// (the DIB record comes out as a PNG file), ImageMagick (which draws WMF
// through libwmf) and emf2svg-conv (the bitmap is a base64 PNG in the SVG).
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

bool Have(const char *tool) { return pxtest::RunCommand(std::string("command -v ") + tool + " >/dev/null") == 0; }

void WriteFile(const std::string &path, bool wmf, const Bytes &rgb, UINT32 w, UINT32 h, UINT32 flags) {
    HPX3IO dest = _PX3OpenFileDest(path.c_str(), FALSE);
    ASSERT_NE(dest, nullptr);
    const UINT32 size = wmf ? _PX3WriteRGBToWMF(dest, rgb.data(), w, h, flags)
                            : _PX3WriteRGBToEMF(dest, rgb.data(), w, h, flags);
    EXPECT_GT(size, 0u) << _PX3GetLastError();
    _PX3CloseDest(dest);
}

// The RGB bytes of every PNG a script finds (argv[1]: a file or a directory
// of PNGs, argv[2]: an SVG whose data: URLs hold them), concatenated.
const char *kPngPixels = R"(
import base64, glob, io, re, sys
from PIL import Image
images = []
if sys.argv[1] == 'svg':
    text = open(sys.argv[2]).read()
    images = [Image.open(io.BytesIO(base64.b64decode(m))) for m in re.findall(r'base64,([A-Za-z0-9+/=]+)', text)]
else:
    images = [Image.open(p) for p in sorted(glob.glob(sys.argv[2] + '/*.png'))]
for im in images:
    sys.stdout.write('%d %d %s\n' % (im.size[0], im.size[1], im.convert('RGB').tobytes().hex()))
)";

std::string Expected(UINT32 w, UINT32 h, const Bytes &rgb) {
    static const char *hex = "0123456789abcdef";
    std::string s = std::to_string(w) + " " + std::to_string(h) + " ";
    for (uint8_t b : rgb) {
        s += hex[b >> 4];
        s += hex[b & 15];
    }
    return s + "\n";
}

struct Size {
    UINT32 w, h;
};
const Size kSizes[] = {{13, 7}, {33, 17}, {64, 48}};

TEST(MetafileOracle, Wmf2svgFindsOurDibExactly) {
    if (!Have("wmf2svg") || !pxtest::PythonHas({"PIL"})) GTEST_SKIP() << "wmf2svg (libwmf-bin) or Pillow missing";
    for (const Size &s : kSizes) {
        for (UINT32 flags : {0u, 1u}) {
            SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " flags " + std::to_string(flags));
            pxtest::TempDir dir;
            const Bytes rgb = pxtest::PseudoRandomBytes(size_t{s.w} * s.h * 3, s.w + flags);
            WriteFile(dir.File("a.wmf"), true, rgb, s.w, s.h, flags);
            ASSERT_EQ(pxtest::RunCommand("cd " + dir.Path() + " && wmf2svg -o a.svg a.wmf >/dev/null 2>&1"), 0);
            std::string out;
            ASSERT_EQ(pxtest::RunPython(kPngPixels, {"dir", dir.Path()}, &out), 0);
            EXPECT_EQ(out, Expected(s.w, s.h, rgb));
        }
    }
}

TEST(MetafileOracle, ImageMagickDrawsOurPlaceableWmfAtItsSize) {
    if (!Have("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick missing";
    for (const Size &s : kSizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        pxtest::TempDir dir;
        const Bytes rgb = pxtest::PseudoRandomBytes(size_t{s.w} * s.h * 3, s.h);
        WriteFile(dir.File("a.wmf"), true, rgb, s.w, s.h, 1);
        // The box at 96 dots per inch is the image's own size, and every
        // pixel comes back.
        ASSERT_EQ(pxtest::RunCommand("/usr/bin/convert -density 96 " + dir.File("a.wmf") + " -depth 8 rgb:" +
                                     dir.File("a.rgb") + " 2>/dev/null"),
                  0)
            << "needs libmagickcore-6.q16-6-extra for WMF";
        EXPECT_EQ(pxtest::ReadFileBytes(dir.File("a.rgb")), rgb);
    }
}

TEST(MetafileOracle, Emf2svgFindsOurDibExactly) {
    if (!Have("emf2svg-conv") || !pxtest::PythonHas({"PIL"})) GTEST_SKIP() << "emf2svg-conv or Pillow missing";
    for (const Size &s : kSizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        pxtest::TempDir dir;
        const Bytes rgb = pxtest::PseudoRandomBytes(size_t{s.w} * s.h * 3, 3 * s.w);
        WriteFile(dir.File("a.emf"), false, rgb, s.w, s.h, 0);
        ASSERT_EQ(pxtest::RunCommand("emf2svg-conv -i " + dir.File("a.emf") + " -o " + dir.File("a.svg") +
                                     " >/dev/null 2>&1"),
                  0);
        std::string out;
        ASSERT_EQ(pxtest::RunPython(kPngPixels, {"svg", dir.File("a.svg")}, &out), 0);
        EXPECT_EQ(out, Expected(s.w, s.h, rgb));
    }
}

}  // namespace
