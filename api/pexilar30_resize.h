/* Pexilar 3.0 public interface: resize. Include pexilar30.h. */
#ifndef PEXILAR30_RESIZE_H
#define PEXILAR30_RESIZE_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

#endif
