// The thread's TIFF settings as the setter exports change them.
#ifndef PX_LIBCODECS_TIFF_TIFF_SETTINGS_H
#define PX_LIBCODECS_TIFF_TIFF_SETTINGS_H

#include "core/errors.h"
#include "core/thread_state.h"
#include "pexilar_win.h"

// Runs change(settings, error) on the calling thread's TIFF settings. Without
// a thread state: FALSE, nothing done. The last error becomes `error` only
// when the change sets it (it starts as "keep").
template <class Change>
BOOL TiffSetting(Change &&change) {
    CPXThreadState *state = GetThreadState();
    if (!state) return FALSE;
    constexpr int kKeep = -1;
    int error = kKeep;
    BOOL result = FALSE;
    try {
        result = change(state->tiff, error);
    } catch (...) {
        error = kErrNoMemory;
        result = FALSE;
    }
    if (error != kKeep) state->lastError = error;
    return result;
}

// Replaces the block of tag 700, 32932, 33723 or 34377 with a copy of the
// data (emptied for null data, or when no copy can be had): TRUE, error 0.
// Other tags: FALSE, error 54.
BOOL SetTiffBlock(TiffThreadSettings &settings, int tag, const void *data, UINT32 length, int &error);

// Appends a caller-defined output tag with copies of its values.
BOOL AddTiffOutputTag(TiffThreadSettings &settings, int tag, int count, int type, const VARIANT *values,
                      int &error);

#endif
