// Progress of an image operation, reported after each row (or span, or
// channel) it finishes.
#ifndef PX_IMAGING_ROW_PROGRESS_H
#define PX_IMAGING_ROW_PROGRESS_H

#include "core/progress.h"
#include "core/thread_state.h"

// Reports only when the thread had a callback when the operation began, and
// then under the depth-1 rule of ReportProgress.
class StepProgress {
public:
    StepProgress() {
        CPXThreadState *state = PeekThreadState();
        active_ = state && state->progressCallback;
    }
    // False when the callback asked to cancel (the caller ends with error 14).
    bool Done(int index, int count) const { return !active_ || ReportProgress(index, count); }

private:
    bool active_ = false;
};

#endif
