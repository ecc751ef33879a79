# Writes a package's changelog from NEWS.md, and fails when the newest entry
# there is not the project's version. cpack runs it (package_files.cmake); alone:
#        cmake -DFORMAT=debian|rpm -DNEWS=NEWS.md -DVERSION=x.y.z
#              -DMAINTAINER="name <mail>" [-DRELEASE=1] -DOUTPUT=changelog
#              -P changelog.cmake
#
# NEWS.md holds entries "## x.y.z (yyyy-mm-dd hh:mm UTC)", each a list of "- "
# items whose further lines are indented by two blanks; the text above the
# first entry is left out. The time may be left out (00:00): Debian wants each
# entry later than the one below it, which takes a time when two share a day.
# Each entry becomes, for Debian (debian/changelog's form)
#   incdeps (x.y.z) unstable; urgency=medium
#   <blank>
#     * item
#       continued
#   <blank>
#    -- MAINTAINER  Sun, 13 Dec 2026 hh:mm:00 +0000
# and for RPM (a spec file's %changelog)
#   * Sun Dec 13 2026 MAINTAINER - x.y.z-RELEASE
#   - item
#     continued
cmake_minimum_required(VERSION 3.20)

# An entry's time as (GNU) date writes it, in English whatever the locale: for
# Debian as RFC 5322 has it (what `date -R` prints), for RPM "Sun Dec 13 2026".
if(FORMAT STREQUAL "debian")
  set(item "  * ")
  set(continued "    ")
  set(time_format "+%a, %d %b %Y %H:%M:%S +0000")
elseif(FORMAT STREQUAL "rpm")
  set(item "- ")
  set(continued "  ")
  set(time_format "+%a %b %d %Y")
  if(NOT DEFINED RELEASE)
    set(RELEASE 1)
  endif()
else()
  message(FATAL_ERROR "FORMAT is debian or rpm, not '${FORMAT}'")
endif()

# One list element per line; ";", "[" and "]" would break CMake's lists, so
# they travel as control characters and come back on output.
file(READ "${NEWS}" text)
string(ASCII 1 semicolon)
string(ASCII 2 open)
string(ASCII 3 close)
string(REPLACE ";" "${semicolon}" text "${text}")
string(REPLACE "[" "${open}" text "${text}")
string(REPLACE "]" "${close}" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

set(changelog "")
set(pending "")  # the trailer of the entry being read
set(newest "")
set(number 0)
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  if(line MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+) \\(([0-9]+-[0-9][0-9]-[0-9][0-9])( ([0-9][0-9]:[0-9][0-9]) UTC)?\\)$")
    set(version ${CMAKE_MATCH_1})
    set(time "${CMAKE_MATCH_4}")
    if(time STREQUAL "")
      set(time 00:00)
    endif()
    execute_process(COMMAND env LC_ALL=C date -u -d "${CMAKE_MATCH_2} ${time}" "${time_format}"
      OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${NEWS}:${number}: no such time: ${CMAKE_MATCH_2} ${time}")
    endif()
    if(newest STREQUAL "")
      set(newest ${version})
    else()
      string(APPEND changelog "${pending}\n")
    endif()
    if(FORMAT STREQUAL "debian")
      string(APPEND changelog "incdeps (${version}) unstable; urgency=medium\n\n")
      set(pending "\n -- ${MAINTAINER}  ${stamp}\n")
    else()
      string(APPEND changelog "* ${stamp} ${MAINTAINER} - ${version}-${RELEASE}\n")
      set(pending "")
    endif()
  elseif(newest STREQUAL "" OR line STREQUAL "")
  elseif(line MATCHES "^- (.*)$")
    string(APPEND changelog "${item}${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  ([^ ].*)$")
    string(APPEND changelog "${continued}${CMAKE_MATCH_1}\n")
  else()
    message(FATAL_ERROR "${NEWS}:${number}: neither an entry, an item nor its continuation")
  endif()
endforeach()
if(NOT newest STREQUAL VERSION)
  message(FATAL_ERROR "${NEWS}: the newest entry is '${newest}', the project's version ${VERSION}")
endif()
string(APPEND changelog "${pending}")
string(REPLACE "${semicolon}" ";" changelog "${changelog}")
string(REPLACE "${open}" "[" changelog "${changelog}")
string(REPLACE "${close}" "]" changelog "${changelog}")
if(FORMAT STREQUAL "rpm")
  string(REPLACE "%" "%%" changelog "${changelog}")  # no macro in a spec file
endif()
file(WRITE "${OUTPUT}" "${changelog}")
