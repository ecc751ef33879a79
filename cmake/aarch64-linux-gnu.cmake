# 64-bit ARM, with an unsigned char: a static build with Debian's
# g++-aarch64-linux-gnu that runs under qemu-aarch64-static.
#   cmake -S . -B build-aarch64 --toolchain cmake/aarch64-linux-gnu.cmake
set(incdeps_cross_triple aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(incdeps_cross_emulator qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
