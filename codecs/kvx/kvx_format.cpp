/*
 * Translates the codec's own status numbers into API errors; kKvxOk and any number without a case
 * of its own come out as kErrNone.
 */
#include "codecs/kvx/kvx_format.h"

#include "core/errors.h"

int KvxMapStatus(int status) {
    switch (status) {
    case kKvxNoMemory: return kErrNoMemory;
    case kKvxReadFailed: return kErrRead;
    case kKvxWriteFailed: return kErrWrite;
    case kKvxBadArgument: return kErrBadArgument;
    case kKvxBadHeader: return kErrKvxHeaderRange;
    case kKvxNotKvx: return kErrNotKvx;
    case kKvxDeflateFailed: return kErrDeflate;
    case kKvxInflateFailed: return kErrInflate;
    default: return kErrNone;
    }
}
