# Tests of the 32-bit Windows build. CMAKE_CROSSCOMPILING_EMULATOR (wine)
# runs each program; scripts/test keeps one wineserver for the whole stage.

# The DLL's export table against the public header's prototypes.
file(STRINGS ${PX3_EXPORT_LIST} px3_names)
set(px3_names_inc "")
foreach(name IN LISTS px3_names)
  string(APPEND px3_names_inc "PX3_EXPORT(${name})\n")
endforeach()
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/export_names.inc.tmp "${px3_names_inc}")
file(COPY_FILE ${CMAKE_CURRENT_BINARY_DIR}/export_names.inc.tmp ${CMAKE_CURRENT_BINARY_DIR}/export_names.inc
  ONLY_IF_DIFFERENT)
add_executable(px3_export_decorations ${CMAKE_CURRENT_LIST_DIR}/export_decorations.cpp)
target_include_directories(px3_export_decorations PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(px3_export_decorations PRIVATE _Pexilar30)
add_test(NAME dll_exports
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_dll_exports.sh ${CMAKE_OBJDUMP} $<TARGET_FILE:_Pexilar30>
          ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:px3_export_decorations>)

# Loading, calling conventions, version resource, thread detach, reload.
add_executable(px3_dll_load ${CMAKE_CURRENT_LIST_DIR}/dll_load.c)
target_link_libraries(px3_dll_load PRIVATE version)
add_dependencies(px3_dll_load _Pexilar30)
add_test(NAME dll_load COMMAND px3_dll_load _Pexilar30.dll)

# The public header compiles as C and links against the DLL.
add_executable(px3_c_header_test ${CMAKE_CURRENT_LIST_DIR}/../api/c_header_test.c)
target_link_libraries(px3_c_header_test PRIVATE _Pexilar30)
add_test(NAME c_header COMMAND px3_c_header_test)

# Every fuzz target over its seed files, each target one program around the
# seed driver (no libFuzzer here): hostile input through the 32-bit readers.
# The layer's own targets (its metafile players, .res loader and font files)
# have no Windows counterpart.
file(GLOB px3_fuzz_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
list(FILTER px3_fuzz_sources EXCLUDE REGEX "/(emf_play|wmf_play|res|text)_fuzz\\.cpp$")
foreach(src IN LISTS px3_fuzz_sources)
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src} ${CMAKE_SOURCE_DIR}/fuzz/seed_driver.cpp)
  target_link_libraries(${name} PRIVATE px3_static)
  string(REGEX REPLACE "_fuzz$" "" seeds ${name})
  add_test(NAME ${name}_seeds COMMAND ${name} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${seeds})
  set_tests_properties(${name}_seeds PROPERTIES TIMEOUT 300)
endforeach()

# The library's GoogleTest suite, linked with the library's objects as on
# Linux, run in a few shards (one Wine start each). Tests that run a Linux
# tool (tests/win32/linux_only.txt) are left out, and so are the tests listed
# in tests/win32/wine_pending.txt, each with its reason.
option(PX3_WINE_SUITE "Build and run the GoogleTest suite in the Windows build" ON)
if(NOT PX3_WINE_SUITE)
  return()
endif()
file(GLOB_RECURSE px3_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
# Windows itself stands where the layer does; the unload test drives dlopen
# (dll_load above does that for the DLL).
list(FILTER px3_test_sources EXCLUDE REGEX "/tests/platform/|/tests/api/unload_test\\.cpp$")
add_executable(px3_tests ${px3_test_sources} ${CMAKE_CURRENT_LIST_DIR}/thread_detach.cpp)
target_link_libraries(px3_tests PRIVATE px3_static GTest::gtest GTest::gtest_main)
target_include_directories(px3_tests BEFORE PRIVATE ${CMAKE_CURRENT_LIST_DIR}/include)
target_include_directories(px3_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
# GCC 12 reports false overflows of vector copies and uninitialised values
# at -O3 on i686.
target_compile_options(px3_tests PRIVATE -Wno-stringop-overflow -Wno-maybe-uninitialized)
target_compile_definitions(px3_tests PRIVATE _USE_MATH_DEFINES
  PX3_SOURCE_DIR="${CMAKE_SOURCE_DIR}" PX3_CORPUS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/corpus"
  PX3_SHARED_LIBRARY="$<TARGET_FILE:_Pexilar30>")

# The negative filter: both lists, their comments dropped.
set(px3_left_out "")
foreach(list_file linux_only.txt wine_pending.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${list_file})
  file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/${list_file} lines)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line)
      list(APPEND px3_left_out ${line})
    endif()
  endforeach()
endforeach()
list(JOIN px3_left_out ":" px3_filter)
set(px3_shards 8)
math(EXPR px3_last_shard "${px3_shards} - 1")
foreach(shard RANGE ${px3_last_shard})
  add_test(NAME px3_tests_shard_${shard} COMMAND px3_tests --gtest_filter=-${px3_filter})
  set_tests_properties(px3_tests_shard_${shard} PROPERTIES TIMEOUT 900
    ENVIRONMENT "GTEST_TOTAL_SHARDS=${px3_shards};GTEST_SHARD_INDEX=${shard}")
endforeach()
