# 32-bit Raspberry Pi OS (armhf): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
# (64-bit file offsets and time, which a 32-bit target needs, come from CMakeLists.txt, as
# in a build on the Pi itself.)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CROSS_TRIPLET arm-linux-gnueabihf)
set(QEMU_ARCH arm)
set(DEBIAN_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
