# Cross-compiles for Windows with Debian's mingw-w64 for the target named by mingw_target
# (posix thread model, which GoogleTest needs), and runs the built programs under wine, so
# that ctest runs them as usual. Included by the toolchain file of each Windows target.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${mingw_target}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_target}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_target}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_target})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Link the compiler's runtimes in, so that every program runs with no DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# A quiet wine with its own prefix in the build folder: no prompts to install extras, and no
# debugger for a program that crashes, since for a test program it waits for nobody and the
# test never ends. Wine runs 32-bit and 64-bit programs alike from one 64-bit prefix.
set(wine_prefix ${CMAKE_BINARY_DIR}/wine-prefix)
set(wine_environment WINEPREFIX=${wine_prefix} WINEDEBUG=-all
                     WINEDLLOVERRIDES=mscoree,mshtml,winedbg.exe=)
set(CMAKE_CROSSCOMPILING_EMULATOR env ${wine_environment} wine)
