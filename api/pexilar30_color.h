/* Pexilar 3.0 public interface: color. Include pexilar30.h. */
#ifndef PEXILAR30_COLOR_H
#define PEXILAR30_COLOR_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

#endif
