# SPDX-License-Identifier: MIT
# Cross build of the Windows console program with Debian's mingw-w64
# (g++-mingw-w64-x86-64-posix), linked statically so that the .exe needs only
# system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
# For GoogleTest, which the Windows tests build (a C and C++ project).
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# The version resource and manifest of dorvane.exe.
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# zlib from libz-mingw-w64-dev: its libz.a, not the import library of a
# zlib1.dll that would have to travel with the .exe.
set(ZLIB_USE_STATIC_LIBS ON)
