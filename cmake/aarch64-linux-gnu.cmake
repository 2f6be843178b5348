# 64-bit ARM Linux (LP64), run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(linux_target aarch64-linux-gnu)
set(qemu_program qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-qemu.cmake)
