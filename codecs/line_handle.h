// The handle of a line-by-line reader or writer: a zeroed GlobalAlloc block
// holding the codec's own copy of the source or destination (which therefore
// must stay open until the handle is destroyed), the codec object and a count
// of rows moved.
#ifndef PX_CODECS_LINE_HANDLE_H
#define PX_CODECS_LINE_HANDLE_H

#include "core/errors.h"
#include "core/io/cpxio.h"
#include "core/progress.h"
#include "pexilar_win.h"

#include <new>

template <class Codec>
struct LineHandle {
    CPXIO *io;
    Codec *codec;
    UINT32 rows;
};

// A handle with a fresh codec bound to a copy of `io`; null when memory runs out.
template <class Codec>
LineHandle<Codec> *NewLineHandle(CPXIO &io) {
    auto *handle = static_cast<LineHandle<Codec> *>(GlobalAlloc(GPTR, sizeof(LineHandle<Codec>)));
    if (!handle) return nullptr;
    handle->io = new (std::nothrow) CPXIO(io);
    if (handle->io) handle->codec = new (std::nothrow) Codec(*handle->io);
    if (!handle->codec) {
        delete handle->io;
        GlobalFree(handle);
        return nullptr;
    }
    return handle;
}

template <class Codec>
void FreeLineHandle(LineHandle<Codec> *handle) {
    if (!handle) return;
    delete handle->codec;
    delete handle->io;
    GlobalFree(handle);
}

// A new handle whose codec `open(codec)` has set up; `open` returns an API
// error, and on any failure the handle is freed and null returned.
template <class Codec, class Open>
LineHandle<Codec> *OpenLineHandle(CPXIO &io, int &error, Open &&open) {
    LineHandle<Codec> *handle = NewLineHandle<Codec>(io);
    if (!handle) {
        error = kErrNoMemory;
        return nullptr;
    }
    error = open(*handle->codec);
    if (error != kErrNone) {
        FreeLineHandle(handle);
        return nullptr;
    }
    return handle;
}

// The Destroy step of a handle whose codec has nothing left to write.
template <class Codec>
BOOL DestroyLineHandle(LineHandle<Codec> *handle, int &error) {
    if (!handle) {
        error = kErrBadArgument;
        return FALSE;
    }
    FreeLineHandle(handle);
    error = kErrNone;
    return TRUE;
}

// Feeds the `height` packed rows of `image` to writeRow(row), which returns
// false on failure (with `error` set), reporting progress after each row.
template <class WriteRow>
bool WriteImageRows(int &error, const BYTE *image, UINT32 height, size_t rowBytes, WriteRow &&writeRow) {
    for (UINT32 i = 0; i < height; ++i) {
        if (!writeRow(image + i * rowBytes)) return false;
        if (!ReportProgress(static_cast<int>(i), static_cast<int>(height))) {
            error = kErrCancelled;
            return false;
        }
    }
    return true;
}

#endif
