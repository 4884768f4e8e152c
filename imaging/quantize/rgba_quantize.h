// The RGBA median-cut quantizer: distinct colours counted in a chained hash
// (sample precision lowered while there are more than 32767), the colour
// histogram split by median cut, opaque entries placed at the top of the
// palette, and the pixels mapped with optional Floyd-Steinberg diffusion
// that starts from random errors.
#ifndef PX_IMAGING_QUANTIZE_RGBA_QUANTIZE_H
#define PX_IMAGING_QUANTIZE_RGBA_QUANTIZE_H

#include "core/workers.h"
#include "pexilar_win.h"

#include <array>
#include <cstdint>
#include <vector>

using RgbaColour = std::array<uint8_t, 4>;

// 20023 buckets of chained entries, new entries at the head of their bucket.
class RgbaColorHash {
public:
    static constexpr uint32_t kBuckets = 20023;
    struct Entry {
        RgbaColour colour;
        uint32_t value;
        int32_t next;  // index of the next entry in the bucket, -1 at the end
    };
    RgbaColorHash() : heads_(kBuckets, -1) {}
    static uint32_t Bucket(const RgbaColour &c) {
        return static_cast<uint32_t>((c[0] * 33023 + c[1] * 30013 + c[2] * 27011 + c[3] * 24007) % 20023);
    }
    // The entry's value, or null.
    uint32_t *Find(const RgbaColour &c);
    // Adds an entry at the head of its bucket; false without memory.
    bool Add(const RgbaColour &c, uint32_t value);
    size_t Size() const { return entries_.size(); }
    // Entries in bucket order: ascending bucket, each from its head.
    template <class Visit>
    void ForEach(Visit &&visit) const {
        for (uint32_t b = 0; b < kBuckets; ++b)
            for (int32_t e = heads_[b]; e >= 0; e = entries_[static_cast<size_t>(e)].next) visit(entries_[static_cast<size_t>(e)]);
    }

private:
    std::vector<int32_t> heads_;
    std::vector<Entry> entries_;
};

struct MedianCutBox {
    uint32_t first;   // first histogram entry
    uint32_t colours; // number of entries
    uint64_t pixels;  // pixel count
};

struct RgbaQuantizeWorker {
    int error = 0;
    // colours is clamped to 1..256. *found (when not null) gets the number of
    // palette entries. Errors: 5 null rgba, out or palette, or a short
    // stride; 1 out of memory; 14 cancel.
    BOOL QuantizeRGBATo8Bit(const BYTE *rgba, UINT32 width, UINT32 height, INT32 stride, BYTE *out, INT32 outStride,
                            INT32 colours, RGBQUAD *palette, BOOL dither, INT32 *found, UINT32 flags);

private:
    CallDepthGuard depth_;
};

#endif
