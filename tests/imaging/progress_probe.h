// Installs a progress callback for one test: counts the calls, remembers the
// last (row, count) and cancels on the call numbered cancelAt (0: never).
#ifndef PX_TESTS_IMAGING_PROGRESS_PROBE_H
#define PX_TESTS_IMAGING_PROGRESS_PROBE_H

#include "pexilar30.h"

#include <utility>
#include <vector>

struct ProgressProbe {
    explicit ProgressProbe(int cancelAtCall = 0) : cancelAt(cancelAtCall) {
        _PX3SetCallback(&ProgressProbe::Callback, reinterpret_cast<UINT_PTR>(this));
    }
    ~ProgressProbe() { _PX3SetCallback(nullptr, 0); }
    ProgressProbe(const ProgressProbe &) = delete;
    ProgressProbe &operator=(const ProgressProbe &) = delete;

    static BOOL PX_STDCALL Callback(INT32 row, INT32 count, UINT_PTR user) {
        auto *self = reinterpret_cast<ProgressProbe *>(user);
        self->calls.emplace_back(row, count);
        return self->cancelAt != 0 && static_cast<int>(self->calls.size()) == self->cancelAt ? FALSE : TRUE;
    }

    int cancelAt;
    std::vector<std::pair<int, int>> calls;
};

#endif
