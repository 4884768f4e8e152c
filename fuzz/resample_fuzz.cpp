// The resizers over fuzzed sizes, filters, flags and pixels. Every buffer is
// exactly as large as the arguments say, so a read or write outside it is a
// sanitizer report.
#include "fuzz_input.h"
#include "pexilar30.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Work per input stays small: sides up to 64, and pixels up to 4096 a side.
constexpr uint32_t kMaxSide = 64;

// Uses up to n bytes of the input, then fills the rest with a fixed pattern, so short inputs still
// give varied, repeatable pixels. Options have to be taken before this call, or the pixels may use
// up their bytes.
std::vector<uint8_t> Pixels(FuzzInput &in, size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(in.Left() ? in.Take(1) : i * 31);
    return bytes;
}

}  // namespace

// The first byte picks the resizer and the next seven set sizes, filter, flags and bpp for every
// case. A Take added or moved here shifts the meaning of all later bytes in existing seeds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    const uint32_t which = in.Take(1);
    const uint32_t w = in.Take(1) % kMaxSide + 1, h = in.Take(1) % kMaxSide + 1;
    const uint32_t nw = in.Take(1) % kMaxSide + 1, nh = in.Take(1) % kMaxSide + 1;
    const uint32_t filter = in.Take(1) % 16, flags = in.Take(1);
    const uint32_t bpp = in.Take(1) % 5 + 1;
    const bool upward = (flags & 0x80) != 0;
    RGBQUAD palette[256];
    std::memset(palette, 0x5A, sizeof palette);
    switch (which % 6) {
    case 0: {
        auto src = Pixels(in, size_t(w) * h * bpp);
        std::vector<uint8_t> dst(size_t(nw) * nh * bpp);
        const int32_t ss = int32_t(w * bpp), ts = int32_t(nw * bpp);
        // Upward images start at the last row and step back by a negative stride: with w 10, bpp 3
        // and h 3, the source starts at byte 60 and goes on to 30 and 0.
        if (upward)
            _PX3ResizeFilterImage(src.data() + (h - 1) * size_t(ss), w, h, -ss, dst.data() + (nh - 1) * size_t(ts),
                                  nw, nh, -ts, bpp, filter);
        else
            _PX3ResizeFilterImage(src.data(), w, h, ss, dst.data(), nw, nh, ts, bpp, filter);
        break;
    }
    case 1: {
        // One-bit rows round up to whole bytes: a width of 10 takes 2.
        const uint32_t ss = (w + 7) / 8;
        auto src = Pixels(in, size_t(ss) * h);
        std::vector<uint8_t> dst(size_t(nw) * nh);
        _PX3ResizeFilterImageOneTo8Gray(src.data(), w, h, int32_t(ss), dst.data(), nw, nh, int32_t(nw), filter,
                                        flags);
        break;
    }
    case 2: {
        auto src = Pixels(in, size_t(w) * h);
        std::vector<uint8_t> dst(size_t(nw) * nh * 3);
        _PX3ResizeFilterImage8To24(src.data(), w, h, int32_t(w), dst.data(), nw, nh, int32_t(nw * 3), filter, flags,
                                   palette);
        break;
    }
    case 3: {
        // Decimation needs a target no larger than the source.
        const uint32_t dw = std::min(nw, w), dh = std::min(nh, h);
        // Two bytes a sample, since the 16-bit call reads the buffer as WORDs and its stride of w
        // * bpp counts samples; the byte calls use only the front part.
        auto src = Pixels(in, size_t(w) * h * bpp * 2);
        // Room for the widest form: 16-bit samples or three colour bytes.
        std::vector<uint8_t> dst(size_t(dw) * dh * std::max(bpp * 2, 3u));
        if (flags & 2)
            _PX3DecimateImage16(reinterpret_cast<const WORD *>(src.data()), w, h, int32_t(w * bpp),
                                reinterpret_cast<WORD *>(dst.data()), dw, dh, int32_t(dw * bpp), bpp, flags);
        else
            _PX3DecimateImage(src.data(), w, h, int32_t(w * bpp), dst.data(), dw, dh, int32_t(dw * bpp), bpp, flags);
        // Both 8-bit calls run after either branch and reuse its buffers. The second writes three
        // bytes a pixel, which is why dst has a floor of 3: bpp 1 alone would give 2.
        _PX3Decimate8Bit(src.data(), w, h, int32_t(w), dst.data(), dw, dh, int32_t(dw), palette, flags, 0);
        _PX3Decimate8BitTo24(src.data(), w, h, int32_t(w), dst.data(), dw, dh, int32_t(dw * 3), palette, 0, flags);
        break;
    }
    case 4: {
        const uint32_t dw = std::min(nw, w), dh = std::min(nh, h);
        const uint32_t ss = (w + 7) / 8, ts = (dw + 7) / 8;
        auto src = Pixels(in, size_t(ss) * h);
        std::vector<uint8_t> bits(size_t(ts) * dh), grey(size_t(dw) * dh);
        _PX3Decimate1BitImage(src.data(), w, h, int32_t(ss), bits.data(), dw, dh, int32_t(ts), flags, 0);
        _PX3Decimate1BitTo8Gray(src.data(), w, h, int32_t(ss), grey.data(), dw, dh, int32_t(dw), flags);
        // The block paths: exact multiples of the target.
        const uint32_t f = 1u << (filter % 6), gw = std::max(1u, w / f), gh = std::max(1u, h / f);
        // Trims the source to a multiple of f: w 43 and f 8 give gw 5 and a width of 40. If w is
        // below f, gw is 1 and the full width is passed. The target is also held to dw by dh, the
        // size of grey, while the strides stay those of the full buffers.
        _PX3Decimate1BitTo8Gray(src.data(), gw * f <= w ? gw * f : w, gh * f <= h ? gh * f : h, int32_t(ss),
                                grey.data(), std::min(gw, dw), std::min(gh, dh), int32_t(dw), flags);
        break;
    }
    default: {
        // A DIB block exactly as large as its header says, with fuzzed
        // depth, colour count, compression and method.
        static const uint16_t kBits[] = {1, 4, 8, 24, 32, 16, 2, 0};
        const uint16_t bits = kBits[flags % 8];
        // Colour counts reach 319, more than 8 bits can index, and compression is 1 for one byte
        // value in eight.
        const uint32_t clrUsed = in.Take(2) % 320, compression = (in.Take(1) % 8 == 0) ? 1 : 0;
        const int32_t method = static_cast<int32_t>(in.Take(1)) - 8;
        const bool topDown = (in.Take(1) & 7) == 0;
        // DIB rows are padded to 4 bytes: 24 bits at width 5 is 15 bytes, stored as 16. A depth of
        // 0 gives empty rows.
        const size_t stride = (size_t(bits) * w + 31) / 32 * 4;
        // A count of 0 stands for the full table, so 4 bits then take 16 entries, or 64 bytes.
        // Depths above 8 get no table here, though clrUsed still goes into the header.
        const size_t table = bits <= 8 ? 4 * size_t(clrUsed ? clrUsed : (bits ? 1u << bits : 0)) : 0;
        std::vector<uint8_t> dib = Pixels(in, 40 + table + stride * h);
        auto put = [&](size_t at, uint32_t v, unsigned n) {
            for (unsigned i = 0; i < n; ++i) dib[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        // Overwrites the start of the fuzzed block, least significant byte first. Bytes 20 to 31
        // and 36 to 39 of the header are not set and keep their fuzzed values.
        put(0, 40, 4);
        put(4, w, 4);
        // A negative height marks a top-down DIB: h 5 is stored as 0xFFFFFFFB.
        put(8, topDown ? uint32_t(-int32_t(h)) : h, 4);
        put(12, 1, 2);
        put(14, bits, 2);
        put(16, compression, 4);
        put(32, clrUsed, 4);
        HGLOBAL out = nullptr;
        if (_PX3ResizeDIB(reinterpret_cast<const BITMAPINFOHEADER *>(dib.data()), nw, nh, &out, method, 0))
            GlobalFree(out);
        break;
    }
    }
    return 0;
}
