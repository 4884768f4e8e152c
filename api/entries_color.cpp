// Exported entries of colour matching and the channel and colour conversions.
#include "core/caller_memory.h"
#include "core/frame.h"
#include "imaging/color_match/color_match.h"
#include "pexilar30.h"

#include <new>

// ---- colour matching ----

// The handle is a small fixed block holding the matcher's address.
static CPXColorMatch *&MatcherIn(HPX3COLORMATCHER handle) { return *static_cast<CPXColorMatch **>(handle); }

HPX3COLORMATCHER PX_STDCALL _PX3CreateColorMatcher(const RGBQUAD *palette, UINT32 count) {
    return ApiFrame<HPX3COLORMATCHER>(nullptr, [&](CPXThreadState &, int &error) -> HPX3COLORMATCHER {
        HGLOBAL block = AllocCallerBlock(sizeof(CPXColorMatch *));
        CPXColorMatch *matcher = block ? new (std::nothrow) CPXColorMatch : nullptr;
        if (!matcher) {
            if (block) GlobalFree(block);
            error = kErrNoMemory;
            return nullptr;
        }
        MatcherIn(block) = matcher;
        matcher->SetPalette(palette, count);
        return block;
    });
}

INT32 PX_STDCALL _PX3FindClosestColor(HPX3COLORMATCHER handle, INT32 red, INT32 green, INT32 blue) {
    return ApiFrame<INT32>(0, [&](CPXThreadState &, int &error) -> INT32 {
        if (!handle) {
            error = kErrBadArgument;
            return -1;
        }
        CPXColorMatch *matcher = MatcherIn(handle);
        return matcher ? matcher->FindClosest(red, green, blue) : 0;
    });
}

BOOL PX_STDCALL _PX3DestroyColorMatcher(HPX3COLORMATCHER handle) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &, int &error) -> BOOL {
        if (!handle) {
            error = kErrBadArgument;
            return FALSE;
        }
        delete MatcherIn(handle);
        GlobalFree(handle);
        return TRUE;
    });
}

BOOL PX_STDCALL _PX3ColorCompare(DWORD colour1, DWORD colour2, UINT32 tolerance) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &, int &) -> BOOL {
        return ColorsMatch(colour1, colour2, tolerance) ? TRUE : FALSE;
    });
}
