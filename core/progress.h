// Progress reporting: only the outermost operation of a thread reports.
#ifndef PX_CORE_PROGRESS_H
#define PX_CORE_PROGRESS_H

#include "core/thread_state.h"

// Calls the thread's progress callback with (row, rowCount, user value) when
// the thread's call depth is exactly 1. Returns false when the callback asked
// to cancel; the caller then ends with error 14.
inline bool ReportProgress(int row, int rowCount) {
    CPXThreadState *state = GetThreadState();
    if (!state || state->callDepth != 1 || !state->progressCallback) return true;
    return state->progressCallback(row, rowCount, state->progressUser) != 0;
}

// Progress of one operation, reported after each row (or span, or channel) it
// finishes. It asks only when the thread had a callback as the work began, so
// a loop without one costs a flag test a row; then the rule above applies.
class StepProgress {
public:
    StepProgress() {
        CPXThreadState *state = PeekThreadState();
        active_ = state && state->progressCallback;
    }
    // False when the callback asked to cancel (the caller ends with error 14).
    bool Done(int index, int count) const { return !active_ || ReportProgress(index, count); }
    // Whether a callback may be asked at all.
    bool Active() const { return active_; }

private:
    bool active_ = false;
};

#endif
