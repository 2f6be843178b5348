# Cross-compiles for Linux on another processor with Debian's cross compiler for the target
# named by linux_target, and runs the built programs under qemu-user with that compiler's
# libraries, so that ctest runs them as usual. Included by the toolchain file of each such
# target. The machine has no handler that starts foreign programs by itself: every one of
# them is started through the emulator.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${linux_target}-gcc)
set(CMAKE_CXX_COMPILER ${linux_target}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${linux_target})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu_program} -L /usr/${linux_target})
