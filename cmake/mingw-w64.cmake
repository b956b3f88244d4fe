# Cross-builds the Windows console program with Debian's mingw-w64.
#
# The -posix compilers, not the default -win32 ones: their C++ library has
# std::thread, std::mutex and std::condition_variable (GCC 12's win32 thread
# model has none of them), which googletest needs to build at all and which
# keeps the program's standard library the same on both systems. The winpthreads
# they rest on is linked in statically with everything else, so the
# executable still needs no DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KINETOR_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KINETOR_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KINETOR_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KINETOR_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KINETOR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC 12's -Wrestrict warns falsely on a string literal added to a temporary
# std::string, in mingw-w64's inlined libstdc++ (GCC bug 105651).
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")
