// The font the text tests draw with: DejaVu Sans (fonts-dejavu-core), pinned
// by its file so that no fontconfig setting changes what a test sees.
#ifndef PX_TESTS_SUPPORT_FONTS_H
#define PX_TESTS_SUPPORT_FONTS_H

#include "pexilar_win.h"

#include <cstring>
#include <string>

namespace pxtest {

#ifdef _WIN32
// Wine's drive Z: is the host's root; the same file, added for this process
// only.
inline constexpr const char *kDejaVuSansFile = "Z:/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline bool PinDejaVuSans() {
    static const bool pinned = AddFontResourceExA(kDejaVuSansFile, FR_PRIVATE, nullptr) > 0;
    return pinned;
}
#else
inline constexpr const char *kDejaVuSansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Pins DejaVu Sans (once per process); false when the file is missing.
inline bool PinDejaVuSans() {
    static const bool pinned = PxwAddFontFile(kDejaVuSansFile) > 0;
    return pinned;
}
#endif

// A LOGFONTA of DejaVu Sans: `height` as lfHeight (negative: em pixels).
inline LOGFONTA DejaVu(int height, int weight = FW_NORMAL) {
    LOGFONTA f{};
    f.lfHeight = height;
    f.lfWeight = weight;
    f.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    std::strcpy(f.lfFaceName, "DejaVu Sans");
    return f;
}

}  // namespace pxtest

#endif
