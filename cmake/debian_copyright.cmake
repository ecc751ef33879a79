# Writes the package's copyright file in Debian's machine-readable format
# from LICENSE (the MIT licence, which Debian calls Expat).
# cpack runs it (package_files.cmake); alone:
#        cmake -DLICENSE=LICENSE -DCONTACT="name <mail>" -DOUTPUT=copyright
#              -P debian_copyright.cmake
cmake_minimum_required(VERSION 3.20)

file(READ "${LICENSE}" text)
if(NOT text MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(Permission[^\n]*\n.*)$")
  message(FATAL_ERROR "${LICENSE}: no copyright line followed by the permission notice")
endif()
set(holder "${CMAKE_MATCH_1}")
set(body "${CMAKE_MATCH_2}")
# The licence text as a field's continuation lines: indented, "." for a blank.
string(REGEX REPLACE "\n+$" "" body "${body}")
string(REPLACE "\n\n" "\n.\n" body "${body}")
string(REPLACE "\n" "\n " body "${body}")
file(WRITE "${OUTPUT}"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: incdeps\n"
  "Upstream-Contact: ${CONTACT}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "License: Expat\n"
  " ${body}\n")
