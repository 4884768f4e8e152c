// The GDI test hooks of the library's tests, on real Windows GDI: live GDI
// objects are counted by the system; the hooks that change a DC's
// capabilities or make one call fail belong to our own layer and have no
// Windows counterpart, so they report that they could not act (the tests
// that need them are listed in tests/win32/wine_pending.txt).
#ifndef PX_TESTS_WIN32_GDI_TEST_HOOKS_H
#define PX_TESTS_WIN32_GDI_TEST_HOOKS_H

#include <windows.h>

#include <cstddef>

namespace pxw {

inline bool SetDcCapsForTest(HDC, int) { return false; }

inline void FailNextCall(const char *) {}

// Wine answers 0 whatever is alive, so there the leak checks hold trivially;
// Windows counts.
inline size_t LiveGdiObjects() { return GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS); }

}  // namespace pxw

#endif
