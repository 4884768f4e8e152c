// The caller callbacks that the thread state keeps (their types are the
// public header's).
#ifndef PX_CORE_CALLBACKS_H
#define PX_CORE_CALLBACKS_H

#include "pexilar30.h"

struct ReadAllocCallbacks {
    PX3AllocCallback allocate = nullptr;
    PX3ReallocCallback reallocate = nullptr;
    PX3FreeCallback free = nullptr;
    UINT_PTR user = 0;
};

#endif
