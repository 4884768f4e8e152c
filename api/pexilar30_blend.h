/* Pexilar 3.0 public interface: blend. Include pexilar30.h. */
#ifndef PEXILAR30_BLEND_H
#define PEXILAR30_BLEND_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

#endif
