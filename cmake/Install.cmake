# `cmake --install <build> --prefix P` puts the shared library (with its
# soname links) in P/lib, the public headers in P/include/pexilar30, a
# pkg-config file and a CMake package giving the target Pexilar30::Pexilar30.
# The static library the tests link is internal and is not installed.
include(CMakePackageConfigHelpers)

set_target_properties(_Pexilar30 PROPERTIES EXPORT_NAME Pexilar30)
install(TARGETS _Pexilar30 EXPORT Pexilar30Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

file(GLOB PX3_PUBLIC_HEADERS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/api/pexilar30*.h ${CMAKE_SOURCE_DIR}/platform/include/*.h)
install(FILES ${PX3_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pexilar30)

# pkg-config: the libraries the shared library itself links are private.
set(PX3_PC_REQUIRES_PRIVATE "zlib libpng16 libjpeg libtiff-4")
if(NOT WIN32)
  string(APPEND PX3_PC_REQUIRES_PRIVATE " freetype2 fontconfig")
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/pexilar30.pc.in ${CMAKE_BINARY_DIR}/pexilar30.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/pexilar30.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(PX3_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Pexilar30)
install(EXPORT Pexilar30Targets NAMESPACE Pexilar30:: DESTINATION ${PX3_CMAKE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/Pexilar30Config.cmake.in
  ${CMAKE_BINARY_DIR}/Pexilar30Config.cmake INSTALL_DESTINATION ${PX3_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/Pexilar30ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/Pexilar30Config.cmake ${CMAKE_BINARY_DIR}/Pexilar30ConfigVersion.cmake
  DESTINATION ${PX3_CMAKE_DIR})
