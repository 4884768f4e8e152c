// The former name of the worker frame, kept so code written against it still
// builds: new entries call RunFrame (core/frame.h) directly.
#ifndef PX_CORE_WORKER_FRAME_H
#define PX_CORE_WORKER_FRAME_H

#include "core/frame.h"

template <class Worker, class T, class Call>
T WorkerFrame(T failValue, Call &&call) {
    return RunFrame<Worker, T>(failValue, static_cast<Call &&>(call));
}

#endif
