# CPack runs this after it has built the package: the debugging information split-debug-symbols.cmake
# took out of the binaries becomes <package>-dbgsym_<version>_<arch>.ddeb beside the .deb, made the
# way Debian makes its automatic debug-symbol packages, so that a crash report from a user's machine
# can be read with the symbols of exactly the build they run. A build without debugging information
# has none to ship, and no such package is made.
#
# Settings from CPackConfig.cmake: CPACK_KORVID_DPKG_DEB, CPACK_PACKAGE_NAME, CPACK_PACKAGE_VERSION and
# CPACK_DEBIAN_PACKAGE_MAINTAINER.
set(ENV{LC_ALL} C)
# The tree split-debug-symbols.cmake filled.
set(root "${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_NAME}-dbgsym")
file(GLOB_RECURSE debug_files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/usr/lib/debug/.build-id/*.debug")
if(NOT debug_files)
  return()
endif()
list(SORT debug_files)

set(package "${CPACK_PACKAGE_NAME}")
set(version "${CPACK_PACKAGE_VERSION}")
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE architecture OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)

# The documentation is the main package's, which this one depends on in exactly this version.
file(MAKE_DIRECTORY "${root}/usr/share/doc" "${root}/DEBIAN")
file(CREATE_LINK "${package}" "${root}/usr/share/doc/${package}-dbgsym" SYMBOLIC)

set(build_ids "")
set(md5sums "")
set(installed_kib 0)
foreach(file IN LISTS debug_files)
  string(REGEX REPLACE "^.*/([0-9a-f][0-9a-f])/([0-9a-f]+)\\.debug$" "\\1\\2" build_id "${file}")
  list(APPEND build_ids "${build_id}")
  file(MD5 "${root}/${file}" md5)
  string(APPEND md5sums "${md5}  ${file}\n")
  file(SIZE "${root}/${file}" size)
  math(EXPR installed_kib "${installed_kib} + (${size} + 1023) / 1024")
endforeach()
# dpkg counts one KiB for each folder and link as well.
file(GLOB_RECURSE folders LIST_DIRECTORIES true "${root}/usr/*")
list(LENGTH folders entries)
list(LENGTH debug_files file_count)
math(EXPR installed_kib "${installed_kib} + ${entries} - ${file_count} + 1")
list(JOIN build_ids " " build_ids)

file(WRITE "${root}/DEBIAN/control"
"Package: ${package}-dbgsym
Source: ${package}
Version: ${version}
Auto-Built-Package: debug-symbols
Architecture: ${architecture}
Maintainer: ${CPACK_DEBIAN_PACKAGE_MAINTAINER}
Installed-Size: ${installed_kib}
Depends: ${package} (= ${version})
Section: debug
Priority: optional
Description: debug symbols for ${package}
Build-Ids: ${build_ids}
")
file(WRITE "${root}/DEBIAN/md5sums" "${md5sums}")

# dpkg-deb wants the control folder at 0755 and its files at 0644, whatever the umask.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${root}/*")
foreach(entry IN ITEMS "${root}" LISTS entries)
  if(IS_SYMLINK "${entry}")
    continue()
  elseif(IS_DIRECTORY "${entry}")
    file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                      WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()

set(ddeb "${CPACK_PACKAGE_DIRECTORY}/${package}-dbgsym_${version}_${architecture}.ddeb")
execute_process(COMMAND "${CPACK_KORVID_DPKG_DEB}" --root-owner-group -Zxz --build "${root}" "${ddeb}"
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "CPack: - package: ${ddeb} generated.")
