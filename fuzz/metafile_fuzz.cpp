// The metafile reader over arbitrary bytes (EMF, WMF and placeable WMF
// files), by file name and from a memory source, and the layer's metafile
// calls on what it accepted.
#include "capped_alloc.h"
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace {

void Read(const std::string &path, UINT32 wanted, UINT32 flags) {
    UINT32 w = 0, h = 0;
    if (void *image = _PX3ReadMetafile(path.c_str(), &w, &h, wanted, wanted, 0x123456, flags))
        FreeReaderOutput(image);
}

int64_t Le(const uint8_t *p, int bytes) {
    int64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Whether the bytes are a metafile whose own size is at most a few hundred
// pixels a side: an EMF frame, a placeable box, or a bare WMF.
bool SmallPicture(const uint8_t *data, size_t size) {
    if (size >= 88 && Le(data, 4) >= 88 && data[40] == ' ' && data[41] == 'E') {
        const auto side = [&](size_t at) { return static_cast<int32_t>(Le(data + at, 4)); };
        const int64_t w = int64_t{side(32)} - side(24), h = int64_t{side(36)} - side(28);
        return w >= 0 && h >= 0 && w < 5000 && h < 5000;
    }
    if (size >= 22 && Le(data, 4) == 0x9AC6CDD7) {
        const int64_t inch = Le(data + 14, 2);
        const int64_t w = static_cast<int16_t>(Le(data + 10, 2)) - static_cast<int16_t>(Le(data + 6, 2));
        const int64_t h = static_cast<int16_t>(Le(data + 12, 2)) - static_cast<int16_t>(Le(data + 8, 2));
        return inch > 0 && w * 96 / inch < 500 && h * 96 / inch < 500;
    }
    // A bare Windows metafile (always 37 x 37); anything else would take the
    // generic read to other formats' readers.
    return size >= 18 && (data[0] == 1 || data[0] == 2) && data[1] == 0 && data[2] == 9 && data[3] == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("px3_metafile_fuzz_" + std::to_string(getpid()) + ".wmf")).string();
    static const bool capped = (UseCappedReaderOutput(), true);
    (void)capped;
    if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    // The picture's own size is computed and refused (percentages of 0), so
    // a hostile frame or box never makes a huge bitmap; drawing happens at
    // a small wanted size, as RGB and as a DIB.
    Read(path, 0, 4);
    Read(path, 48, 1);
    Read(path, 40, 3);
    if (size > 0) {
        HENHMETAFILE m = SetEnhMetaFileBits(static_cast<UINT>(size), data);
        if (m) {
            // Against the screen, as the library converts.
            HDC screen = GetDC(nullptr);
            UINT n = GetWinMetaFileBits(m, 0, nullptr, MM_ANISOTROPIC, screen);
            (void)n;
            ReleaseDC(nullptr, screen);
            DeleteEnhMetaFile(m);
        }
        // The generic read draws at the picture's own size: only small ones.
        if (SmallPicture(data, size)) {
            HPX3IO src = _PX3OpenMemorySource(data, static_cast<UINT32>(size));
            int w = 0, h = 0;
            if (void *image = _PX3ReadImageToRGB(src, &w, &h)) GlobalFree(image);
            _PX3CloseSource(src);
        }
    }
    return 0;
}
