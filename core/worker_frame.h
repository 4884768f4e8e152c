// The frame of an export whose whole work is one worker method: build the
// worker on the stack, call it, store its error code.
#ifndef PX_CORE_WORKER_FRAME_H
#define PX_CORE_WORKER_FRAME_H

#include "core/frame.h"

template <class Worker, class T, class Call>
T WorkerFrame(T failValue, Call &&call) {
    return ApiFrame<T>(failValue, [&](CPXThreadState &, int &error) -> T {
        Worker worker;
        T result = call(worker);
        error = worker.error;
        return result;
    });
}

#endif
