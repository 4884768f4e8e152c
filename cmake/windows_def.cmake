# cmake -DNM=... -DARCHIVE=... -DNAMES=pexilar30.exports -DOUT=x.def -P windows_def.cmake
#
# Writes the DLL's module-definition file: every name of the export listing
# (one a line, as px3_export_map writes it),
# stdcall ones with their decoration (name@N, N the bytes of the arguments)
# as the compiler produced it, so that the linker needs no guessing; linking
# with --add-stdcall-alias then exports each stdcall name both ways. A cdecl
# name (no decoration) is exported as it stands.
execute_process(COMMAND ${NM} -g --defined-only ${ARCHIVE} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${ARCHIVE}")
endif()
# i686 C symbols carry a leading underscore: _PX3Name becomes __PX3Name, with
# @N after it for stdcall.
string(REGEX MATCHALL "[ \t]T __PX[A-Za-z0-9_]*(@[0-9]+)?" defined "${symbols}")
foreach(entry IN LISTS defined)
  string(REGEX REPLACE "^[ \t]T _" "" entry "${entry}")
  if(entry MATCHES "^([A-Za-z0-9_]+)@([0-9]+)$")
    set(decoration_${CMAKE_MATCH_1} "@${CMAKE_MATCH_2}")
  else()
    set(decoration_${entry} "")
  endif()
endforeach()
file(STRINGS ${NAMES} names)
set(def "LIBRARY _Pexilar30.dll\nEXPORTS\n")
foreach(name IN LISTS names)
  if(DEFINED decoration_${name})
    string(APPEND def "  ${name}${decoration_${name}}\n")
  else()
    message(FATAL_ERROR "export ${name} is not defined in ${ARCHIVE}")
  endif()
endforeach()
file(WRITE ${OUT}.tmp "${def}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
