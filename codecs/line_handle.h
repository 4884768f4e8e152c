// The handle of a line-by-line reader or writer: a block holding the codec's
// own copy of the source or destination (which therefore
// must stay open until the handle is destroyed), the codec object and a count
// of rows moved.
#ifndef PX_CODECS_LINE_HANDLE_H
#define PX_CODECS_LINE_HANDLE_H

#include "core/errors.h"
#include "core/io/cpxio.h"
#include "core/line_registry.h"
#include "pexilar_win.h"

#include <memory>
#include <new>

template <class Codec>
struct LineHandle {
    std::unique_ptr<CPXIO> io;
    std::unique_ptr<Codec> codec;
    UINT32 rows = 0;
};

// A state with a fresh codec bound to a copy of `io`; null when memory runs
// out. Init publishes it once it is set up (core/line_registry.h).
template <class Codec>
std::unique_ptr<LineHandle<Codec>> NewLineHandle(CPXIO &io) {
    std::unique_ptr<LineHandle<Codec>> handle(new (std::nothrow) LineHandle<Codec>);
    if (handle) handle->io.reset(new (std::nothrow) CPXIO(io));
    if (handle && handle->io) handle->codec.reset(new (std::nothrow) Codec(*handle->io));
    if (!handle || !handle->codec) return nullptr;
    return handle;
}

// Takes a published handle back and frees it.
template <class Codec>
void FreeLineHandle(LineHandle<Codec> *handle) {
    ReclaimLineState(handle);
}

// A new published handle whose codec `open(codec)` has set up; `open`
// returns an API error, and on any failure null is returned.
template <class Codec, class Open>
LineHandle<Codec> *OpenLineHandle(CPXIO &io, int &error, Open &&open) {
    std::unique_ptr<LineHandle<Codec>> handle = NewLineHandle<Codec>(io);
    if (!handle) {
        error = kErrNoMemory;
        return nullptr;
    }
    error = open(*handle->codec);
    if (error != kErrNone) return nullptr;
    return PublishLineState(std::move(handle));
}

// The Destroy step of a handle whose codec has nothing left to write.
template <class Codec>
BOOL DestroyLineHandle(LineHandle<Codec> *handle, int &error) {
    if (!handle) {
        error = kErrBadArgument;
        return FALSE;
    }
    if (!ReclaimLineState(handle)) {
        error = kErrInvalidIO;
        return FALSE;
    }
    error = kErrNone;
    return TRUE;
}

#endif
