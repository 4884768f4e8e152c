// A program that links the library's objects itself gets no DllMain: this
// TLS callback passes it the same thread-detach notification, so the tests
// of the thread state see what the DLL does when a thread ends.
#include "core/thread_state.h"

#include <windows.h>

namespace {

void NTAPI OnThreadEvent(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_DETACH) DetachThreadState();
}

}  // namespace

extern "C" {
// The loader calls every callback placed between the CRT's .CRT$XLA and
// .CRT$XLZ markers, for each thread that starts or ends.
__attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK px3_thread_detach_callback = OnThreadEvent;
}
