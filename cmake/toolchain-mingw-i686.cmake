# Cross build for 32-bit Windows with Debian's mingw-w64 (the -posix compilers:
# their thread model gives std::mutex and std::call_once). Test programs run
# under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(PX3_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${PX3_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PX3_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PX3_MINGW_TRIPLE}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)

# Doubles in SSE2 registers, as on x86-64: the x87 unit's 80-bit
# intermediates would change truncated results. Callers of a DLL keep only
# 4-byte stack alignment: functions realign where they need more.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")

# Cross-built dependencies live in one prefix (scripts/cross-deps); the
# compiler's own sysroot holds zlib and the Windows import libraries.
if(NOT DEFINED PX3_CROSS_PREFIX)
  set(PX3_CROSS_PREFIX "" CACHE PATH "Prefix of the cross-built dependencies")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PX3_CROSS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${PX3_MINGW_TRIPLE} ${PX3_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# A static link: prefer libz.a over the import library libz.dll.a.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

find_program(PX3_WINE wine)
if(PX3_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PX3_WINE})
endif()
# FindZLIB would take the import library libz.dll.a.
set(ZLIB_LIBRARY /usr/${PX3_MINGW_TRIPLE}/lib/libz.a CACHE FILEPATH "zlib, linked statically")
set(ZLIB_INCLUDE_DIR /usr/${PX3_MINGW_TRIPLE}/include CACHE PATH "zlib headers")
# Programs and the DLL carry libgcc, libstdc++ and winpthread inside: they
# need only system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
