# Included by CPack when it builds the Debian package: its Depends come from dpkg-shlibdeps, run on the
# client and its module and, when the client loads WebKit itself once its window shows, on a shared
# object that references exactly the engine functions the client calls. The engine's packages and
# their version floors then follow the calls the client makes, as if it linked the engine.
#
# Settings from CPackConfig.cmake: CPACK_KORVID_SHLIBDEPS (the dpkg-shlibdeps program) and
# CPACK_KORVID_SHLIBDEPS_LIST (a file naming one binary per line, written at build time).
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
file(STRINGS "${CPACK_KORVID_SHLIBDEPS_LIST}" binaries)
set(work "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")
file(REMOVE_RECURSE "${work}")
# dpkg-shlibdeps wants to be run from a source package's top folder.
file(WRITE "${work}/debian/control" "")
execute_process(COMMAND "${CPACK_KORVID_SHLIBDEPS}" -O ${binaries}
                WORKING_DIRECTORY "${work}" OUTPUT_VARIABLE substitution RESULT_VARIABLE status
                ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT substitution MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps found no dependencies for ${binaries}: ${errors}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
