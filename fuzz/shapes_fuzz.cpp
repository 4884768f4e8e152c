// The warp, convexity tests, hull, shears and ellipses over fuzzed points, shifts and
// flags, on small fixed images. Input: a selector byte, then little-endian
// 32-bit values taken as they come (missing ones are 0).
#include "fuzz_input.h"
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

POINT Point(FuzzInput &r, int32_t range) {
    const int32_t x = static_cast<int32_t>(r.U32()), y = static_cast<int32_t>(r.U32());
    // Small values most of the time, the whole range otherwise.
    if (range) return {x % range, y % range};
    return {x, y};
}

constexpr UINT32 kW = 16, kH = 12;
const RGBQUAD kPalette[4] = {{0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}};

void Warp(FuzzInput &r) {
    const UINT32 bits[3] = {8, 24, 32};
    const UINT32 bpp = bits[r.U32() % 3], flags = r.U32();
    const int32_t range = (flags & 4) ? 0 : 40;
    POINT s[4], d[4];
    for (POINT &p : s) p = Point(r, range);
    for (POINT &p : d) p = Point(r, range);
    std::vector<BYTE> src(kW * kH * 4, 0x5A), dst(20 * 15 * 4, 0);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<BYTE>(i * 13);
    _PX3PolygonWarpImage(src.data(), kW, kH, kW * bpp / 8, dst.data(), 20, 15, 20 * bpp / 8, &s[0], &s[1], &s[2],
                         &s[3], &d[0], &d[1], &d[2], &d[3], bpp, kPalette, 4, flags);
}

void Hull(FuzzInput &r) {
    const UINT32 count = r.U32() % 64;
    const int32_t range = (count & 1) ? 0 : 20;
    std::vector<POINT> pts(count);
    for (POINT &p : pts) p = Point(r, range);
    POINT *hull = nullptr;
    UINT32 n = 0;
    if (_PX3GetConvexHull(pts.data(), count, &hull, &n)) {
        _PX3PolygonIsConvex(hull, n);
        GlobalFree(hull);
    }
    _PX3PolygonIsConvex(pts.data(), count);
    if (count >= 4) _PX3QuadrilateralIsConvex(&pts[0], &pts[1], &pts[2], &pts[3]);
}

void Shears(FuzzInput &r) {
    const UINT32 bytes[3] = {1, 3, 4};
    const UINT32 bpp = bytes[r.U32() % 3], flags = r.U32() & 1, fill = r.U32();
    const INT32 raw = static_cast<INT32>(r.U32());
    // Shifts beyond the buffer are refused by the stride test; keep most
    // inside it, and let the rest try the extremes.
    const INT32 shift = (flags & 1) || (fill & 1) ? raw % 64 : raw;
    const uint64_t magnitude = static_cast<uint64_t>(std::llabs(static_cast<long long>(shift)));
    const UINT32 w = 1 + r.U32() % kW, h = 1 + r.U32() % kH;
    std::vector<BYTE> src(kW * kH * 4);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<BYTE>(i * 7);
    for (const bool x : {true, false}) {
        const uint64_t dw = x ? w + magnitude : w, dh = x ? h : h + magnitude;
        if (dw * dh > (1u << 16)) continue;
        std::vector<BYTE> dst(dw * dh * bpp);
        const UINT32 stride = static_cast<UINT32>(dw * bpp);
        if (x)
            _PX3ShearImageX(src.data(), w, h, bpp, w * bpp, dst.data(), shift, stride, fill, flags, kPalette, 4);
        else
            _PX3ShearImageY(src.data(), w, h, bpp, w * bpp, dst.data(), shift, stride, fill, flags, kPalette, 4);
    }
}

void Ellipses(FuzzInput &r) {
    const int bpp = static_cast<int>(1 + r.U32() % 4);
    const UINT32 flags = r.U32(), colour = r.U32();
    const POINT centre = Point(r, (flags & 8) ? 0 : 64);
    // Radii mostly near the image, sometimes anything (negative or beyond the
    // bound: refused).
    const int rx = static_cast<int>(r.U32()), ry = static_cast<int>(r.U32());
    const int srx = (flags & 16) ? rx : rx % 100, sry = (flags & 16) ? ry : ry % 100;
    if ((flags & 16) && (std::abs(static_cast<long long>(srx)) > 5000 || std::abs(static_cast<long long>(sry)) > 5000))
        if (srx >= 0 && sry >= 0 && srx <= (1 << 19) && sry <= (1 << 19)) return;  // long traces: not per input
    std::vector<BYTE> img(40 * 30 * 4, 0x33), bits(5 * 30, 0);
    _PX3DrawEllipseOnImage(img.data(), 40, 30, bpp, 40 * bpp, colour, &centre, srx, sry, (flags & 1) != 0,
                           static_cast<double>(flags >> 8 & 0xFF) / 128.0, (flags & 2) ? kPalette : nullptr, 4,
                           flags >> 2 & 3);
    _PX3DrawEllipseOn1Bit(bits.data(), 40, 30, 5, (flags >> 5) & 1, &centre, srx, sry, (flags & 1) != 0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    FuzzInput r(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0: Warp(r); break;
    case 1: Hull(r); break;
    case 2: Shears(r); break;
    default: Ellipses(r); break;
    }
    return 0;
}
