#ifndef PX_CORE_DEBUG_H
#define PX_CORE_DEBUG_H

// The library's diagnostic sink. Levels run from 0 to 3; every message is
// discarded (the library prints nothing), but callers still format and pass
// what they would report, so the sink is the one place to hook when debugging.
void DebugMessage(int level, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

#endif
