# Cross-compiles for Linux on another processor with Debian's cross compiler for the target
# named by linux_target, and runs the built programs under the qemu-user emulator named by
# qemu_program, with that compiler's libraries, so that ctest runs them as usual. Included
# by the toolchain file of each such target, which sets both names. The end-to-end tests
# start the demo through the same emulator, so that they need no handler that starts
# foreign programs by itself, such as Debian's qemu-user-binfmt, on the machine.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${linux_target}-gcc)
set(CMAKE_CXX_COMPILER ${linux_target}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${linux_target})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Looked for at every configuration, and never kept in the cache, so that a missing emulator
# fails it, naming the emulator.
find_program(qemu_path ${qemu_program} NO_CACHE REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu_path} -L /usr/${linux_target})
