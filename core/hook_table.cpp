// The table of entry points handed to plug-in code. Its accessors act on the
// thread that calls them, not the thread that built the table.
#include "core/hook_table.h"

#include "core/caller_memory.h"
#include "core/thread_state.h"
#include "pexilar30.h"

namespace {

// Without a thread state this returns null and leaves *user unwritten.
PX3ProgressCallback PX_STDCALL HookGetProgress(UINT_PTR *user) {
    CPXThreadState *state = GetThreadState();
    if (!state) return nullptr;
    if (user) *user = state->progressUser;
    return state->progressCallback;
}

void PX_STDCALL HookGetAlloc(PX3AllocCallback *allocate, PX3ReallocCallback *reallocate, PX3FreeCallback *free,
                             UINT_PTR *user) {
    CPXThreadState *state = GetThreadState();
    // With no state the four outputs keep their old values, so a caller should preset them. Null
    // output pointers are skipped, which lets it ask for just some.
    if (!state) return;
    if (allocate) *allocate = state->readAlloc.allocate;
    if (reallocate) *reallocate = state->readAlloc.reallocate;
    if (free) *free = state->readAlloc.free;
    if (user) *user = state->readAlloc.user;
}

void PX_STDCALL HookSetError(INT32 code) { SetLastErrorCode(code); }

template <class F>
UINT_PTR Word(F *function) {
    // Function addresses are stored as integers so that they can share one array with the size and
    // value words.
    return reinterpret_cast<UINT_PTR>(function);
}

}  // namespace

UINT_PTR *NewExtHookTable(UINT32 value) {
    auto *table = static_cast<UINT_PTR *>(AllocCallerBlock(kHookWords * sizeof(UINT_PTR)));
    if (!table) return nullptr;
    // The size is in bytes: twelve 8-byte words give 96 on a 64-bit build.
    table[0] = kHookWords * sizeof(UINT_PTR);
    table[1] = value;
    // Plug-in code can find a function only by its index, so these slots must keep their order.
    table[2] = Word(&_PX3Read);
    table[3] = Word(&_PX3Write);
    table[4] = Word(&_PX3Seek);
    table[5] = Word(&_PX3GetPos);
    table[6] = Word(&_PX3GetSize);
    table[7] = Word(&_PX3EOF);
    table[8] = Word(&HookGetProgress);
    table[9] = Word(&HookGetAlloc);
    table[10] = Word(&HookSetError);
    table[11] = 0;
    return table;
}
