# What `cmake --install` puts where, in two components:
#   program      bin/tonewright, its manual page, the README, the manual and the
#                copyright notice;
#   development  the analysis core as a static library with its public headers, a
#                CMake package (find_package(Tonewright) gives Tonewright::core)
#                and a pkg-config file.
#
# The core is installed as a static library. Its interface is C++ with standard
# library types (std::vector, std::string, std::span), which has no stable
# binary interface across compilers and standard library versions, and its
# results are only exact when it is compiled with our floating-point flags: a
# static library is built once with those flags and linked into the caller,
# so no shared object of another build can be picked up at run time, and there
# is no soname to keep.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS tonewright RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/doc/tonewright.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/doc/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT program)
# The pages for users of the program, in a doc/ folder beside the README, where
# its links look for them.
install(FILES ${PROJECT_SOURCE_DIR}/doc/manual.md ${PROJECT_SOURCE_DIR}/doc/precise.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc COMPONENT program)

set_target_properties(tonewright_core PROPERTIES EXPORT_NAME core)
# Callers compile the public headers too, and those need C++20.
target_compile_features(tonewright_core PUBLIC cxx_std_20)
install(TARGETS tonewright_core EXPORT TonewrightTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# Only the public headers; the stage headers in core/src stay private.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/core/include/tonewright
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development
        FILES_MATCHING PATTERN "*.hpp")

set(tonewright_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Tonewright)
install(EXPORT TonewrightTargets NAMESPACE Tonewright::
        DESTINATION ${tonewright_cmake_dir} COMPONENT development)

# A static library carries its own dependencies to the caller's link: when the
# core uses threads, the package must find them for the caller too.
get_target_property(tonewright_core_links tonewright_core LINK_LIBRARIES)
if(tonewright_core_links AND "Threads::Threads" IN_LIST tonewright_core_links)
  set(TONEWRIGHT_CORE_NEEDS_THREADS ON)
  set(TONEWRIGHT_PC_THREAD_FLAGS " -pthread")
else()
  set(TONEWRIGHT_CORE_NEEDS_THREADS OFF)
  set(TONEWRIGHT_PC_THREAD_FLAGS "")
endif()

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TonewrightConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/TonewrightConfig.cmake
                              INSTALL_DESTINATION ${tonewright_cmake_dir})
# 1.x releases keep the interface; 2.0 may break it.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TonewrightConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TonewrightConfig.cmake
              ${PROJECT_BINARY_DIR}/TonewrightConfigVersion.cmake
        DESTINATION ${tonewright_cmake_dir} COMPONENT development)

# The .pc file finds its prefix from its own place, so that an install with
# --prefix (or a package built for /usr) needs no other value than the layout.
file(RELATIVE_PATH TONEWRIGHT_PC_PREFIX_FROM_PCFILEDIR
     /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" TONEWRIGHT_PC_PREFIX_FROM_PCFILEDIR "${TONEWRIGHT_PC_PREFIX_FROM_PCFILEDIR}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/tonewright.pc.in
               ${PROJECT_BINARY_DIR}/tonewright.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tonewright.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

if(TONEWRIGHT_TESTS)
  add_test(NAME Install.ManualPageLints
           COMMAND ${PROJECT_SOURCE_DIR}/tests/lint_manual_page.sh ${PROJECT_SOURCE_DIR}/doc/tonewright.1)
endif()
# The example is built and run on this machine, which a cross build cannot.
if(TONEWRIGHT_TESTS AND NOT CMAKE_CROSSCOMPILING)
  # The example is built with this build's global flags, so that a library
  # built with a sanitizer finds that sanitizer's runtime in the caller too.
  get_directory_property(tonewright_global_compile_options DIRECTORY ${PROJECT_SOURCE_DIR} COMPILE_OPTIONS)
  get_directory_property(tonewright_global_link_options DIRECTORY ${PROJECT_SOURCE_DIR} LINK_OPTIONS)
  string(JOIN " " tonewright_embed_cxx_flags ${CMAKE_CXX_FLAGS} ${tonewright_global_compile_options})
  string(JOIN " " tonewright_embed_link_flags ${CMAKE_EXE_LINKER_FLAGS} ${tonewright_global_link_options})
  add_test(NAME Install.EmbeddedCoreWritesTheProgramsMidi
           COMMAND ${PROJECT_SOURCE_DIR}/tests/embed_test.sh ${PROJECT_BINARY_DIR} ${CMAKE_CXX_COMPILER}
                   "${tonewright_embed_cxx_flags}" "${tonewright_embed_link_flags}")
endif()
