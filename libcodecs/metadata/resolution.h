// Converting a resolution between the conventions of JFIF, TIFF, PNG, plain
// pixels per centimetre and the DIB header.
#ifndef PX_LIBCODECS_METADATA_RESOLUTION_H
#define PX_LIBCODECS_METADATA_RESOLUTION_H

#include "pexilar30.h"

// The conventions a ResolutionRecord's unit code is read in.
enum ResolutionConvention : int {
    kResolutionJfif = 0,     // unit 0 aspect only, 1 per inch, 2 per centimetre
    kResolutionTiff = 1,     // unit 1 aspect only, 2 per inch, 3 per centimetre
    kResolutionPng = 2,      // unit 0 aspect only, 1 per metre
    kResolutionPerCm = 3,    // unit 1 per centimetre
    kResolutionDib = 4,      // unit 1 per metre
};

// Rewrites the record from convention `from` to convention `to` in place.
// Returns 0 for a null record or an unknown `from` (record untouched) and when
// `to` is per centimetre or DIB but the source gives only an aspect ratio; 1
// otherwise (an unknown `to` leaves the record as it was).
int PX_STDCALL ConvertResolution(ResolutionRecord *record, int from, int to);

#endif
