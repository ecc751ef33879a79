# Cross build for another Linux machine with Debian's cross compilers
# (g++-TRIPLE), statically linked, so the binary runs anywhere with the
# machine's kernel: under qemu-user (qemu-s390x-static, ...) with no sysroot,
# or natively where the processor runs it (i686 on x86-64). Not used alone:
# the files beside it name the machine, for example
#   cmake -S . -B build-s390x --toolchain cmake/s390x-linux-gnu.cmake
# They set incdeps_cross_triple, CMAKE_SYSTEM_PROCESSOR and, where the
# machine needs one, incdeps_cross_emulator, then include this file.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${incdeps_cross_triple}-gcc)
set(CMAKE_CXX_COMPILER ${incdeps_cross_triple}-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_FIND_ROOT_PATH /usr/${incdeps_cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs built here run under qemu-user when the machine needs it and it is
# installed.
if(incdeps_cross_emulator)
  find_program(INCDEPS_QEMU ${incdeps_cross_emulator})
  if(INCDEPS_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${INCDEPS_QEMU})
  endif()
endif()
