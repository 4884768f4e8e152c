// Clip regions as bands: rows top..bottom that share one sorted list of
// disjoint spans, bands sorted and apart. Rectangles, paths turned into
// pixels and their combinations all take this one form.
#ifndef PX_PLATFORM_GDI_RASTER_REGION_H
#define PX_PLATFORM_GDI_RASTER_REGION_H

#include <cstdint>
#include <vector>

namespace pxw::raster {

struct Span {
    int32_t x0, x1;  // pixels x0 .. x1 - 1
    bool operator==(const Span &o) const { return x0 == o.x0 && x1 == o.x1; }
};

struct Band {
    int32_t top, bottom;  // rows top .. bottom - 1
    std::vector<Span> spans;
};

enum class RegionOp { And, Or, Xor, Diff };

class Region {
public:
    Region() = default;
    // Empty when right <= left or bottom <= top.
    static Region FromRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Appends the spans of one row below every row added so far (rows in
    // increasing order; spans sorted and disjoint).
    void AppendRow(int32_t y, const std::vector<Span> &spans);

    static Region Combine(const Region &a, const Region &b, RegionOp op);
    void Offset(int32_t dx, int32_t dy);
    bool Empty() const { return bands_.empty(); }
    const std::vector<Band> &Bands() const { return bands_; }
    // The spans of row y, or null when the row holds none.
    const std::vector<Span> *Row(int32_t y) const;

private:
    void Append(int32_t top, int32_t bottom, std::vector<Span> spans);
    std::vector<Band> bands_;
};

}  // namespace pxw::raster

#endif
