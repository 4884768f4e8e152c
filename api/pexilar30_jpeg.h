/* Pexilar 3.0 public interface: jpeg. Include pexilar30.h. */
#ifndef PEXILAR30_JPEG_H
#define PEXILAR30_JPEG_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

#endif
