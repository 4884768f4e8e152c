/* Pexilar 3.0 public interface: ownformats. Include pexilar30.h. */
#ifndef PEXILAR30_OWNFORMATS_H
#define PEXILAR30_OWNFORMATS_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

#endif
