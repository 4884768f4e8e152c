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

#endif
