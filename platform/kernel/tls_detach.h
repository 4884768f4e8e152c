// Internal to the layer and the library: the thread-detach notification.
#ifndef PXW_TLS_DETACH_H
#define PXW_TLS_DETACH_H

#include "pexilar_win.h"

// Allocates a thread-local slot whose `detach` function runs when a thread
// that holds a non-null value in it ends: the part of a DLL's thread-detach
// notification that the library needs. The slot already reads null when
// `detach` runs, which receives the value it held.
DWORD PxwTlsAllocWithDetach(void (*detach)(void *value));

#endif
