// The row walk every conversion shares: rows top to bottom, each at its own
// stride from the start, progress after each row where the operation reports
// it.
#ifndef PX_IMAGING_COLOUR_ROW_LOOP_H
#define PX_IMAGING_COLOUR_ROW_LOOP_H

#include "core/errors.h"
#include "core/progress.h"
#include "core/workers.h"

#include <climits>
#include <cstddef>

// Row y of an image whose rows are `stride` elements apart (a stride may be
// negative; the product is formed in pointer width so it cannot wrap).
template <class T>
inline T *RowAt(T *base, UINT y, int stride) {
    return base + static_cast<ptrdiff_t>(y) * stride;
}

enum class Progress { kNone, kPerRow };

// Calls row(y) for y = 0 .. height - 1. With Progress::kPerRow the thread's
// callback hears of each finished row; a cancel ends the walk with error 14
// and FALSE, the rows done staying converted.
template <class Worker, class Row>
BOOL ForEachRow(Worker &worker, UINT height, Progress progress, Row &&row) {
    const int count = height > static_cast<UINT>(INT_MAX) ? INT_MAX : static_cast<int>(height);
    for (UINT y = 0; y < height; ++y) {
        row(y);
        if (progress == Progress::kPerRow && !ReportProgress(static_cast<int>(y), count)) {
            worker.error = kErrCancelled;
            return FALSE;
        }
    }
    return TRUE;
}

// Ends a worker call with error 5.
template <class Worker>
inline BOOL BadArgument(Worker &worker) {
    worker.error = kErrBadArgument;
    return FALSE;
}

#endif
