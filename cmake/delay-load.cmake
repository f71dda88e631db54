# Libraries loaded when the program first needs them (src/base/delay_load.h).
#
#   korvid_delay_load(<target> NAME <identifier> SONAME <soname> FROM <static library> PREFIXES <prefix>...
#                     [REFERENCES <library target>])
#
# makes <target>, a static library with a stub for every function whose name starts with one of the
# prefixes and that <static library> calls without defining, and the table `<identifier>_library`
# (a korvid::DelayLoad) that loads <soname> and fills the stubs' slots. The program links <target>
# instead of the library; the stub list follows the code, so a new call needs no list kept by hand.
# With REFERENCES, <target>_references is a shared object linked against <library target> that
# references exactly the stubbed functions: what the program would have referenced, for packaging.
# The stubs are x86-64 code: `korvid_delay_load_supported` says whether the target machine is one.
set(KORVID_DELAY_LOAD_GENERATOR "${CMAKE_CURRENT_LIST_DIR}/delay-load-stubs.cmake")

if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(korvid_delay_load_supported ON)
else()
  set(korvid_delay_load_supported OFF)
endif()

function(korvid_delay_load target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;SONAME;FROM;REFERENCES" "PREFIXES")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  string(JOIN "|" prefixes ${arg_PREFIXES})
  add_custom_command(
    OUTPUT "${out}/stubs.S" "${out}/table.cpp" "${out}/references.c"
    COMMAND "${CMAKE_COMMAND}" "-DNM=${CMAKE_NM}" "-DARCHIVE=$<TARGET_FILE:${arg_FROM}>" "-DNAME=${arg_NAME}"
            "-DSONAME=${arg_SONAME}" "-DPREFIXES=${prefixes}" "-DOUT=${out}" -P "${KORVID_DELAY_LOAD_GENERATOR}"
    DEPENDS ${arg_FROM} "${KORVID_DELAY_LOAD_GENERATOR}"
    COMMENT "Stubs for the calls of ${arg_FROM} into the library of ${arg_NAME}"
    VERBATIM)
  add_library(${target} STATIC "${out}/stubs.S" "${out}/table.cpp")
  target_link_libraries(${target} PUBLIC korvid_delay_load)
  if(arg_REFERENCES)
    add_library(${target}_references SHARED "${out}/references.c")
    target_link_libraries(${target}_references PRIVATE ${arg_REFERENCES})
    # Only the libraries that define the references count.
    target_link_options(${target}_references PRIVATE -Wl,--as-needed)
  endif()
endfunction()

# The soname of library <name> (as in -l<name>) from the folders where pkg-config module <module> keeps
# its libraries: the name the loader opens, the one the linker would have recorded.
function(korvid_pkg_soname module name result)
  find_library(library NAMES "${name}" HINTS ${${module}_LIBRARY_DIRS} NO_CACHE)
  if(library)
    execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${library}" OUTPUT_VARIABLE dump RESULT_VARIABLE status)
    if(status EQUAL 0 AND dump MATCHES "SONAME +([^\n ]+)")
      set(${result} "${CMAKE_MATCH_1}" PARENT_SCOPE)
      return()
    endif()
  endif()
  message(FATAL_ERROR "no soname found for lib${name} of ${module} (${library})")
endfunction()
