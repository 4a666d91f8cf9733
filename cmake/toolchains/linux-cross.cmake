# Shared part of the Raspberry Pi tool chains: Debian's cross compiler for CROSS_TRIPLET,
# the target's libraries from Debian's multiarch packages (/usr/lib/CROSS_TRIPLET, put
# there by `dpkg --add-architecture` and `apt-get install PACKAGE:ARCH`), and the tests run
# under qemu-user (cmake/qemu-run; cmake/emulated_run.c carries preloaded libraries over
# to the target's copies). The DOS programs are left out of such a build (BUILD_DOS is off
# when cross-compiling): they come out the same from the native build.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${CROSS_TRIPLET})
set(PKG_CONFIG_EXECUTABLE ${CROSS_TRIPLET}-pkg-config CACHE FILEPATH "pkg-config for the target")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../qemu-run ${QEMU_ARCH})
# Programs (python3, Xvfb, faketime) are the build machine's; libraries and headers only
# the target's.
set(CMAKE_FIND_ROOT_PATH /usr/${CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
