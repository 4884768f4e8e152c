#ifndef PX_CORE_HOOK_TABLE_H
#define PX_CORE_HOOK_TABLE_H

#include "pexilar_win.h"

inline constexpr int kHookWords = 12;

// A new hook table (a GlobalAlloc block of twelve pointer-sized words), or
// null when it cannot be allocated.
UINT_PTR *NewExtHookTable(UINT32 value);

#endif
