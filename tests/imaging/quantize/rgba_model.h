// A plain model of the RGBA median-cut quantizer without diffusion: the
// histogram in hash-bucket order, median cut with stable sorts, opaque
// entries at the top, nearest entries over four channels.
#ifndef PX_TESTS_IMAGING_QUANTIZE_RGBA_MODEL_H
#define PX_TESTS_IMAGING_QUANTIZE_RGBA_MODEL_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace model {

using Rgba = std::array<int, 4>;

struct RgbaResult {
    // The scaling back to 0..255 is for output only; the nearest-entry search runs on the reduced
    // values.
    std::vector<Rgba> palette;  // in index order, channels as stored (0..3), scaled back to 0..255
    std::vector<uint8_t> indices;
};

// Pixels are passed by value because the loop below may rescale them. At least one is needed,
// since an empty histogram would leave a box with no pixels to average.
inline RgbaResult QuantizeRgba(std::vector<Rgba> px, int wanted) {
    wanted = std::min(256, std::max(1, wanted));
    int maxval = 255;
    std::vector<std::pair<Rgba, uint64_t>> hist;
    for (;;) {
        std::map<Rgba, uint64_t> counts;
        for (const Rgba &c : px) counts[c]++;
        if (counts.size() <= 32767) {
            // Bucket order; within a bucket the latest first seen first.
            std::vector<std::pair<Rgba, size_t>> firstSeen;
            std::map<Rgba, size_t> seen;
            for (size_t i = 0; i < px.size(); ++i)
                if (!seen.count(px[i])) seen[px[i]] = i;
            std::vector<std::tuple<int, int64_t, Rgba>> order;
            // The position is negated so that an ascending sort puts the later first sighting
            // ahead. This order matters beyond the histogram, because the stable sorts keep it
            // among equal values.
            for (auto &[c, i] : seen)
                order.emplace_back((c[0] * 33023 + c[1] * 30013 + c[2] * 27011 + c[3] * 24007) % 20023, -int64_t(i), c);
            std::sort(order.begin(), order.end());
            for (auto &[b, i, c] : order) hist.push_back({c, counts[c]});
            break;
        }
        const int nm = maxval >> 1;
        for (Rgba &c : px)
            for (int &v : c) v = (v * nm + maxval / 2) / maxval;
        maxval = nm;
    }
    const size_t n = std::min<size_t>(hist.size(), size_t(wanted));
    struct Box {
        size_t first, colours;
        uint64_t pixels;
    };
    std::vector<Box> boxes{{0, hist.size(), px.size()}};
    while (boxes.size() < n) {
        size_t bi = 0;
        while (bi < boxes.size() && boxes[bi].colours < 2) ++bi;
        if (bi == boxes.size()) break;
        Box &b = boxes[bi];
        int range[4];
        for (int k = 0; k < 4; ++k) {
            int lo = 255, hi = 0;
            for (size_t i = b.first; i < b.first + b.colours; ++i) lo = std::min(lo, hist[i].first[k]), hi = std::max(hi, hist[i].first[k]);
            range[k] = hi - lo;
        }
        // On equal ranges channel 3 wins, then 0, then 1, then 2.
        const int ch = range[3] >= range[0] && range[3] >= range[1] && range[3] >= range[2] ? 3
                       : range[0] >= range[1] && range[0] >= range[2]                    ? 0
                       : range[2] > range[1]                                              ? 2
                                                                                          : 1;
        std::stable_sort(hist.begin() + b.first, hist.begin() + b.first + b.colours,
                         [ch](const auto &x, const auto &y) { return x.first[ch] < y.first[ch]; });
        size_t k = 1;
        uint64_t lower = hist[b.first].second;
        while (k < b.colours - 1 && lower < b.pixels / 2) lower += hist[b.first + k++].second;
        // The upper box is computed from b before b shrinks, and b must not be used after
        // push_back, which may move the boxes.
        const Box up{b.first + k, b.colours - k, b.pixels - lower};
        b.colours = k, b.pixels = lower;
        boxes.push_back(up);
        std::stable_sort(boxes.begin(), boxes.end(), [](const Box &x, const Box &y) { return x.pixels > y.pixels; });
    }
    std::vector<Rgba> map;
    for (const Box &b : boxes) {
        uint64_t s[4] = {0, 0, 0, 0}, t = 0;
        for (size_t i = b.first; i < b.first + b.colours; ++i) {
            for (int k = 0; k < 4; ++k) s[k] += hist[i].second * uint64_t(hist[i].first[k]);
            t += hist[i].second;
        }
        Rgba c;
        for (int k = 0; k < 4; ++k) c[k] = int(std::min<uint64_t>(s[k] / t, uint64_t(maxval)));
        map.push_back(c);
    }
    std::vector<int> remap(map.size());
    int top = int(map.size()), bottom = 0;
    // Opaque entries fill from the top down and the others from the bottom up. With four entries
    // of which 0 and 2 are opaque, remap is 3, 0, 2, 1.
    for (size_t j = 0; j < map.size(); ++j) remap[j] = map[j][3] == maxval ? --top : bottom++;
    RgbaResult r;
    r.palette.resize(map.size());
    for (size_t j = 0; j < map.size(); ++j)
        for (int k = 0; k < 4; ++k)
            r.palette[remap[j]][k] = maxval == 255 ? map[j][k] : (map[j][k] * 255 + maxval / 2) / maxval;
    for (const Rgba &c : px) {
        int64_t best = 2000000000;
        size_t e = 0;
        // The search goes in box order, not palette order, so a tie goes to the earlier box even
        // if its final index is higher.
        for (size_t j = 0; j < map.size(); ++j) {
            int64_t d = 0;
            for (int k = 0; k < 4; ++k) d += int64_t(c[k] - map[j][k]) * (c[k] - map[j][k]);
            if (d < best) best = d, e = j;
        }
        r.indices.push_back(uint8_t(remap[e]));
    }
    return r;
}

}  // namespace model

#endif
