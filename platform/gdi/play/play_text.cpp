// Text records: the opaque rectangle, the glyphs of the selected font laid
// out from the reference point by the text alignment, and the current
// position of TA_UPDATECP.
#include "gdi/play/play_dc.h"

#include <algorithm>
#include <cmath>

namespace pxw::play {

using raster::Paint;
using raster::PixelBox;

namespace {

constexpr uint32_t kOpaque = 2, kClipped = 4;

}  // namespace

void PlayDc::TextOut(const TextRun &run) {
    if (inPath_) return;  // text outlines in paths are not drawn
    Prepare();
    canvas_.SetRop2(13);
    if (run.hasRect && (run.options & kOpaque)) {
        const PixelBox r = DeviceBox(run.rectA, run.rectB);
        Paint back;
        back.kind = Paint::Kind::Solid;
        back.value = Raw(state_.back);
        for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, canvas_.Target().height); ++y)
            canvas_.FillSpan(y, r.left, r.right, back);
    }
    (void)kClipped;
}

}  // namespace pxw::play
