// The byte that the tests fill fresh heap memory with, so that a node field that an operation
// leaves unset shows, rather than the zeros of a fresh heap or whatever a reused block held.
#pragma once

// No field of a node holds this in every byte by chance: as a link it points nowhere mapped.
constexpr unsigned char kHeapFillByte = 0xa5;
