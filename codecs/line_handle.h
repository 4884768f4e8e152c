// The handle of a line-by-line reader or writer: a zeroed GlobalAlloc block
// holding the codec's own copy of the source or destination (which therefore
// must stay open until the handle is destroyed), the codec object and a count
// of rows moved.
#ifndef PX_CODECS_LINE_HANDLE_H
#define PX_CODECS_LINE_HANDLE_H

#include "core/io/cpxio.h"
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

#endif
