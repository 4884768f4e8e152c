// Thread-local storage and last error over POSIX threads.
#include "pexilar_win.h"
#include "kernel/tls_detach.h"

#include <cerrno>
#include <pthread.h>

namespace {
// Keeps each thread's last error in a thread_local variable and hands out pthread keys directly as
// TLS indexes. Slots come from PxwTlsAllocWithDetach, to which PxwTlsAlloc passes no callback, and
// one index serves all threads, each with its own value, until PxwTlsFree. The last error uses no
// slot, so it works before any is allocated.
thread_local DWORD t_lastError = 0;
}

extern "C" {

DWORD PxwGetLastError(void) { return t_lastError; }
void PxwSetLastError(DWORD code) { t_lastError = code; }

DWORD PxwTlsAlloc(void) { return PxwTlsAllocWithDetach(nullptr); }

LPVOID PxwTlsGetValue(DWORD index) {
    if (index == TLS_OUT_OF_INDEXES) {
        PxwSetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // As on Windows, a successful read clears the last error so that a null
    // value can be told from a failure.
    PxwSetLastError(ERROR_SUCCESS);
    return pthread_getspecific(static_cast<pthread_key_t>(index));
}

BOOL PxwTlsSetValue(DWORD index, LPVOID value) {
    if (index == TLS_OUT_OF_INDEXES) {
        PxwSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int rc = pthread_setspecific(static_cast<pthread_key_t>(index), value);
    if (rc != 0) {
        PxwSetLastError(rc == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

BOOL PxwTlsFree(DWORD index) {
    if (index == TLS_OUT_OF_INDEXES) {
        PxwSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Deleting a key runs no detach functions, so whatever threads still store in the slot must be
    // released by its owners first.
    return pthread_key_delete(static_cast<pthread_key_t>(index)) == 0 ? TRUE : FALSE;
}

}  // extern "C"

DWORD PxwTlsAllocWithDetach(void (*detach)(void *value)) {
    pthread_key_t key;
    if (pthread_key_create(&key, detach) != 0) {
        PxwSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return TLS_OUT_OF_INDEXES;
    }
    static_assert(sizeof(pthread_key_t) <= sizeof(DWORD), "pthread keys must fit a TLS index");
    // Such a key would look like a failed allocation to the caller, so it is given back.
    if (static_cast<DWORD>(key) == TLS_OUT_OF_INDEXES) {
        pthread_key_delete(key);
        return TLS_OUT_OF_INDEXES;
    }
    return static_cast<DWORD>(key);
}
