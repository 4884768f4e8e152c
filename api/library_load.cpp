// The library's load and unload steps, in one place and in one order: first
// the thread-state registry (the thread-local slot, the list of states and its
// lock), then the byte blending table. (The IPTC dataset names are constant
// data and need no step.) One static object runs them, so they happen before
// any export can be called, whatever order the linker gives other objects'
// initialisers; its destructor is the unload teardown.
#include "core/thread_state.h"
#include "imaging/blend/alpha_table.h"
#include "pexilar_win.h"

namespace {

struct LibraryLoad {
    LibraryLoad() {
        BuildThreadStateRegistry();
        FillAlphaTable();
    }
    ~LibraryLoad() { TearDownThreadStateRegistry(); }
};

LibraryLoad g_libraryLoad;

}  // namespace

// Referenced by the link of programs that take the library's objects from the
// static archive, so that this object (and with it the load steps) is linked.
extern "C" const int px3_library_load_anchor = 1;

#ifdef _WIN32
// Process and thread attach do nothing: a thread gets its state on its first
// call. Thread detach frees the ending thread's state; process detach leaves
// the teardown to the static destructor above, which runs after this.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_THREAD_DETACH) DetachThreadState();
    return TRUE;
}
#endif
