// The .res reader over arbitrary bytes, through a file as PxwLoadResFile
// takes it, then the bitmap resources it found, as bytes and through
// _PX3LoadResourceBitmap.
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = "/tmp/px3_res_fuzz_" + std::to_string(getpid()) + ".res";
    if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    HINSTANCE module = PxwCreateModule();
    if (PxwLoadResFile(module, path.c_str())) {
        for (LPCSTR name : {static_cast<LPCSTR>(MAKEINTRESOURCEA(1)), static_cast<LPCSTR>("LOGO"), static_cast<LPCSTR>("#2")}) {
            HRSRC r = FindResourceA(module, name, RT_BITMAP);
            if (!r) continue;
            const DWORD n = SizeofResource(module, r);
            const auto *p = static_cast<const volatile uint8_t *>(LockResource(LoadResource(module, r)));
            uint8_t sum = 0;
            for (DWORD i = 0; p && i < n; ++i) sum = static_cast<uint8_t>(sum + p[i]);
            (void)sum;
            // The library's loader over the same bytes: its header checks
            // keep GDI within the resource.
            if (HBITMAP bitmap = _PX3LoadResourceBitmap(module, name, nullptr)) DeleteObject(bitmap);
        }
    }
    PxwFreeModule(module);
    return 0;
}
