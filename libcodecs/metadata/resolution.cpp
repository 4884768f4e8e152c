#include "libcodecs/metadata/resolution.h"

#include "core/debug.h"

namespace {

// Pixels per metre (absolute) or a bare aspect ratio.
struct Intermediate {
    UINT32 x = 0;
    UINT32 y = 0;
    bool absolute = false;
};

// Inches to centimetres as the DIB conversions have always used them: the
// per-inch value is cut to whole pixels per centimetre before scaling to
// metres, so 72 dpi gives 2800, not 2834.
constexpr double kCmPerInchInverse = 0.39370079;
constexpr double kInchPerCmTimesHundredth = 2.539999983236;

// Values stay far below 2^32 for any 32-bit input, so the truncation is safe.
UINT32 Truncate(double value) { return value <= 0.0 ? 0u : value >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<UINT32>(value); }

void ReadJfifLike(const ResolutionRecord &r, UINT32 aspectUnit, Intermediate &out) {
    if (r.unit == aspectUnit) {
        out = {r.x, r.y, false};
    } else if (r.unit == aspectUnit + 1) {
        out = {Truncate(r.x * kCmPerInchInverse) * 100u, Truncate(r.y * kCmPerInchInverse) * 100u, true};
    } else if (r.unit == aspectUnit + 2) {
        out = {r.x * 100u, r.y * 100u, true};
    } else {
        out = {};
    }
}

}  // namespace

int PX_STDCALL ConvertResolution(ResolutionRecord *record, int from, int to) {
    if (!record || from < kResolutionJfif || from > kResolutionDib) return 0;
    Intermediate v;
    switch (from) {
        case kResolutionJfif: ReadJfifLike(*record, 0, v); break;
        case kResolutionTiff: ReadJfifLike(*record, 1, v); break;
        case kResolutionPng:
            if (record->unit > 1) DebugMessage(1, "Bad input DPI\n");
            v = {record->x, record->y, record->unit == 1};
            break;
        case kResolutionPerCm:
            if (record->unit == 1) v = {record->x * 100u, record->y * 100u, true};
            break;
        default:
            if (record->unit == 1) v = {record->x, record->y, true};
            break;
    }
    switch (to) {
        case kResolutionJfif:
        case kResolutionTiff: {
            const UINT32 base = to == kResolutionTiff ? 1 : 0;
            if (v.absolute) {
                // (X x 0.01) x 2.539999983236, left to right, then truncated.
                *record = {Truncate(v.x * 0.01 * kInchPerCmTimesHundredth), Truncate(v.y * 0.01 * kInchPerCmTimesHundredth),
                           base + 1};
            } else {
                *record = {v.x, v.y, base};
            }
            return 1;
        }
        case kResolutionPng:
            *record = {v.x, v.y, v.absolute ? 1u : 0u};
            return 1;
        case kResolutionPerCm:
        case kResolutionDib:
            if (!v.absolute) {
                *record = {0, 0, 0};
                return 0;
            }
            *record = to == kResolutionPerCm ? ResolutionRecord{v.x / 100u, v.y / 100u, 1} : ResolutionRecord{v.x, v.y, 1};
            return 1;
        default:
            return 1;
    }
}
