# Run by cpack for every package it makes (CPACK_INSTALL_SCRIPTS), before it
# installs the project into its staging directory: writes the files only the
# packages hold into the build directory, where the .deb's install rules and the
# .rpm's CPACK_RPM_CHANGELOG_FILE take them from. So a slip in NEWS.md, or a
# version in project() that NEWS.md has no entry for yet, fails the package
# with its own message, and never the build or `cmake --install`.
set(source_dir ${CPACK_INCDEPS_SOURCE_DIR})
set(package_dir ${CPACK_INCDEPS_PACKAGE_DIR})

# The two scripts also run alone (cmake -P); here each runs in a function's
# scope, with its arguments as the function's, so its variables stay there.
function(changelog FORMAT OUTPUT)
  set(NEWS ${source_dir}/NEWS.md)
  set(VERSION ${CPACK_PACKAGE_VERSION})
  set(MAINTAINER ${CPACK_PACKAGE_CONTACT})
  include(${source_dir}/cmake/changelog.cmake)
endfunction()
function(debian_copyright OUTPUT)
  set(LICENSE ${source_dir}/LICENSE)
  set(CONTACT ${CPACK_PACKAGE_CONTACT})
  include(${source_dir}/cmake/debian_copyright.cmake)
endfunction()

changelog(debian ${package_dir}/debian/changelog)
execute_process(COMMAND ${CPACK_INCDEPS_GZIP} -9nf ${package_dir}/debian/changelog
  COMMAND_ERROR_IS_FATAL ANY)
debian_copyright(${package_dir}/debian/copyright)
changelog(rpm ${package_dir}/rpm/changelog)
