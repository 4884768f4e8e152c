// An export's result together with the error it left, read right after the
// call, so a table of failing calls can check each call's own error code.
#ifndef PX_TESTS_IMAGING_CALL_OUTCOME_H
#define PX_TESTS_IMAGING_CALL_OUTCOME_H

#include "pexilar30.h"

struct CallOutcome {
    BOOL result;
    INT32 error;
};

inline CallOutcome Outcome(BOOL result) { return {result, _PX3GetLastError()}; }

#endif
