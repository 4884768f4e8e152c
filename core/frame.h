// The frame every export runs in: find the thread's state, run the work,
// store its error code, and let no exception out.
#ifndef PX_CORE_FRAME_H
#define PX_CORE_FRAME_H

#include "core/debug.h"
#include "core/errors.h"
#include "core/exceptions.h"
#include "core/io/cpxio.h"
#include "core/line_registry.h"
#include "core/thread_state.h"

#include <new>
#include <stdexcept>
#include <type_traits>

// Turns an exception that reached a frame into an error code.
int ErrorFromCurrentException() noexcept;

namespace frame_detail {

// An error that leaves the thread's last error as it was.
inline constexpr int kKeepLastError = -1;

// Runs body(state, error) with `error` starting at `initial`, and stores it as
// the thread's last error unless it is kKeepLastError. With no thread state
// the call returns `failValue` at once and stores nothing. An exception ends
// the call with `failValue` and the code it maps to.
template <class T, class Body>
T RunOnState(T failValue, int initial, Body &body) {
    CPXThreadState *state = GetThreadState();
    if (!state) return failValue;
    int error = initial;
    T result = failValue;
    try {
        result = body(*state, error);
    } catch (...) {
        error = ErrorFromCurrentException();
        result = failValue;
    }
    if (error != kKeepLastError) state->lastError = error;
    return result;
}

}  // namespace frame_detail

// Runs body(state, error) and stores `error` (0 unless the body sets it) as
// the thread's last error.
template <class T, class Body>
T ApiFrame(T failValue, Body &&body) {
    return frame_detail::RunOnState<T>(failValue, kErrNone, body);
}

// The frame of the settings exports, which work on the thread's fields
// directly: the last error stays as it was unless the body sets `error`.
template <class T, class Body>
T SettingFrame(T failValue, Body &&body) {
    return frame_detail::RunOnState<T>(failValue, frame_detail::kKeepLastError, body);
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

// ---- The adapter every entry uses: build the worker, run it, store its error.
//
//   RunFrame<Worker>(failValue, body)                  body(worker)
//   RunFrame<Worker>(failValue, Io(handle), body)      body(worker, io)
//   RunFrame<Worker>(failValue, Lines<S>(handle), body) body(worker, S *lines)
//   RunFrame<S>(failValue, Object<S>(handle), body)    body(S &object)
//   RunFrame<Worker>(failValue, Object<S>(handle), body) body(worker, S &object)
//
// Each body may take the thread's CPXThreadState & as its last parameter, and
// a worker constructible from CPXThreadState & is built with it, so nothing
// below the frame looks the state up again. The worker lives on the frame's
// stack for the call (a codec raises the call depth for its lifetime); its
// error field becomes the thread's last error.

// A source or destination handle: null gives 5, one that is not live 38.
struct IoHandleArg {
    void *handle;
};
inline IoHandleArg Io(void *handle) { return {handle}; }

// A line handle whose state is an S; the body receives it as S *. A null
// handle reaches the body (each codec has its code for it); one that is not
// a live handle of this kind gives 38.
template <class S>
struct LineHandleArg {
    void *handle;
};
template <class S>
LineHandleArg<S> Lines(void *handle) {
    return {handle};
}

// An object handle (a metadata manager, reader or writer) whose object is a
// live S, looked up in the handle registry before it is touched. A null
// handle, one that is not a live S, or arguments that are not `argumentsOk`
// end the call with error 5, the code these objects' calls give a bad handle.
// With the object itself as the worker its error field becomes the call's.
template <class S>
struct ObjectHandleArg {
    S *object;
    bool argumentsOk;
};
template <class S>
S *LiveObject(void *handle) {
    return handle && IsLiveLineHandle(handle, LineKindOf<S>()) ? static_cast<S *>(handle) : nullptr;
}
template <class S>
ObjectHandleArg<S> Object(void *handle, bool argumentsOk = true) {
    return {LiveObject<S>(handle), argumentsOk};
}
// The same for an object already looked up (null when it was not live).
template <class S>
ObjectHandleArg<S> FoundObject(S *object, bool argumentsOk = true) {
    return {object, argumentsOk};
}

namespace frame_detail {

template <class Worker>
Worker MakeWorker(CPXThreadState &state) {
    if constexpr (std::is_constructible_v<Worker, CPXThreadState &>)
        return Worker(state);
    else
        return Worker();
}

template <class T, class Body, class... A>
T Invoke(Body &body, CPXThreadState &state, A &...args) {
    if constexpr (std::is_invocable_v<Body &, A &..., CPXThreadState &>)
        return body(args..., state);
    else
        return body(args...);
}

template <class Worker, class T, class Body, class... A>
T RunWorker(CPXThreadState &state, int &error, Body &body, A &...args) {
    Worker worker = MakeWorker<Worker>(state);
    T result = Invoke<T>(body, state, worker, args...);
    error = worker.error;
    return result;
}

}  // namespace frame_detail

template <class Worker, class T, class Body>
T RunFrame(T failValue, Body &&body) {
    return ApiFrame<T>(failValue, [&](CPXThreadState &state, int &error) -> T {
        return frame_detail::RunWorker<Worker, T>(state, error, body);
    });
}

template <class Worker, class T, class Body>
T RunFrame(T failValue, IoHandleArg target, Body &&body) {
    return ApiFrameIO<T>(failValue, target.handle, [&](CPXThreadState &state, int &error, CPXIO &io) -> T {
        return frame_detail::RunWorker<Worker, T>(state, error, body, io);
    });
}

template <class Worker, class T, class S, class Body>
T RunFrame(T failValue, LineHandleArg<S> target, Body &&body) {
    return ApiFrame<T>(failValue, [&](CPXThreadState &state, int &error) -> T {
        if (target.handle && !IsLiveLineHandle(target.handle, LineKindOf<S>())) {
            error = kErrInvalidIO;
            return failValue;
        }
        S *lines = static_cast<S *>(target.handle);
        return frame_detail::RunWorker<Worker, T>(state, error, body, lines);
    });
}

template <class Worker, class T, class S, class Body>
T RunFrame(T failValue, ObjectHandleArg<S> target, Body &&body) {
    return ApiFrame<T>(failValue, [&](CPXThreadState &state, int &error) -> T {
        if (!target.object || !target.argumentsOk) {
            error = kErrBadArgument;
            return failValue;
        }
        S &object = *target.object;
        if constexpr (std::is_same_v<Worker, S>) {
            T result = frame_detail::Invoke<T>(body, state, object);
            error = object.error;
            return result;
        } else {
            return frame_detail::RunWorker<Worker, T>(state, error, body, object);
        }
    });
}

#endif
