// A font object of the handle table: the LOGFONT it was made from. Nothing
// is opened until text is drawn or measured with it (platform/gdi/font_engine.h).
#ifndef PX_PLATFORM_GDI_FONT_OBJECT_H
#define PX_PLATFORM_GDI_FONT_OBJECT_H

#include "pexilar_win.h"

#include <string>

namespace pxw {

struct FontObj {
    LOGFONTA log{};    // what GetObject returns (the face in Windows-1252)
    std::string face;  // the face name as given, in UTF-8
};

}  // namespace pxw

#endif
