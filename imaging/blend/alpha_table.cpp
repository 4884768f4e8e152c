#include "imaging/blend/alpha_table.h"

#include "core/checked_convert.h"

alignas(64) BYTE AlphaTable[256][256];

namespace {

// The double nearest to 1/255: the row factor is a * kOneOver255, rounded,
// and then v times that factor, rounded again, before truncation.
constexpr double kOneOver255 = 1.0 / 255;

int64_t Clamp64(int64_t v, int64_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

}  // namespace

void FillAlphaTable() {
    for (int a = 0; a < 256; ++a) {
        const double factor = a * kOneOver255;
        for (int v = 0; v < 256; ++v) AlphaTable[a][v] = static_cast<BYTE>(static_cast<int>(v * factor));
    }
}

void BuildOpacityTables(double opacity, double *take, double *keep, BYTE *takeByte, BYTE *keepByte, UINT32 n) {
    if (n > 256) n = 256;
    const double rest = 1 - opacity;
    for (UINT32 i = 0; i < n; ++i) {
        keep[i] = rest * i;
        take[i] = opacity * i;
        keepByte[i] = TruncateToByte(keep[i]);
        takeByte[i] = TruncateToByte(take[i]);
    }
}

void BuildFractionTables(double *values, double *reversed) {
    for (int i = 0; i < 256; ++i) {
        values[i] = i * kOneOver255;
        reversed[i] = (255 - i) * kOneOver255;
    }
}

bool ClipOverlayRect(int *x0, int *y0, int *x1, int *y1, INT32 width, INT32 height, INT32 topWidth,
                     INT32 topHeight, INT32 x, INT32 y) {
    *x0 = *y0 = *x1 = *y1 = 0;
    // A size above 2^31 - 1 arrives here negative; it covers nothing rather
    // than rows and columns outside the buffers.
    if (width <= 0 || height <= 0 || topWidth <= 0 || topHeight <= 0) return false;
    *x0 = static_cast<int>(Clamp64(x, width));
    *x1 = static_cast<int>(Clamp64(static_cast<int64_t>(x) + topWidth, width));
    *y0 = static_cast<int>(Clamp64(y, height));
    *y1 = static_cast<int>(Clamp64(static_cast<int64_t>(y) + topHeight, height));
    return *x0 < *x1 && *y0 < *y1;
}
