// The last two rows a resizer produced from source rows (expanded, resized
// across, spread): a target row reads two source rows one after the other,
// and consecutive target rows mostly share them.
#ifndef PX_IMAGING_RESIZE_RECENT_ROWS_H
#define PX_IMAGING_RESIZE_RECENT_ROWS_H

#include <cstddef>
#include <cstdint>
#include <vector>

template <class V>
class RecentRows {
public:
    explicit RecentRows(size_t values) : values_(values) {}
    // Row y, made by fill(row) when it is not one of the two kept. The
    // pointer stays valid until two other rows have been asked for.
    // Throws std::bad_alloc.
    template <class Fill>
    const V *Get(uint32_t y, Fill &&fill) {
        for (int s = 0; s < 2; ++s)
            if (y_[s] == y) {
                recent_ = s;
                return rows_[s].data();
            }
        recent_ = 1 - recent_;
        rows_[recent_].resize(values_);
        fill(rows_[recent_].data());
        y_[recent_] = y;
        return rows_[recent_].data();
    }

private:
    size_t values_;
    int64_t y_[2] = {-1, -1};
    int recent_ = 0;
    std::vector<V> rows_[2];
};

#endif
