/* Pexilar 3.0 public interface: png. Include pexilar30.h. */
#ifndef PEXILAR30_PNG_H
#define PEXILAR30_PNG_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

#endif
