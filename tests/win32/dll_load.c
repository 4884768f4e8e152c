/* Loads _Pexilar30.dll as an application would (LoadLibraryA, GetProcAddress)
 * and checks what only the real DLL shows: the version text, the calling
 * conventions of the exports under both names, the version resource, the
 * freeing of a thread's state when the thread ends, and unload and reload.
 * Usage: dll_load <path of _Pexilar30.dll> */
#include <windows.h>

#include <malloc.h>
#include <stdio.h>
#include <string.h>

typedef char *(__stdcall *GetLibVersionFn)(char *);
typedef INT32(__stdcall *GetLastErrorFn)(void);
typedef BOOL(__stdcall *ThreadHasTLSFn)(void);
typedef BOOL(__stdcall *AddJPGOutputMarkerFn)(const BYTE *, UINT32, UINT32);
typedef UINT32(__cdecl *GetPXDIBSizeFn)(UINT32, UINT32, UINT32, UINT32);

static int failures = 0;

#define CHECK(cond)                                                   \
    do {                                                              \
        if (!(cond)) {                                                \
            printf("%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                               \
        }                                                             \
    } while (0)

static FARPROC Need(HMODULE dll, const char *name) {
    FARPROC p = GetProcAddress(dll, name);
    if (!p) {
        printf("export %s not found\n", name);
        ++failures;
    }
    return p;
}

/* The stack pointer, to see that a run of calls leaves it where it was: a
 * callee that pops the wrong number of argument bytes moves it. */
static __attribute__((noinline)) UINT_PTR StackPointer(void) {
    UINT_PTR sp;
    __asm__ volatile("movl %%esp, %0" : "=r"(sp));
    return sp;
}

static void CheckVersionText(HMODULE dll) {
    GetLibVersionFn plain = (GetLibVersionFn)(void (*)(void))Need(dll, "_PX3GetLibVersion");
    GetLibVersionFn decorated = (GetLibVersionFn)(void (*)(void))Need(dll, "_PX3GetLibVersion@4");
    if (!plain || !decorated) return;
    CHECK(plain == decorated);
    char buffer[24];
    memset(buffer, 'x', sizeof buffer);
    CHECK(plain(buffer) == buffer);
    CHECK(memcmp(buffer, "PX 3.0.42.1\0\0\0\0\0\0\0\0\0xxxx", 24) == 0);
}

static void CheckConventions(HMODULE dll) {
    GetLastErrorFn lastError = (GetLastErrorFn)(void (*)(void))Need(dll, "_PX3GetLastError");
    GetLastErrorFn lastErrorDecorated = (GetLastErrorFn)(void (*)(void))Need(dll, "_PX3GetLastError@0");
    AddJPGOutputMarkerFn addMarker = (AddJPGOutputMarkerFn)(void (*)(void))Need(dll, "_PX3AddJPGOutputMarker@12");
    GetPXDIBSizeFn dibSize = (GetPXDIBSizeFn)(void (*)(void))Need(dll, "_PX3GetPXDIBSize");
    CHECK(GetProcAddress(dll, "_PX3GetPXDIBSize@16") == NULL);
    if (!lastError || !lastErrorDecorated || !addMarker || !dibSize) return;
    /* 8 x 2 at 24 bits: 40-byte header, rows of 24 bytes. */
    CHECK(dibSize(8, 2, 24, 0) == 40 + 2 * 24);
    const UINT_PTR before = StackPointer();
    UINT32 sum = 0;
    for (int i = 0; i < 200000; ++i) {
        sum += dibSize(1, 1, 8, 256);
        sum += (UINT32)lastError();
        sum += (UINT32)lastErrorDecorated();
        if ((i & 1023) == 0) sum += (UINT32)addMarker(NULL, 0, 0xE1); /* refused: error 5 */
    }
    CHECK(StackPointer() == before);
    CHECK(sum != 0);
}

static void CheckVersionResource(const char *path) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    CHECK(size != 0);
    if (!size) return;
    void *info = malloc(size);
    CHECK(GetFileVersionInfoA(path, 0, size, info));
    VS_FIXEDFILEINFO *fixed = NULL;
    UINT length = 0;
    CHECK(VerQueryValueA(info, "\\", (void **)&fixed, &length) && length >= sizeof *fixed);
    if (fixed) {
        CHECK(fixed->dwFileVersionMS == 0x00030000u && fixed->dwFileVersionLS == 0x002A0001u);
        CHECK(fixed->dwProductVersionMS == 0x00030000u && fixed->dwProductVersionLS == 0x002A0001u);
    }
    static const char *const kStrings[][2] = {
        {"FileVersion", "PX 3.0.42.1"},
        {"ProductVersion", "PX 3.0.42.1"},
        {"OriginalFilename", "_Pexilar30.dll"},
    };
    for (size_t i = 0; i < sizeof kStrings / sizeof kStrings[0]; ++i) {
        char key[96];
        snprintf(key, sizeof key, "\\StringFileInfo\\040904B0\\%s", kStrings[i][0]);
        char *value = NULL;
        length = 0;
        BOOL found = VerQueryValueA(info, key, (void **)&value, &length);
        CHECK(found && value && strcmp(value, kStrings[i][1]) == 0);
    }
    free(info);
}

/* Bytes in use on the C runtime's heap, which the DLL shares with us. */
static size_t HeapInUse(void) {
    _HEAPINFO entry;
    entry._pentry = NULL;
    size_t used = 0;
    while (_heapwalk(&entry) == _HEAPOK)
        if (entry._useflag == _USEDENTRY) used += entry._size;
    return used;
}

static HMODULE g_dll;

static DWORD WINAPI ThreadWithState(LPVOID unused) {
    (void)unused;
    ThreadHasTLSFn hasState = (ThreadHasTLSFn)(void (*)(void))GetProcAddress(g_dll, "_PX3ThreadHasTLS");
    AddJPGOutputMarkerFn addMarker = (AddJPGOutputMarkerFn)(void (*)(void))GetProcAddress(g_dll, "_PX3AddJPGOutputMarker");
    static BYTE payload[32768];
    if (hasState()) return 1;
    if (!addMarker(payload, sizeof payload, 0xE2)) return 2;
    return hasState() ? 0 : 3;
}

/* A thread that ends lets go of its state and of its JPEG marker lists: a
 * run of such threads leaves the heap as it found it. */
static void CheckThreadDetach(HMODULE dll) {
    g_dll = dll;
    size_t before = 0;
    for (int round = 0; round < 2; ++round) {
        if (round == 1) before = HeapInUse();
        for (int i = 0; i < 64; ++i) {
            HANDLE t = CreateThread(NULL, 0, ThreadWithState, NULL, 0, NULL);
            CHECK(t != NULL);
            if (!t) return;
            WaitForSingleObject(t, INFINITE);
            DWORD code = 99;
            GetExitCodeThread(t, &code);
            CHECK(code == 0);
            CloseHandle(t);
        }
    }
    /* 64 threads x 32 KB would stay if detach freed nothing. */
    const size_t after = HeapInUse();
    CHECK(after < before + 256 * 1024);
}

int main(int argc, char **argv) {
    if (argc != 2) {
        puts("usage: dll_load <_Pexilar30.dll>");
        return 2;
    }
    char path[MAX_PATH] = "";
    for (int load = 0; load < 2; ++load) {
        HMODULE dll = LoadLibraryA(argv[1]);
        if (!dll) {
            printf("LoadLibraryA(%s) failed: %lu\n", argv[1], (unsigned long)GetLastError());
            return 1;
        }
        /* No state before the first call, also after an unload freed them. */
        ThreadHasTLSFn hasState = (ThreadHasTLSFn)(void (*)(void))Need(dll, "_PX3ThreadHasTLS");
        if (hasState) CHECK(!hasState());
        CheckVersionText(dll);
        CheckConventions(dll);
        CheckThreadDetach(dll);
        if (hasState) CHECK(hasState());
        CHECK(GetModuleFileNameA(dll, path, sizeof path) > 0);
        CHECK(FreeLibrary(dll));
    }
    CheckVersionResource(path);
    if (failures) printf("%d checks failed\n", failures);
    return failures ? 1 : 0;
}
