# IBM Z, 64-bit and big-endian, with an unsigned char: a static build with
# Debian's g++-s390x-linux-gnu that runs under qemu-s390x-static.
#   cmake -S . -B build-s390x --toolchain cmake/s390x-linux-gnu.cmake
set(incdeps_cross_triple s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(incdeps_cross_emulator qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
