# The 32-bit Windows DLL (cross build: cmake/toolchain-mingw-i686.cmake).
#
# _Pexilar30.dll exports exactly the names of api/exports/*.txt through a
# module-definition file made from the compiled objects, each stdcall name
# also as name@N; it carries a version resource and needs only system DLLs
# (libgcc, libstdc++ and winpthread are linked in).
set(px3_def ${CMAKE_BINARY_DIR}/_Pexilar30.def)
add_custom_command(OUTPUT ${px3_def}
  COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DARCHIVE=$<TARGET_FILE:px3_static> -DNAMES=${PX3_EXPORT_LIST}
          -DOUT=${px3_def} -P ${CMAKE_SOURCE_DIR}/cmake/windows_def.cmake
  DEPENDS px3_static ${PX3_EXPORT_LIST} ${CMAKE_SOURCE_DIR}/cmake/windows_def.cmake
  COMMENT "Module-definition file of _Pexilar30.dll" VERBATIM)
target_sources(_Pexilar30 PRIVATE ${px3_def} ${CMAKE_SOURCE_DIR}/api/pexilar30.rc)
set_target_properties(_Pexilar30 PROPERTIES PREFIX "" IMPORT_PREFIX "" IMPORT_SUFFIX ".dll.a")
target_link_options(_Pexilar30 PRIVATE -static-libgcc -static-libstdc++ -Wl,--add-stdcall-alias
  -Wl,--no-undefined)
