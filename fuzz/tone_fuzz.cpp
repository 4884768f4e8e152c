// The tone operations over fuzzed sizes, strides, channel counts, flags and
// parameters. Every image buffer is exactly as large as its arguments say
// (the sanitizer catches a sample read or written past it), and negative
// strides start from the last row.
#include "fuzz_input.h"
#include "pexilar30.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

class Input : public FuzzInput {
public:
    using FuzzInput::FuzzInput;
    // Mostly values of interest (bounds, NaN, infinities), else raw bits.
    double Double() {
        static const double kValues[] = {0.0, -0.0, 1.0, -1.0, 0.5, 2.2, 100.0, 50.0, 255.0, 1e300, -1e300,
                                         std::numeric_limits<double>::quiet_NaN(),
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(), 0.99, 360.0};
        const uint8_t k = Byte();
        if (k < 0xC0) return kValues[k % std::size(kValues)];
        uint64_t bits = static_cast<uint64_t>(U32()) | static_cast<uint64_t>(U32()) << 32;
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
};

// An image of fuzzed geometry: width and height below 48, a stride that may
// be negative, padded, or (rarely) a sample shorter than a row.
template <class T>
struct FuzzImage {
    UINT width, height;
    int stride;
    std::unique_ptr<T[]> block;
    T *first;  // the first row's start, as the caller passes it

    FuzzImage(Input &in, UINT samplesPerPixel) {
        const UINT w = in.Byte() % 48, h = in.Byte() % 48;
        Init(in, w, h, samplesPerPixel);
    }
    FuzzImage(Input &in, UINT w, UINT h, UINT samplesPerPixel) { Init(in, w, h, samplesPerPixel); }

    void Init(Input &in, UINT w, UINT h, UINT samplesPerPixel) {
        width = w;
        height = h;
        const uint8_t s = in.Byte();
        const int row = static_cast<int>(width * samplesPerPixel);
        int magnitude = row + (s & 3);
        if ((s & 0x40) && row > 0) magnitude = row - 1;
        stride = (s & 0x80) ? -magnitude : magnitude;
        const size_t count = height ? static_cast<size_t>(height - 1) * static_cast<size_t>(magnitude) +
                                          static_cast<size_t>(row)
                                    : 0;
        // A short stride is refused before any sample is touched: the block
        // then only needs to exist.
        block.reset(new T[count ? count : 1]);
        in.Fill(block.get(), count ? count : 1);
        first = block.get() + ((s & 0x80) && height ? static_cast<size_t>(height - 1) * magnitude : 0);
    }
};

template <class T>
std::vector<T> Table(Input &in) {
    std::vector<T> t(size_t{1} << (8 * sizeof(T)));
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<T>(i * 2654435761u >> 7);
    const uint8_t k = in.Byte();
    for (auto &v : t) v = static_cast<T>(v ^ k);
    return t;
}

template <class T>
void Tables(Input &in) {
    const UINT channels = in.Byte() % 10;
    FuzzImage<T> img(in, channels);
    auto table = Table<T>(in);
    std::vector<T *> luts(channels ? channels : 1, nullptr);
    const uint8_t on = in.Byte();
    for (UINT c = 0; c < channels; ++c)
        if (on & (1u << (c % 8))) luts[c] = table.data();
    if constexpr (sizeof(T) == 1)
        _PX3ApplyLUTsToImage(img.first, img.width, img.height, channels, img.stride, luts.data());
    else
        _PX3ApplyLUTsToImage16(img.first, img.width, img.height, channels, img.stride, luts.data());
}

template <class T>
void Histograms(Input &in) {
    const UINT flags = in.Byte() & 3;
    {
        FuzzImage<T> img(in, flags & 2 ? 4 : 3);
        std::vector<UINT> hist(size_t{1} << (8 * sizeof(T)));
        if constexpr (sizeof(T) == 1)
            _PX3GetBrightnessHistogram(img.first, img.width, img.height, 0, img.stride, hist.data(), flags);
        else
            _PX3GetBrightnessHistogram16(img.first, img.width, img.height, 0, img.stride, hist.data(), flags);
    }
    const UINT channels = in.Byte() % 10;
    FuzzImage<T> img(in, channels);
    std::vector<std::vector<UINT>> hists(channels, std::vector<UINT>(size_t{1} << (8 * sizeof(T))));
    std::vector<UINT *> ptrs(channels ? channels : 1, nullptr);
    const uint8_t on = in.Byte();
    for (UINT c = 0; c < channels; ++c)
        if (on & (1u << (c % 8))) ptrs[c] = hists[c].data();
    if constexpr (sizeof(T) == 1)
        _PX3GetImageChannelHistograms(img.first, img.width, img.height, channels, img.stride, ptrs.data());
    else
        _PX3GetImageChannelHistograms16(img.first, img.width, img.height, channels, img.stride, ptrs.data());
}

void OneBit(Input &in) {
    const UINT width = in.Byte() % 200;
    FuzzImage<BYTE> rows(in, 1);  // its width counts bytes
    UINT counts[2];
    const UINT bits = width < rows.width * 8 ? width : rows.width * 8;
    _PX3GetOneBitHistogram(rows.first, bits, rows.height, rows.stride, counts, 0);
}

// The colour models: an RGB image and a packed array of 3 doubles a pixel.
void Models(Input &in) {
    FuzzImage<BYTE> img(in, 3);
    const size_t count = static_cast<size_t>(img.width) * img.height * 3;
    std::unique_ptr<double[]> model(new double[count ? count : 1]);
    for (size_t i = 0; i < count; ++i) model[i] = in.Double();
    switch (in.Byte() % 4) {
    case 0: _PX3RGBToHSV(img.first, img.width, img.height, img.stride, model.get()); break;
    case 1: _PX3RGBToHSL(img.first, img.width, img.height, img.stride, model.get()); break;
    case 2: _PX3HSVToRGB(model.get(), img.width, img.height, img.stride, img.first); break;
    case 3: _PX3HSLToRGB(model.get(), img.width, img.height, img.stride, img.first); break;
    }
}

// Per-channel equalization and stretching.
template <class T>
void ChannelStretches(Input &in) {
    const UINT channels = in.Byte() % 10;
    FuzzImage<T> img(in, channels);
    const UINT mask = in.U32(), mid = in.U32();
    const double lowP = in.Double(), highP = in.Double();
    if constexpr (sizeof(T) == 1) {
        _PX3HistogramEqualizeImage(img.first, img.width, img.height, channels, img.stride, mid, mask >> 16, mask);
        _PX3HistogramStretchImageEx(img.first, img.width, img.height, channels, img.stride, lowP, highP, mid, mask);
    } else {
        _PX3HistogramEqualizeImage16(img.first, img.width, img.height, channels, img.stride, mid, mask >> 16, mask);
        _PX3HistogramStretchImage16Ex(img.first, img.width, img.height, channels, img.stride, lowP, highP, mid,
                                      mask);
    }
}

// The colour forms on 3- or 4-byte pixels (other sizes are refused).
void ColourStretches(Input &in) {
    const UINT bpp = 2 + in.Byte() % 4;
    FuzzImage<BYTE> img(in, bpp);
    const UINT flags = in.U32(), mid = in.U32();
    const double lowP = in.Double(), highP = in.Double();
    switch (in.Byte() % 4) {
    case 0: _PX3BrightnessHistogramEqualizeImage(img.first, img.width, img.height, bpp, img.stride, mid, flags); break;
    case 1:
        _PX3BrightnessHistogramStretchImageEx(img.first, img.width, img.height, bpp, img.stride, lowP, highP, mid,
                                              flags);
        break;
    case 2:
        _PX3BrightnessHistogramStretchImageInHSLEx(img.first, img.width, img.height, bpp, img.stride, lowP, highP,
                                                   mid, flags);
        break;
    case 3:
        _PX3SaturationHistogramStretchImageEx(img.first, img.width, img.height, bpp, img.stride, lowP, highP, mid,
                                              flags);
        break;
    }
}

// The adjustments of 8-bit images.
void Adjustments(Input &in) {
    const uint8_t op = in.Byte() % 7;
    const UINT flags = in.U32();
    const double a = in.Double(), b = in.Double();
    if (op == 0 || op == 1 || op == 2) {
        const UINT channels = in.Byte() % 6;
        FuzzImage<BYTE> img(in, channels);
        if (op == 0)
            _PX3AdjustBrightnessContrast(img.first, img.width, img.height, channels, img.stride, a, b, flags);
        else if (op == 1)
            _PX3AdjustGamma(img.first, img.width, img.height, channels, img.stride, a, flags);
        else
            _PX3ModifyImageSaturation(img.first, img.width, img.height, channels, img.stride, a);
    } else if (op == 3) {
        FuzzImage<BYTE> img(in, 3);
        _PX3AutoBrightnessRGB(img.first, img.width, img.height, img.stride, in.U32(), in.U32(), flags & 1);
    } else if (op == 4) {
        // Packed rows, and a rectangle of any corners.
        const UINT w = in.Byte() % 48, h = in.Byte() % 48;
        const size_t bytes = static_cast<size_t>(w) * h * 3;
        std::unique_ptr<BYTE[]> rgb(new BYTE[bytes ? bytes : 1]);
        in.Fill(rgb.get(), bytes);
        RECT r;
        r.left = static_cast<LONG>(in.U32());
        r.top = static_cast<LONG>(in.U32());
        r.right = static_cast<LONG>(in.U32());
        r.bottom = static_cast<LONG>(in.U32());
        if (flags & 2) r = {static_cast<LONG>(r.left % 64), static_cast<LONG>(r.top % 64),
                            static_cast<LONG>(r.right % 64), static_cast<LONG>(r.bottom % 64)};
        _PX3ApplyRedEyeFilter(rgb.get(), w, h, (flags & 4) ? nullptr : &r, in.U32(), static_cast<INT32>(in.U32()));
    } else if (op == 5) {
        const UINT w = in.Byte() % 48, h = in.Byte() % 48;
        FuzzImage<BYTE> grey(in, w, h, 1), colour(in, w, h, 3), out(in, w, h, 3), mask(in, w, h, 1);
        _PX3EmbossRGBEx(grey.first, w, h, grey.stride, a, b, in.U32() % 3000, (flags & 1) ? colour.first : nullptr,
                        colour.stride, out.first, out.stride, (flags & 2) ? mask.first : nullptr, mask.stride,
                        flags >> 2);
    } else {
        FuzzImage<BYTE> img(in, 3);
        std::vector<BYTE> luts(768);
        in.Fill(luts.data(), luts.size());
        double m[12];
        for (double &v : m) v = in.Double();
        _PX3ApplyLUTAndCrossoverMatrixToRGB(img.first, img.width, img.height, img.stride,
                                            (flags & 1) ? luts.data() : nullptr, m);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in(data, size);
    switch (in.Byte() % 10) {
    case 0: Tables<BYTE>(in); break;
    case 1: Tables<WORD>(in); break;
    case 2: Histograms<BYTE>(in); break;
    case 3: Histograms<WORD>(in); break;
    case 4: OneBit(in); break;
    case 5: Models(in); break;
    case 6: ChannelStretches<BYTE>(in); break;
    case 7: ChannelStretches<WORD>(in); break;
    case 8: ColourStretches(in); break;
    case 9: Adjustments(in); break;
    }
    return 0;
}
