// Exported entries of the EXIF interface: each forwards to its frame.
#include "core/frame.h"
#include "core/workers.h"
#include "libcodecs/metadata/exif.h"
#include "pexilar30.h"

#include <memory>
#include <new>

namespace {

// A query on a handle: a null handle, one that is not a live EXIF handle, or
// null outputs are error 5; outputs start cleared.
template <class Out, class Body>
BOOL OnExif(void *handle, Out **text, int *length, Body &&body) {
    // Each output is cleared if it is present, even when the other is null and the call is about
    // to fail. Out is char for the text queries and void for the HGLOBAL ones, as HGLOBAL is a
    // void pointer.
    if (text) *text = nullptr;
    if (length) *length = 0;
    // The second argument of Object adds the outputs to the handle check, so body can write both
    // without testing them. It gets the handle as const, and its error goes to the worker of this
    // call, not to the handle.
    return RunFrame<BasicWorker>(FALSE, Object<CPXEXIFBase>(handle, text && length),
                                 [&](BasicWorker &w, const CPXEXIFBase &h) { return body(h, w.error); });
}

}  // namespace

void *PX_STDCALL _PX3EXIFInitialize(HPX3IO source, int directory, int flags) {
    return ApiFrameIO<void *>(nullptr, source, [&](CPXThreadState &state, int &error, CPXIO &io) -> void * {
        // The pointer owns the object until it is published, so each early return frees it. The
        // nothrow form turns a failed allocation into kErrNoMemory instead of an exception.
        std::unique_ptr<CPXEXIFBase> handle(new (std::nothrow) CPXEXIFBase);
        if (!handle) {
            error = kErrNoMemory;
            return nullptr;
        }
        BOOL ok = handle->Initialize(io, directory, flags, state);
        // Copied before the result is tested, because a failing return destroys the handle and its
        // code with it.
        error = handle->error;
        if (!ok) return nullptr;
        // Ownership leaves this function here; the caller ends it with _PX3EXIFRelease.
        return PublishLineState(std::move(handle));
    });
}

BOOL PX_STDCALL _PX3EXIFGetString(void *handle, int tag, int selector, char **text, int *length) {
    return OnExif(handle, text, length, [&](const CPXEXIFBase &h, int &error) {
        return h.GetString(tag, selector, text, length, error);
    });
}

BOOL PX_STDCALL _PX3EXIFGetTagList(void *handle, char **text, int *length, int flags) {
    return OnExif(handle, text, length,
                  [&](const CPXEXIFBase &h, int &error) { return h.GetTagList(text, length, flags, error); });
}

BOOL PX_STDCALL _PX3EXIFGetThumbnail(void *handle, HGLOBAL *data, int *length) {
    return OnExif(handle, data, length, [&](const CPXEXIFBase &h, int &error) -> BOOL {
        // The thumbnail stays the handle's.
        if (!h.thumbnail) {
            // A missing thumbnail is reported with the code kept in the handle, not with one
            // chosen by this query.
            error = h.error;
            return FALSE;
        }
        *data = h.thumbnail;
        *length = static_cast<int>(h.thumbnailLength);
        return TRUE;
    });
}

BOOL PX_STDCALL _PX3EXIFGetUserComment(void *handle, HGLOBAL *data, int *length) {
    return OnExif(handle, data, length, [&](const CPXEXIFBase &h, int &error) {
        // The comment goes through CopyBlock, whereas the thumbnail query lends out the handle's
        // own block.
        return h.CopyBlock(h.userComment, h.userCommentLength, data, length, error);
    });
}

BOOL PX_STDCALL _PX3EXIFRelease(void *handle) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &, int &error) -> BOOL {
        // Releasing null succeeds and does nothing, though the queries treat a null handle as an
        // error.
        if (!handle) return TRUE;
        // The pointer is only cast here, not read. If it cannot be reclaimed, the caller gets the
        // same code as a query on a bad handle.
        if (!ReclaimLineState(static_cast<CPXEXIFBase *>(handle))) {
            error = kErrBadArgument;
            return FALSE;
        }
        return TRUE;
    });
}
