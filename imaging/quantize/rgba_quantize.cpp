// RgbaQuantizeWorker: histogram, median cut, palette order and mapping.
#include "imaging/quantize/rgba_quantize.h"

#include "core/checked_size.h"
#include "core/errors.h"
#include "core/progress.h"
#include "imaging/signed_rows.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <new>

namespace {

// A limit on distinct colours, not on pixels: a colour already counted can still gain pixels once
// the table is at this size.
constexpr size_t kMaxHistogram = 0x7FFF;

struct HistogramEntry {
    RgbaColour colour;
    uint64_t count;
};

// Median cut of the histogram into `wanted` boxes; returns the box colours.
std::vector<RgbaColour> MedianCut(std::vector<HistogramEntry> &hist, uint64_t pixels, uint32_t wanted,
                                  uint32_t maxval) {
    std::vector<MedianCutBox> boxes;
    boxes.reserve(wanted);
    // The boxes partition hist into adjacent ranges, and their pixel counts add up to pixels. The
    // caller returns early on an empty histogram, so every box holds at least one entry and the
    // averages below have a nonzero divisor.
    boxes.push_back({0, static_cast<uint32_t>(hist.size()), pixels});
    while (boxes.size() < wanted) {
        // The boxes are kept in descending order of pixels, so the first with two or more colours
        // is the most populous one that can be split. The caller caps wanted at hist.size(), so
        // such a box exists while there are too few boxes.
        auto it = std::find_if(boxes.begin(), boxes.end(), [](const MedianCutBox &b) { return b.colours >= 2; });
        if (it == boxes.end()) break;
        MedianCutBox &box = *it;
        int lo[4] = {255, 255, 255, 255}, hi[4] = {0, 0, 0, 0};
        for (uint32_t i = box.first; i < box.first + box.colours; ++i)
            for (int k = 0; k < 4; ++k) {
                lo[k] = std::min<int>(lo[k], hist[i].colour[k]);
                hi[k] = std::max<int>(hi[k], hist[i].colour[k]);
            }
        const int r = hi[0] - lo[0], g = hi[1] - lo[1], b = hi[2] - lo[2], a = hi[3] - lo[3];
        int channel;
        // The widest range picks the channel. Ties favour alpha, then red, then green over blue:
        // ranges r 10, g 40, b 40, a 5 split on green because b > g is false.
        if (a >= r && a >= g && a >= b) channel = 3;
        else if (r >= g && r >= b) channel = 0;
        else if (b > g) channel = 2;
        else channel = 1;
        // A stable sort, so the split is the same on every platform.
        std::stable_sort(hist.begin() + box.first, hist.begin() + box.first + box.colours,
                         [channel](const HistogramEntry &x, const HistogramEntry &y) {
                             return x.colour[channel] < y.colour[channel];
                         });
        // Entries move to the lower half until it has half the pixels. Counts 2, 3, 4, 1 (10
        // pixels) stop at k = 2 with 5 on each side. The bound k < colours - 1 leaves the upper
        // half at least one entry: counts 1, 1, 8 stop at k = 2 although lower is just 2.
        uint32_t k = 1;
        uint64_t lower = hist[box.first].count;
        while (k < box.colours - 1 && lower < box.pixels / 2) lower += hist[box.first + k++].count;
        // Built before box is shrunk, because it needs the old colours and pixels.
        const MedianCutBox upper{box.first + k, box.colours - k, box.pixels - lower};
        box.colours = k;
        box.pixels = lower;
        boxes.push_back(upper);
        // Restores the descending order that the search at the top of the loop relies on. Equal
        // boxes keep their relative order, and the final order also decides the palette positions.
        std::stable_sort(boxes.begin(), boxes.end(),
                         [](const MedianCutBox &x, const MedianCutBox &y) { return x.pixels > y.pixels; });
    }
    std::vector<RgbaColour> map;
    for (const MedianCutBox &box : boxes) {
        uint64_t sums[4] = {0, 0, 0, 0}, total = 0;
        for (uint32_t i = box.first; i < box.first + box.colours; ++i) {
            // Each colour weighs as much as its pixel count, and the mean is truncated: 3 pixels
            // of 10 and 1 of 20 give 50 / 4 = 12.
            for (int k = 0; k < 4; ++k) sums[k] += hist[i].count * hist[i].colour[k];
            total += hist[i].count;
        }
        RgbaColour c;
        for (int k = 0; k < 4; ++k) c[k] = static_cast<uint8_t>(std::min<uint64_t>(sums[k] / total, maxval));
        map.push_back(c);
    }
    return map;
}

}  // namespace

// The pointer goes into entries_, so a later Add may invalidate it by reallocating. Callers use
// the value at once, before adding anything.
uint32_t *RgbaColorHash::Find(const RgbaColour &c) {
    for (int32_t e = heads_[Bucket(c)]; e >= 0; e = entries_[static_cast<size_t>(e)].next)
        if (entries_[static_cast<size_t>(e)].colour == c) return &entries_[static_cast<size_t>(e)].value;
    return nullptr;
}

// Does not look for an existing entry: callers call Find first, otherwise a colour would be
// counted twice in Size and ForEach.
bool RgbaColorHash::Add(const RgbaColour &c, uint32_t value) {
    try {
        const uint32_t b = Bucket(c);
        // The entry is linked to the old head before the head moves. If push_back throws, heads_
        // is untouched and the table still holds what it held before.
        entries_.push_back({c, value, heads_[b]});
        heads_[b] = static_cast<int32_t>(entries_.size() - 1);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// Works on a private copy, which both the precision reduction and the dithering overwrite, so rgba
// stays as it was. The palette is complete before the first pixel is mapped.
BOOL RgbaQuantizeWorker::QuantizeRGBATo8Bit(const BYTE *rgba, UINT32 width, UINT32 height, INT32 stride, BYTE *out,
                                            INT32 outStride, INT32 colours, RGBQUAD *palette, BOOL dither,
                                            INT32 *found, UINT32 flags) {
    error = kErrNone;
    // Stays 0 until the palette is written. A failure after that point, such as a cancel during
    // mapping, leaves the entry count in place.
    if (found) *found = 0;
    const uint64_t rowBytes = static_cast<uint64_t>(width) * 4;
    if (!rgba || !out || !palette || !StrideCovers(stride, rowBytes) || !StrideCovers(outStride, width)) {
        error = kErrBadArgument;
        return FALSE;
    }
    // The palette has 256 entries: other wanted counts overran it.
    const uint32_t wanted = static_cast<uint32_t>(std::clamp(colours, 1, 256));
    const auto bytes = CheckedSize({width, height, 4});
    std::vector<BYTE> work;
    try {
        // A size that cannot be represented takes the same exit as a failed allocation.
        if (!bytes) throw std::bad_alloc();
        work.resize(*bytes);
    } catch (const std::bad_alloc &) {
        error = kErrNoMemory;
        return FALSE;
    }
    // The working copy holds packed rows.
    for (uint32_t y = 0; y < height; ++y)
        std::copy_n(rgba + static_cast<ptrdiff_t>(y) * stride, rowBytes, work.data() + y * rowBytes);
    // Clears the first wanted entries, so those past *found read as zero; entries from wanted on
    // are not touched.
    std::fill_n(reinterpret_cast<BYTE *>(palette), 4 * static_cast<size_t>(wanted), BYTE{0});
    const size_t pixels = static_cast<size_t>(width) * height;

    uint32_t maxval = 255;
    std::vector<HistogramEntry> hist;
    try {
        // Each round counts the whole image afresh, since halving the precision merges colours. It
        // ends by maxval 7 at the latest, where four samples of 8 levels give at most 4096
        // colours.
        for (;;) {
            RgbaColorHash hash;
            bool full = false;
            for (size_t i = 0; i < pixels && !full; ++i) {
                RgbaColour c;
                std::copy_n(&work[i * 4], 4, c.begin());
                if (uint32_t *n = hash.Find(c)) {
                    ++*n;
                } else if (hash.Size() >= kMaxHistogram) {
                    full = true;
                } else if (!hash.Add(c, 1)) {
                    throw std::bad_alloc();
                }
            }
            if (!full) {
                hist.reserve(hash.Size());
                // Bucket order becomes the histogram's initial order, which the stable sorts keep
                // among equal samples.
                hash.ForEach([&](const RgbaColorHash::Entry &e) { hist.push_back({e.colour, e.value}); });
                break;
            }
            const uint32_t newMax = maxval >> 1;
            // Rescales with rounding: from 255 to 127, 200 becomes (25400 + 127) / 255 = 100. The
            // samples stay at the reduced scale, so the box colours and the pixels compared with
            // them later share one range.
            for (BYTE &v : work) v = static_cast<BYTE>((v * newMax + maxval / 2) / maxval);
            maxval = newMax;
        }
    } catch (const std::bad_alloc &) {
        error = kErrNoMemory;
        return FALSE;
    }
    if (hist.empty()) return TRUE;  // an empty image: nothing to map
    const uint32_t newColours = std::min<uint32_t>(static_cast<uint32_t>(hist.size()), wanted);
    std::vector<RgbaColour> map = MedianCut(hist, pixels, newColours, maxval);
    const uint32_t entries = static_cast<uint32_t>(map.size());

    // Opaque entries take the top indices, downwards; the others the bottom.
    std::vector<uint8_t> remap(entries);
    uint32_t top = entries, bottom = 0;
    // With four entries of which 0 and 2 are opaque, remap becomes 3, 0, 2, 1. The averaged alpha
    // is truncated, so one translucent colour in a box is enough to make its entry count as not
    // opaque.
    for (uint32_t j = 0; j < entries; ++j)
        remap[j] = static_cast<uint8_t>(map[j][3] == maxval ? --top : bottom++);
    const bool bgr = (flags & 1) != 0;
    for (uint32_t j = 0; j < entries; ++j) {
        // Brings a reduced sample back to 0..255 with rounding: at maxval 127, 64 becomes (16320 +
        // 63) / 127 = 129.
        auto scale = [&](uint32_t v) { return static_cast<BYTE>(maxval == 255 ? v : (v * 255 + maxval / 2) / maxval); };
        RGBQUAD &q = palette[remap[j]];
        q.rgbRed = scale(map[j][bgr ? 2 : 0]);
        q.rgbGreen = scale(map[j][1]);
        q.rgbBlue = scale(map[j][bgr ? 0 : 2]);
        q.rgbReserved = scale(map[j][3]);
    }
    if (found) *found = static_cast<INT32>(entries);

    // Holds indices into map, not palette indices, because the dithering needs the entry's colour
    // to work out the error. remap is applied when the pixel is written.
    RgbaColorHash cache;
    bool caching = true;
    std::vector<int32_t> cur, next;
    // One spare pixel at either end lets errors spread past the first and last columns without a
    // bounds test; column x therefore sits at x + 1.
    const size_t errorRow = (static_cast<size_t>(width) + 2) * 4;
    if (dither) {
        try {
            cur.resize(errorRow);
            next.resize(errorRow);
        } catch (const std::bad_alloc &) {
            error = kErrNoMemory;
            return FALSE;
        }
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        // Errors are in 1/1024 of a sample step, so the start values lie within one step of zero.
        // The clock seeds them, so repeated runs can dither the same image differently.
        for (size_t i = 0; i < errorRow; ++i) cur[i] = std::rand() % 2048 - 1024;
    }
    bool forward = true;
    StepProgress progress;
    const int maxSample = static_cast<int>(maxval);
    for (uint32_t y = 0; y < height; ++y) {
        // After the swap, next holds errors that are already used up; they must not leak into the
        // row below.
        if (dither) std::fill(next.begin(), next.end(), 0);
        BYTE *o = out + static_cast<ptrdiff_t>(y) * outStride;
        for (uint32_t t = 0; t < width; ++t) {
            const uint32_t x = forward ? t : width - 1 - t;
            BYTE *p = &work[(static_cast<size_t>(y) * width + x) * 4];
            const size_t col = (static_cast<size_t>(x) + 1) * 4;
            if (dither)
                for (int k = 0; k < 4; ++k)
                    p[k] = static_cast<BYTE>(std::clamp(p[k] + cur[col + static_cast<size_t>(k)] / 1024, 0, maxSample));
            const RgbaColour c{p[0], p[1], p[2], p[3]};
            uint32_t entry;
            if (uint32_t *hit = cache.Find(c)) {
                entry = *hit;
            } else {
                entry = 0;
                // Above the largest possible distance, 4 * 255 * 255 = 260100, so the first entry
                // is always accepted. Ties keep the lower j.
                int64_t best = 2000000000;
                for (uint32_t j = 0; j < entries; ++j) {
                    int64_t d = 0;
                    for (int k = 0; k < 4; ++k) {
                        const int64_t diff = int64_t{c[k]} - map[j][k];
                        d += diff * diff;
                    }
                    if (d < best) {
                        best = d;
                        entry = j;
                    }
                }
                // Running out of memory here costs speed, not correctness: colours already cached
                // are still found and the others are searched each time.
                if (caching) caching = cache.Add(c, entry);
            }
            if (dither) {
                const ptrdiff_t dir = forward ? 4 : -4;
                const ptrdiff_t here = static_cast<ptrdiff_t>(col);
                for (int k = 0; k < 4; ++k) {
                    // The error goes to the next pixel in the direction of travel (7/16) and to
                    // three pixels of the next row (3, 5 and 1 sixteenths). An error of 10 steps
                    // is 10240 and splits into 4480, 1920, 3200 and 640.
                    const int32_t err = (int32_t{p[k]} - map[entry][k]) * 1024;
                    cur[static_cast<size_t>(here + dir + k)] += err * 7 / 16;
                    next[static_cast<size_t>(here - dir + k)] += err * 3 / 16;
                    next[static_cast<size_t>(here + k)] += err * 5 / 16;
                    next[static_cast<size_t>(here + dir + k)] += err / 16;
                }
            }
            o[x] = remap[entry];
        }
        if (dither) {
            // The next row starts from the errors just gathered and runs the other way. Without
            // dithering, forward stays true and rows run left to right.
            std::swap(cur, next);
            forward = !forward;
        }
        if (!progress.Done(static_cast<int>(y), static_cast<int>(height))) {
            error = kErrCancelled;
            return FALSE;
        }
    }
    return TRUE;
}
