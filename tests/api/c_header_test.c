/* The public header is plain C: this file includes it, calls through it and
 * checks the sizes of the structures that cross the interface. */
#include "pexilar30.h"

#include <stdio.h>
#include <string.h>

int main(void) {
    char version[20];
    if (sizeof(RGBQUAD) != 4 || sizeof(BITMAPINFOHEADER) != 40 || sizeof(RECT) != 16 || sizeof(POINT) != 8 ||
        sizeof(SIZE) != 8 || sizeof(LOGFONTA) != 60 || sizeof(LOGFONTW) != 92) {
        puts("structure sizes differ from the Windows layouts");
        return 1;
    }
    if (_PX3GetLibVersion(version) != version || strcmp(version, "PX 3.0.42.1") != 0) return 1;
    HGLOBAL hook = _PX3GetExtHook(7);
    if (!hook || GlobalSize(hook) != 12 * sizeof(UINT_PTR)) return 1;
    if (GlobalFree(hook) != NULL) return 1;
    return _PX3GetLastError() == 0 ? 0 : 1;
}
