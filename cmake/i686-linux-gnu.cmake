# 32-bit x86: a static build with Debian's g++-i686-linux-gnu, which an
# x86-64 Linux runs natively.
#   cmake -S . -B build-i686 --toolchain cmake/i686-linux-gnu.cmake
set(incdeps_cross_triple i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
