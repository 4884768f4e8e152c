// The frame every export runs in: find the thread's state, run the work,
// store its error code, and let no exception out.
#ifndef PX_CORE_FRAME_H
#define PX_CORE_FRAME_H

#include "core/debug.h"
#include "core/errors.h"
#include "core/exceptions.h"
#include "core/io/cpxio.h"
#include "core/thread_state.h"

#include <new>
#include <stdexcept>

// Turns an exception that reached a frame into an error code.
int ErrorFromCurrentException() noexcept;

// Runs body(state, error) and stores `error` as the thread's last error. With
// no thread state the frame returns `failValue` at once and stores nothing. An
// exception ends the call with `failValue` and the code it maps to.
template <class T, class Body>
T ApiFrame(T failValue, Body &&body) {
    CPXThreadState *state = GetThreadState();
    if (!state) return failValue;
    int error = kErrNone;
    T result = failValue;
    try {
        result = body(*state, error);
    } catch (...) {
        error = ErrorFromCurrentException();
        result = failValue;
    }
    state->lastError = error;
    return result;
}

// The same for a call that reads or writes: a null handle is error 5, a handle
// that is not a live source or destination error 38; the body gets a CPXIO
// over it.
template <class T, class Body>
T ApiFrameIO(T failValue, void *handle, Body &&body) {
    return ApiFrame(failValue, [&](CPXThreadState &state, int &error) -> T {
        if (!handle) {
            error = kErrBadArgument;
            return failValue;
        }
        CPXIO io(handle);
        if (!io.IsValid()) {
            error = kErrInvalidIO;
            return failValue;
        }
        return body(state, error, io);
    });
}

#endif
