// The small DIB section the record player's fuzz targets draw on, of a
// depth chosen by the input (1 to 32 bits, with a colour table of 256
// distinct entries for the indexed depths).
#ifndef PX_FUZZ_PLAY_TARGET_H
#define PX_FUZZ_PLAY_TARGET_H

#include "pexilar_win.h"

#include <cstdint>

struct PlayTarget {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    explicit PlayTarget(uint8_t selector) {
        static const int kBits[6] = {1, 4, 8, 16, 24, 32};
        struct {
            BITMAPINFOHEADER h;
            RGBQUAD table[256];
        } info{};
        info.h.biSize = sizeof(BITMAPINFOHEADER);
        info.h.biWidth = 37;
        info.h.biHeight = 29;
        info.h.biPlanes = 1;
        info.h.biBitCount = static_cast<WORD>(kBits[selector % 6]);
        for (int i = 0; i < 256; ++i)
            info.table[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 7), 0};
        dc = CreateCompatibleDC(nullptr);
        void *pixels = nullptr;
        bitmap = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
        old = SelectObject(dc, bitmap);
    }
    ~PlayTarget() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    PlayTarget(const PlayTarget &) = delete;
    PlayTarget &operator=(const PlayTarget &) = delete;
    // A destination a little off the surface on the left and of a width the
    // selector varies.
    RECT Dest(uint8_t selector) const { return RECT{-3, 2, 40 + (selector >> 4), 27}; }
};

#endif
