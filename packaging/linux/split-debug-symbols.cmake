# CPack runs this after installing into its staging folder and before it builds the package: every
# ELF file there is stripped the way Debian strips its own packages (dh_strip), and what it carried
# for debuggers goes into a tree for the -dbgsym package (dbgsym-package.cmake builds it), named by
# build ID, where gdb and debuginfod look for it.
#
# Settings from CPackConfig.cmake: CPACK_KORVID_STRIP, CPACK_KORVID_OBJCOPY and CPACK_KORVID_READELF.
set(ENV{LC_ALL} C)
# The tree lies in CPack's own working folder, so that two package builds never share one.
set(dbgsym_root "${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_NAME}-dbgsym")
file(REMOVE_RECURSE "${dbgsym_root}")

file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path IN LISTS staged)
  if(IS_SYMLINK "${path}")
    continue()
  endif()
  file(READ "${path}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()

  execute_process(COMMAND "${CPACK_KORVID_READELF}" --wide --notes --section-headers "${path}"
                  OUTPUT_VARIABLE layout COMMAND_ERROR_IS_FATAL ANY)
  # Sections of a debug file that gdb could use: without them there is nothing to split off.
  string(REGEX MATCH "\\] \\.(debug_info|symtab) " debug_info "${layout}")
  set(debug_file "")
  if(debug_info)
    if(NOT layout MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
      message(FATAL_ERROR "${path} carries debugging information but no build ID to find it by")
    endif()
    set(debug_file "${dbgsym_root}/usr/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug")
    get_filename_component(debug_folder "${debug_file}" DIRECTORY)
    file(MAKE_DIRECTORY "${debug_folder}")
    execute_process(COMMAND "${CPACK_KORVID_OBJCOPY}" --only-keep-debug --compress-debug-sections
                            "${path}" "${debug_file}"
                    COMMAND_ERROR_IS_FATAL ANY)
    file(CHMOD "${debug_file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()

  # As dh_strip: the compiler's .comment and .note sections go too; a shared object keeps only the
  # symbols its users link against.
  set(strip_options --remove-section=.comment --remove-section=.note)
  if(path MATCHES "\\.so(\\.[0-9]+)*$")
    list(APPEND strip_options --strip-unneeded)
  endif()
  execute_process(COMMAND "${CPACK_KORVID_STRIP}" ${strip_options} "${path}" COMMAND_ERROR_IS_FATAL ANY)
  if(debug_file)
    execute_process(COMMAND "${CPACK_KORVID_OBJCOPY}" "--add-gnu-debuglink=${debug_file}" "${path}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
