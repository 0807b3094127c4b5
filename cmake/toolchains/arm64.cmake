# Cross build for arm64 on a Debian with the arm64 multiarch packages
# (scripts/install-deps.sh --arch arm64); the tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Libraries, CMake packages and pkg-config files of the arm64 packages only.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
# -cpu max: a CPU with the SHA-256 instructions, so that the tests reach that back end.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -cpu max)
