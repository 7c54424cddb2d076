# SPDX-License-Identifier: MIT
# Cross build for arm64 with Debian's cross toolchain (g++-aarch64-linux-gnu)
# and multiarch arm64 libraries (libc6:arm64, libgtest-dev:arm64), run under
# qemu-user: the tests and the dorvane they start alike.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)

# The arm64 dynamic loader and libraries, gconv modules included, are the
# multiarch ones in /lib/aarch64-linux-gnu, where qemu finds them by itself.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
