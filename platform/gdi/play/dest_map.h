// The mapping of a device context from its logical units to its pixels, as
// an affine map (the same rule as LPtoDP, in doubles).
#ifndef PX_PLATFORM_GDI_PLAY_DEST_MAP_H
#define PX_PLATFORM_GDI_PLAY_DEST_MAP_H

#include "gdi/gdi_state.h"
#include "gdi/raster/geometry.h"

namespace pxw::play {

inline raster::Affine DestinationMap(const DcObj &d) {
    double sx = 1, sy = 1;
    if ((d.mapMode == MM_ISOTROPIC || d.mapMode == MM_ANISOTROPIC) && d.windowExt.cx && d.windowExt.cy) {
        sx = static_cast<double>(d.viewportExt.cx) / d.windowExt.cx;
        sy = static_cast<double>(d.viewportExt.cy) / d.windowExt.cy;
    }
    return {sx, 0, 0, sy, d.viewportOrg.x - d.windowOrg.x * sx, d.viewportOrg.y - d.windowOrg.y * sy};
}

}  // namespace pxw::play

#endif
