// The byte that the tests fill fresh heap memory with, so that a node field that an operation
// leaves unset shows, rather than the zeros of a fresh heap or whatever a reused block held.
#pragma once

// No field of a node holds this in every byte by chance. As a link on a 64-bit target its top
// bit is set, which puts it in the kernel's half of the address space on each 64-bit target
// built here, where no program maps anything; on a 32-bit target 0xa5a5a5a5 is an address
// like any other, which may be mapped.
constexpr unsigned char kHeapFillByte = 0xa5;
