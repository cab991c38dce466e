# Cross build for 64-bit Windows with Debian's mingw-w64 (the POSIX-threads variant, which
# has std::thread). Programs are linked statically so that they run on a bare Windows (or
# under Wine) without the compiler's DLLs beside them; tests run through the emulator below.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VEXLON_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VEXLON_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VEXLON_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VEXLON_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VEXLON_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Debian's wine64 package keeps its loader off the PATH.
set(VEXLON_WINE /usr/lib/wine/wine64 CACHE FILEPATH "Runs the Windows test programs")
set(CMAKE_CROSSCOMPILING_EMULATOR ${VEXLON_WINE})
