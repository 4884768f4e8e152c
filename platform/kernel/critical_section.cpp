// Critical sections: recursive mutexes, as Windows critical sections are.
#include "pexilar_win.h"

#include <pthread.h>

namespace {
// Each call works on a pthread mutex kept inside the caller's own CRITICAL_SECTION, so nothing is
// allocated and the structure must stay at one address from initialization, which comes first,
// until deletion.
pthread_mutex_t *MutexOf(LPCRITICAL_SECTION cs) { return reinterpret_cast<pthread_mutex_t *>(cs->opaque); }
static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION), "CRITICAL_SECTION too small");
static_assert(alignof(pthread_mutex_t) <= alignof(CRITICAL_SECTION), "CRITICAL_SECTION misaligned");
}  // namespace

extern "C" {

void PxwInitializeCriticalSection(LPCRITICAL_SECTION cs) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // The owning thread may enter again, and must leave once per entry before another thread gets
    // in.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(MutexOf(cs), &attr);
    pthread_mutexattr_destroy(&attr);
}

void PxwEnterCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_lock(MutexOf(cs)); }
void PxwLeaveCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_unlock(MutexOf(cs)); }
void PxwDeleteCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_destroy(MutexOf(cs)); }

}  // extern "C"
