// The thread's TIFF settings as the setter exports change them.
#ifndef PX_LIBCODECS_TIFF_TIFF_SETTINGS_H
#define PX_LIBCODECS_TIFF_TIFF_SETTINGS_H

#include "core/errors.h"
#include "core/frame.h"
#include "core/thread_state.h"
#include "pexilar_win.h"

// Runs change(settings, error) on the calling thread's TIFF settings in the
// settings frame: without a thread state FALSE, nothing done; the last error
// becomes `error` only when the change sets it.
template <class Change>
BOOL TiffSetting(Change &&change) {
    return SettingFrame<BOOL>(FALSE, [&](CPXThreadState &state, int &error) { return change(state.tiff, error); });
}

// Replaces the block of tag 700, 32932, 33723 or 34377 with a copy of the
// data (emptied for null data, or when no copy can be had): TRUE, error 0.
// Other tags: FALSE, error 54.
BOOL SetTiffBlock(TiffThreadSettings &settings, int tag, const void *data, UINT32 length, int &error);

// Appends a caller-defined output tag with copies of its values.
BOOL AddTiffOutputTag(TiffThreadSettings &settings, int tag, int count, int type, const VARIANT *values,
                      int &error);

#endif
