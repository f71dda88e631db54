# The Windows executable's resources and PE flags, applied to the client by src/CMakeLists.txt.
find_program(KORVID_ICOTOOL icotool REQUIRED)

function(korvid_windows_executable target)
  set(out ${CMAKE_BINARY_DIR}/resources)
  set(KORVID_RESOURCE_ICON ${out}/korvid.ico)
  set(KORVID_RESOURCE_MANIFEST ${CMAKE_SOURCE_DIR}/resources/korvid.manifest)
  add_custom_command(
    OUTPUT ${KORVID_RESOURCE_ICON}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/icons/icon.ico -DOUTPUT=${KORVID_RESOURCE_ICON}
            -DWORK=${out}/icon-images -P ${CMAKE_SOURCE_DIR}/resources/make-resource-icon.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/icons/icon.ico ${CMAKE_SOURCE_DIR}/resources/make-resource-icon.cmake
    COMMENT "Making the executable's icon from icons/icon.ico")
  configure_file(${CMAKE_SOURCE_DIR}/resources/korvid.rc.in ${out}/korvid.rc @ONLY)
  set_source_files_properties(${out}/korvid.rc PROPERTIES
    OBJECT_DEPENDS "${KORVID_RESOURCE_ICON};${KORVID_RESOURCE_MANIFEST}")
  target_sources(${target} PRIVATE ${out}/korvid.rc)

  # GUI subsystem 6.0 (no console), high-entropy ASLR, relocatable, NX, terminal-server aware (ld marks
  # every x86-64 image large-address aware by itself); a 1 MiB stack reserve for the main thread; the C
  # and C++ runtimes linked in, so the exe needs only Windows' own DLLs. --pdb writes the symbol file
  # beside the exe and a CodeView debug record that names it.
  target_link_options(${target} PRIVATE
    -mwindows -static -static-libgcc -static-libstdc++
    -Wl,--subsystem,windows:6.0
    -Wl,--high-entropy-va -Wl,--dynamicbase -Wl,--nxcompat -Wl,--tsaware
    -Wl,--stack,1048576
    -Wl,--pdb=korvid.pdb)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()
