# Writes a package's changelog from NEWS.md, and fails when the newest entry
# there is not the project's version.
# Usage: cmake -DFORMAT=debian|rpm -DNEWS=NEWS.md -DVERSION=x.y.z
#              -DMAINTAINER="name <mail>" [-DRELEASE=1] -DOUTPUT=changelog
#              -P changelog.cmake
#
# NEWS.md holds entries "## x.y.z (yyyy-mm-dd hh:mm UTC)", each a list of "- "
# items whose further lines are indented by two blanks; the text above the
# first entry is left out. The time may be left out (00:00): Debian wants each
# entry later than the one below it, which takes a time when two share a day. Each entry becomes, for Debian (debian/changelog's form)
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

# The day of the week of a date, as RFC 5322 writes it (Sakamoto's method).
function(weekday year month day out)
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  if(month LESS 3)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR dow "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${offset} + ${day}) % 7")
  set(names Sun Mon Tue Wed Thu Fri Sat)
  list(GET names ${dow} name)
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# The date of an entry as yyyy-mm-dd: sets dow, day, mon and year.
macro(split_date date)
  string(REGEX MATCH "^([0-9]+)-([0-9][0-9])-([0-9][0-9])$" _ "${date}")
  set(year ${CMAKE_MATCH_1})
  math(EXPR month "1${CMAKE_MATCH_2} - 100")  # no octal reading of "08"
  math(EXPR day "1${CMAKE_MATCH_3} - 100")
  weekday(${year} ${month} ${day} dow)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  math(EXPR index "${month} - 1")
  list(GET months ${index} mon)
endmacro()

if(FORMAT STREQUAL "debian")
  set(item "  * ")
  set(continued "    ")
elseif(FORMAT STREQUAL "rpm")
  set(item "- ")
  set(continued "  ")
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
    split_date(${CMAKE_MATCH_2})
    if(newest STREQUAL "")
      set(newest ${version})
    else()
      string(APPEND changelog "${pending}\n")
    endif()
    if(FORMAT STREQUAL "debian")
      string(APPEND changelog "incdeps (${version}) unstable; urgency=medium\n\n")
      set(pending "\n -- ${MAINTAINER}  ${dow}, ${day} ${mon} ${year} ${time}:00 +0000\n")
    else()
      string(APPEND changelog "* ${dow} ${mon} ${day} ${year} ${MAINTAINER} - ${version}-${RELEASE}\n")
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
