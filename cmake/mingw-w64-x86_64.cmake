# Cross-builds for 64-bit Windows with Debian's mingw-w64 compilers; the tests
# run under Wine through the emulator below (scripts/test-windows sets it up).
#
# TONEWRIGHT_WINDOWS_DEPS: install prefixes of the libraries built for this
# target (FFmpeg, GoogleTest); CMake looks only there and in the mingw-w64
# sysroot, never among the build machine's own libraries. pkg-config is kept
# to them by PKG_CONFIG_LIBDIR in the environment (scripts/windows.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The -posix variants: GCC 12's -win32 ones have no std::thread.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# One self-contained exe: the C++ runtime, winpthreads and libgcc go inside,
# so it imports only the DLLs that come with Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_FIND_ROOT_PATH ${TONEWRIGHT_WINDOWS_DEPS} /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static libraries need their private dependencies on the link line too
# (FFmpeg's libavutil needs bcrypt, for one).
set(PKG_CONFIG_ARGN --static)

# ctest and gtest_discover_tests run the test programs through Wine, with a
# prefix of their own inside the build folder.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run;${CMAKE_BINARY_DIR}/wine-prefix")
