// The thread-state registry: one thread-local slot, the list of every state
// and the lock that guards that list (the library's only lock).
#include "core/thread_state.h"

#include "core/exceptions.h"
#include "pexilar_win.h"
#ifndef _WIN32
#include "kernel/tls_detach.h"
#endif

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

namespace {

void ThreadDetach(void *value);

// Constant-initialised, so that it reads as "no slot" before the registry is
// built and after it is torn down.
std::atomic<DWORD> g_slot{TLS_OUT_OF_INDEXES};

class ThreadStateRegistry {
public:
    ThreadStateRegistry() {
        InitializeCriticalSection(&lock_);
#ifdef _WIN32
        g_slot = TlsAlloc();
#else
        g_slot = PxwTlsAllocWithDetach(&ThreadDetach);
#endif
    }

    // The unload teardown: no state survives it, and the slot reads as
    // invalid afterwards so that a late call finds no state.
    ~ThreadStateRegistry() {
        DWORD slot = g_slot.exchange(TLS_OUT_OF_INDEXES);
        if (slot != TLS_OUT_OF_INDEXES) TlsFree(slot);
        EnterCriticalSection(&lock_);
        for (CPXThreadState *state : states_) delete state;
        states_.clear();
        LeaveCriticalSection(&lock_);
        DeleteCriticalSection(&lock_);
    }

    bool Add(CPXThreadState *state) {
        EnterCriticalSection(&lock_);
        bool ok = true;
        try {
            states_.push_back(state);
        } catch (const std::bad_alloc &) {
            ok = false;
        }
        LeaveCriticalSection(&lock_);
        return ok;
    }

    // Removes the state from the list; whoever removes it frees it, so a state
    // is freed once even when a thread ends while the library unloads.
    void RemoveAndFree(CPXThreadState *state) {
        if (g_slot.load(std::memory_order_relaxed) == TLS_OUT_OF_INDEXES) return;
        EnterCriticalSection(&lock_);
        auto it = std::remove(states_.begin(), states_.end(), state);
        bool found = it != states_.end();
        states_.erase(it, states_.end());
        if (found) delete state;
        LeaveCriticalSection(&lock_);
    }

    size_t Count() {
        if (g_slot.load(std::memory_order_relaxed) == TLS_OUT_OF_INDEXES) return 0;
        EnterCriticalSection(&lock_);
        size_t n = states_.size();
        LeaveCriticalSection(&lock_);
        return n;
    }

private:
    CRITICAL_SECTION lock_;
    std::vector<CPXThreadState *> states_;
};

// Built and torn down explicitly by the library's load and unload steps
// (LibraryLoad), so that it comes first, before any other load-time work.
alignas(ThreadStateRegistry) unsigned char g_registryStorage[sizeof(ThreadStateRegistry)];

ThreadStateRegistry &Registry() { return *std::launder(reinterpret_cast<ThreadStateRegistry *>(g_registryStorage)); }

std::atomic<int> g_debugLevel{0};

// A thread ended with a state in its slot (the slot already reads null): the
// thread-detach steps. Calls no export, which would build a fresh state.
void ThreadDetach(void *value) {
    auto *state = static_cast<CPXThreadState *>(value);
    state->jpeg.inputMarkers.Clear();
    state->jpeg.outputMarkers.Clear();
    state->png.inputText.clear();
    state->png.outputText.clear();
    Registry().RemoveAndFree(state);
}

}  // namespace

CPXThreadState *PeekThreadState() {
    DWORD slot = g_slot.load(std::memory_order_relaxed);
    if (slot == TLS_OUT_OF_INDEXES) return nullptr;
    return static_cast<CPXThreadState *>(TlsGetValue(slot));
}

CPXThreadState *GetThreadState() {
    DWORD slot = g_slot.load(std::memory_order_relaxed);
    if (slot == TLS_OUT_OF_INDEXES) return nullptr;
    if (auto *state = static_cast<CPXThreadState *>(TlsGetValue(slot))) return state;
    CPXThreadState *state = nullptr;
    try {
        state = new CPXThreadState;
        if (!TlsSetValue(slot, state)) throw TlsException{GetLastError()};
    } catch (...) {
        delete state;
        return nullptr;
    }
    if (!Registry().Add(state)) {
        TlsSetValue(slot, nullptr);
        delete state;
        return nullptr;
    }
    return state;
}

void SetLastErrorCode(int code) {
    if (CPXThreadState *state = GetThreadState()) state->lastError = code;
}

void IncrementCallDepth() {
    if (CPXThreadState *state = GetThreadState()) ++state->callDepth;
}

void DecrementCallDepth() {
    if (CPXThreadState *state = GetThreadState()) --state->callDepth;
}

int ReleaseThreadState() {
    CPXThreadState *state = PeekThreadState();
    if (!state) return 0;
    try {
        if (!TlsSetValue(g_slot.load(std::memory_order_relaxed), nullptr)) throw TlsException{GetLastError()};
    } catch (const TlsException &) {
        return 0;
    }
    Registry().RemoveAndFree(state);
    return 1;
}

size_t RegisteredThreadStateCount() { return Registry().Count(); }

void BuildThreadStateRegistry() { new (g_registryStorage) ThreadStateRegistry; }

void TearDownThreadStateRegistry() { Registry().~ThreadStateRegistry(); }

#ifdef _WIN32
void DetachThreadState() {
    DWORD slot = g_slot.load(std::memory_order_relaxed);
    if (slot == TLS_OUT_OF_INDEXES) return;
    if (void *state = TlsGetValue(slot)) {
        TlsSetValue(slot, nullptr);
        ThreadDetach(state);
    }
}
#endif

int SetDebugLevel(int level) {
    g_debugLevel.store(level, std::memory_order_relaxed);
    return level;
}
