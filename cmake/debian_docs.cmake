# Run by cpack after it has staged each package's files and before it builds
# the .deb files: gives the documents the layout Debian expects.
#   - manual pages compressed (gzip -9n: no name or time stamp, so the bytes
#     depend only on the page);
#   - /usr/share/doc/<package>/ holds the copyright notice and changelog.gz.
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(root ${CPACK_TEMPORARY_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX})
  if(NOT IS_DIRECTORY ${root})
    message(FATAL_ERROR "no staged files for ${component} in ${root}")
  endif()

  file(GLOB_RECURSE pages ${root}/share/man/*)
  foreach(page IN LISTS pages)
    if(NOT page MATCHES "\\.gz$")
      execute_process(COMMAND gzip -9n ${page} COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()

  set(doc ${root}/share/doc/${package})
  file(MAKE_DIRECTORY ${doc})
  file(COPY ${CPACK_TONEWRIGHT_COPYRIGHT} DESTINATION ${doc}
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  execute_process(COMMAND gzip -9nc ${CPACK_TONEWRIGHT_DEBIAN_CHANGELOG}
                  OUTPUT_FILE ${doc}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()
