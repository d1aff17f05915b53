# Installing like any Unix tool, and the Debian package made from the same
# install rules. The package holds only the components listed below, so no
# test binary or stray install rule can end up in it; it holds what
# dpkg-buildpackage makes of debian/, file for file.

# Modes are set here, never taken from the builder's umask (the Makefile
# runs CPack, which makes its own folders, under umask 022).
set(TARVOLIN_DIRECTORY_MODE OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${TARVOLIN_DIRECTORY_MODE})
set(TARVOLIN_FILE_MODE OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(TARVOLIN_PROGRAM_MODE ${TARVOLIN_DIRECTORY_MODE})

# Who the package names as its maintainer: a project address, never taken
# from the machine or from git.
set(TARVOLIN_MAINTAINER "TARVOLIN authors <tarvolin@users.noreply.example.org>"
    CACHE STRING "Maintainer field of the Debian package")

foreach(page tarvolin tarvolin-dir)
  configure_file(doc/${page}.1.in ${CMAKE_BINARY_DIR}/doc/${page}.1 @ONLY)
endforeach()

install(TARGETS tarvolin tarvolin-dir RUNTIME DESTINATION bin COMPONENT program
  PERMISSIONS ${TARVOLIN_PROGRAM_MODE})
install(FILES ${CMAKE_BINARY_DIR}/doc/tarvolin.1 ${CMAKE_BINARY_DIR}/doc/tarvolin-dir.1
  DESTINATION share/man/man1 COMPONENT manual PERMISSIONS ${TARVOLIN_FILE_MODE})

# What only the package carries, made reproducibly: gzip -n keeps no time
# stamp, and every date in the package is the newest changelog entry's
# (SOURCE_DATE_EPOCH, which the Makefile sets from debian/changelog), not
# the build's.
find_program(TARVOLIN_GZIP gzip REQUIRED)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(packaged_gz)
foreach(pair "doc/tarvolin.1;tarvolin.1" "doc/tarvolin-dir.1;tarvolin-dir.1"
             "${CMAKE_SOURCE_DIR}/debian/changelog;changelog.Debian"
             "${CMAKE_SOURCE_DIR}/CHANGELOG;changelog"
             "${CMAKE_SOURCE_DIR}/README.md;README.md")
  list(GET pair 0 source)
  list(GET pair 1 name)
  if(NOT IS_ABSOLUTE ${source})
    set(source ${CMAKE_BINARY_DIR}/${source})
  endif()
  set(output ${CMAKE_BINARY_DIR}/package/${name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${TARVOLIN_GZIP} -9 -n -c ${source} > ${output}
    DEPENDS ${source} VERBATIM)
  list(APPEND packaged_gz ${output})
endforeach()
add_custom_target(tarvolin_package_files ALL DEPENDS ${packaged_gz})

set(doc_dir share/doc/tarvolin)
install(FILES ${CMAKE_BINARY_DIR}/package/tarvolin.1.gz
              ${CMAKE_BINARY_DIR}/package/tarvolin-dir.1.gz
  DESTINATION share/man/man1 COMPONENT packaged EXCLUDE_FROM_ALL
  PERMISSIONS ${TARVOLIN_FILE_MODE})
install(FILES debian/copyright
              ${CMAKE_BINARY_DIR}/package/changelog.Debian.gz
              ${CMAKE_BINARY_DIR}/package/changelog.gz
              ${CMAKE_BINARY_DIR}/package/README.md.gz
  DESTINATION ${doc_dir} COMPONENT packaged EXCLUDE_FROM_ALL
  PERMISSIONS ${TARVOLIN_FILE_MODE})
install(FILES examples/systemd/tarvolin-nightly.service
              examples/systemd/tarvolin-nightly.timer
              examples/cron/tarvolin-nightly
  DESTINATION ${doc_dir}/examples COMPONENT packaged EXCLUDE_FROM_ALL
  PERMISSIONS ${TARVOLIN_FILE_MODE})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvolin)
# A native package, as debian/changelog numbers it.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TARVOLIN_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TARVOLIN_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "name index, directory list and tabs file for a file area")
# CPack puts the summary first and indents these lines itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "TARVOLIN collects the names of the files of a file area, spread over
drives, directories and catalogue lists, and writes three index files for
other programs to read: a name index, a directory list and a 72-byte tabs
file. Given an FMS file, a fixed-record file database, it also marks the
records of vanished files offline in place. Drives are mapped to host
directories with the variables TARVOLIN_DRIVE_A to TARVOLIN_DRIVE_Z;
tarvolin-dir shows the DOS names it sees.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends from the libraries the programs really use.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL program packaged)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)

if(TARVOLIN_TESTS)
  add_test(NAME install_into_prefix
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/install_test.sh
            ${CMAKE_BINARY_DIR} ${CMAKE_COMMAND})
  add_test(NAME one_version_everywhere
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/version_test.sh
            ${PROJECT_VERSION} $<TARGET_FILE:tarvolin> $<TARGET_FILE:tarvolin-dir>
            ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
endif()
