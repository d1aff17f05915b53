# Installing like any Unix tool, and the Debian package made from the same
# install rules.  The package holds only the components listed below, so no
# test binary or stray install rule can end up in it.

install(TARGETS tarvolin RUNTIME DESTINATION bin COMPONENT program)
install(FILES doc/tarvolin.1 DESTINATION share/man/man1 COMPONENT manual)

# Debian wants man pages gzipped; -n keeps the archive free of a time stamp,
# so the same page gives the same package.  Only the package installs it.
find_program(TARVOLIN_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/tarvolin.1.gz
  COMMAND ${TARVOLIN_GZIP} -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/doc/tarvolin.1
          > ${CMAKE_CURRENT_BINARY_DIR}/tarvolin.1.gz
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/doc/tarvolin.1
  VERBATIM)
add_custom_target(tarvolin_manual_gz ALL
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/tarvolin.1.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tarvolin.1.gz
  DESTINATION share/man/man1 COMPONENT packaged_manual EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvolin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT
  "TARVOLIN maintainers <maintainers@users.noreply.c-seed-5eb8ee0f.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "name index, directory list and tabs file for a file area")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "TARVOLIN collects the names of the files of a file area, spread over
drives, directories and catalogue lists, and writes three index files for
other programs to read: a name index, a directory list and a 72-byte tabs
file. Given an FMS file, a fixed-record file database, it also marks the
records of vanished files offline in place. Drives are mapped to host
directories with the variables TARVOLIN_DRIVE_A to TARVOLIN_DRIVE_Z.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL program packaged_manual)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)

if(TARVOLIN_TESTS)
  add_test(NAME install_into_prefix
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/install_test.sh
            ${CMAKE_BINARY_DIR} ${CMAKE_COMMAND})
endif()
