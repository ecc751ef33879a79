# What `cmake --install` and the packages hold besides the binary and
# incdeps-check: their manual pages (compressed), the licence and the change
# log. After a build,
# `cpack -G DEB` and `cpack -G RPM` in the build directory make
# incdeps_VERSION_ARCH.deb and incdeps-VERSION-1.ARCH.rpm; the files only the
# packages hold (their change logs from NEWS.md, the .deb's copyright file) are
# written by cpack itself, through package_files.cmake.
#
# Every generated file is made by gzip -9n (no name and no time in its
# header) or by a script, so its bytes depend on the sources alone; the
# packages take their times from the last commit (cpack_options.cmake).

set(INCDEPS_MAINTAINER "incdeps maintainers <incdeps@example.org>")
set(package_dir ${PROJECT_BINARY_DIR}/package)
find_program(INCDEPS_GZIP gzip)

if(NOT INCDEPS_GZIP)
  # No gzip (a Windows host): the manual page as it is, and no packages.
  install(FILES doc/incdeps.1 doc/incdeps-check.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES LICENSE NEWS.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  return()
endif()

# The manual pages are part of every build, since `cmake --install` installs
# them.
foreach(page incdeps.1 incdeps-check.1)
  add_custom_command(
    OUTPUT ${package_dir}/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/doc/${page} ${package_dir}/${page}
    COMMAND ${INCDEPS_GZIP} -9nf ${package_dir}/${page}
    DEPENDS doc/${page}
    COMMENT "Compressing the manual page ${page}" VERBATIM)
endforeach()
add_custom_target(manual ALL DEPENDS ${package_dir}/incdeps.1.gz ${package_dir}/incdeps-check.1.gz)

# Three components: the programs and their manual pages (CMake's
# "Unspecified"), "docs" for `cmake --install` and the .rpm, and "debian" for
# the .deb alone, whose licence and changelog take Debian's forms (written at
# package time).
install(FILES ${package_dir}/incdeps.1.gz ${package_dir}/incdeps-check.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES LICENSE NEWS.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT docs)
install(FILES ${package_dir}/debian/copyright ${package_dir}/debian/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)

# What `cmake --build build --target package` makes: the packages this
# machine has the tools for (the .deb's dependencies are found by
# dpkg-shlibdeps, from dpkg-dev; the .rpm is made by rpmbuild), else a .tar.gz.
find_program(INCDEPS_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(INCDEPS_RPMBUILD rpmbuild)
set(CPACK_GENERATOR "")
if(INCDEPS_DPKG_SHLIBDEPS)
  list(APPEND CPACK_GENERATOR DEB)
endif()
if(INCDEPS_RPMBUILD)
  list(APPEND CPACK_GENERATOR RPM)
endif()
if(NOT CPACK_GENERATOR)
  set(CPACK_GENERATOR TGZ)
endif()

set(CPACK_PACKAGE_NAME incdeps)
set(CPACK_PACKAGE_VENDOR "the incdeps authors")
set(CPACK_PACKAGE_CONTACT "${INCDEPS_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "make dependency rules from the quoted include lines of C and C++ sources")
set(description
  "incdeps reads C and C++ sources and writes one make rule per source: the\n"
  "object file depends on the headers that the source names in double-quoted\n"
  "include lines. It reads each source once and does not preprocess, so it\n"
  "runs at close to the speed of reading the files. incdeps-check compares\n"
  "its rules with the compiler's -MM on a project: which header edits they\n"
  "would miss.")
string(CONCAT CPACK_PACKAGE_DESCRIPTION ${description})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_options.cmake)
set(CPACK_INSTALL_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_files.cmake)
set(CPACK_INCDEPS_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_INCDEPS_PACKAGE_DIR ${package_dir})
set(CPACK_INCDEPS_GZIP ${INCDEPS_GZIP})

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")

set(CPACK_RPM_COMPONENT_INSTALL ON)
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP "Development/Tools")
set(CPACK_RPM_PACKAGE_SUMMARY "Make dependency rules from the quoted include lines of C and C++ sources")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RPM_CHANGELOG_FILE ${package_dir}/rpm/changelog)
set(docdir /usr/${CMAKE_INSTALL_DOCDIR})
set(CPACK_RPM_USER_FILELIST "%license ${docdir}/LICENSE" "%doc ${docdir}/NEWS.md")
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
  /usr/share/man /usr/share/man/man1 /usr/share/doc)
# rpmbuild's own defaults put the machine and the time into the package.
set(CPACK_RPM_SPEC_MORE_DEFINE
  "%define _buildhost reproducible
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define packager ${INCDEPS_MAINTAINER}")

include(CPack)
