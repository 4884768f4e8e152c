/*
 * Accepts a printf-style message and drops it without reading the variadic arguments.
 */
#include "core/debug.h"

void DebugMessage(int level, const char *format, ...) {
    (void)level;
    (void)format;
}
