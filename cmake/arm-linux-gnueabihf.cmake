# 32-bit ARM Linux with hardware floating point (ILP32), run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(linux_target arm-linux-gnueabihf)
set(qemu_program qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-qemu.cmake)
