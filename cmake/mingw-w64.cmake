# Cross-compiles for Windows with Debian's mingw-w64 for the target named by mingw_target
# (posix thread model, which GoogleTest needs), and runs the built programs under wine's
# loader for that target, named by wine_loader, so that ctest runs them as usual. Included by
# the toolchain file of each Windows target, which sets both names.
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

# A quiet wine that keeps everything it makes in the build folder: its own prefix; its
# server's folder, which it makes in TMPDIR (tests/CMakeLists.txt makes that one, and
# wine_services.cmake empties it once the server has ended); no menu entries in the home
# folder; no prompts to install extras; and no debugger for a program that crashes, since for
# a test program it waits for nobody and the test never ends. Wine runs 32-bit and 64-bit
# programs alike from one 64-bit prefix.
set(wine_prefix ${CMAKE_BINARY_DIR}/wine-prefix)
set(wine_server_folders ${CMAKE_BINARY_DIR}/wine-tmp)
set(wine_environment WINEPREFIX=${wine_prefix} TMPDIR=${wine_server_folders} WINEDEBUG=-all
                     WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe,winedbg.exe=)
# The target's own loader, which runs the program in the process that it was started as, so
# that the kernel's status of that process is the program's: one killed from outside reads
# as killed. Debian keeps the loaders in /usr/lib/wine; its wine command picks the 32-bit
# one, which would start a 64-bit program as a second process and report 0 when that is
# killed. Looked for at every configuration, and never kept in the cache.
find_program(wine_loader_path ${wine_loader} HINTS /usr/lib/wine NO_CACHE REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR env ${wine_environment} ${wine_loader_path})
