/* Pexilar 3.0 public interface: codecs. Include pexilar30.h. */
#ifndef PEXILAR30_CODECS_H
#define PEXILAR30_CODECS_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

#endif
