// Independent decoders for the PCX and TGA tests: Pillow over whole folders,
// packed DIBs wrapped as BMP files, netpbm's PPM output.
#ifndef PX_TESTS_CODECS_TGA_PCX_ORACLE_H
#define PX_TESTS_CODECS_TGA_PCX_ORACLE_H

#include "support/oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace pxtest {

// Pillow decodes every NAME.tga, NAME.pcx and NAME.bmp in `dir` to NAME.rgb
// and NAME.rgba, in one run (one interpreter start per folder, not per file).
inline void PillowDecodeAll(const std::string &dir) {
    ASSERT_EQ(RunPython("import sys, glob\nfrom PIL import Image\n"
                        "for ext in ('tga', 'pcx', 'bmp'):\n"
                        "    for f in glob.glob(sys.argv[1] + '/*.' + ext):\n"
                        "        im = Image.open(f)\n"
                        "        for m in ('RGB', 'RGBA'):\n"
                        "            open(f[:-4] + '.' + m.lower(), 'wb').write(im.convert(m).tobytes())\n",
                        {dir}),
              0);
}

// A packed DIB behind a 14-byte BITMAPFILEHEADER.
inline std::vector<uint8_t> AsBmp(const uint8_t *dib, size_t headerBytes, size_t imageBytes) {
    const uint32_t size = uint32_t(14 + headerBytes + imageBytes), offset = uint32_t(14 + headerBytes);
    std::vector<uint8_t> f{'B', 'M', uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24),
                           0, 0, 0, 0, uint8_t(offset), uint8_t(offset >> 8), 0, 0};
    f.insert(f.end(), dib, dib + headerBytes + imageBytes);
    return f;
}

// The pixels of a binary PPM (P6, maxval below 256).
inline std::vector<uint8_t> PpmPixels(const std::vector<uint8_t> &ppm) {
    size_t at = 0;
    for (int fields = 0; fields < 4; ++fields) {
        while (at < ppm.size() && isspace(ppm[at])) ++at;
        while (at < ppm.size() && !isspace(ppm[at])) ++at;
    }
    return std::vector<uint8_t>(ppm.begin() + std::min(at + 1, ppm.size()), ppm.end());
}

}  // namespace pxtest

#endif
