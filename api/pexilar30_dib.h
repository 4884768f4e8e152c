/* Pexilar 3.0 public interface: dib. Include pexilar30.h. */
#ifndef PEXILAR30_DIB_H
#define PEXILAR30_DIB_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

#endif
