/* Pexilar 3.0 public interface: geometry. Include pexilar30.h. */
#ifndef PEXILAR30_GEOMETRY_H
#define PEXILAR30_GEOMETRY_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

#endif
