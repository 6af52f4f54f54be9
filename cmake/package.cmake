# The Debian packages, made by `cpack` in the build folder (scripts/package):
#   tonewright_<version>_amd64.deb      the program, its manual page and documents;
#   tonewright-dev_<version>_amd64.deb  the analysis core for other programs.
# Dependencies come from dpkg-shlibdeps; the files are installed under /usr.
# The first line of each component's description is the package's synopsis.
set(TONEWRIGHT_PACKAGE_MAINTAINER "Tonewright maintainers <maintainers@tonewright.example>"
    CACHE STRING "Maintainer field of the Debian packages")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tonewright)
set(CPACK_PACKAGE_VENDOR "the Tonewright developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL program development)
set(CPACK_DEB_COMPONENT_INSTALL ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TONEWRIGHT_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME tonewright)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION sound)
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION
    "audio to MIDI transcription, offline
Tonewright turns recorded audio into Standard MIDI Files on this machine,
with no network, no trained model and no account. It reads MP3, WAV, FLAC,
M4A/MP4 (AAC or ALAC), ADTS AAC and OGG Vorbis, finds up to 16 simultaneous
pitches, links them into notes, tracks tempo and beats, detects the key,
quantises to a grid that follows the beats and writes a format-1 MIDI file
beside each input, and on request a one-line JSON analysis.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME tonewright-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "audio to MIDI transcription, offline - development files
The analysis core of Tonewright as a static C++20 library: one call turns
mono float samples into the bytes of a Standard MIDI File and an analysis
record (notes, tempo map, beats, key). It uses only the C++ standard library.
This package holds the library, its headers, a CMake package
(find_package(Tonewright) gives Tonewright::core) and a pkg-config file.")

# Debian's layout of the documents: compressed manual pages, a changelog, and
# the copyright notice in each package's own documents folder.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian_docs.cmake)
set(TONEWRIGHT_DEBIAN_CHANGELOG ${PROJECT_SOURCE_DIR}/cmake/debian-changelog)
set(TONEWRIGHT_COPYRIGHT ${PROJECT_SOURCE_DIR}/doc/copyright)
set(CPACK_TONEWRIGHT_DEBIAN_CHANGELOG ${TONEWRIGHT_DEBIAN_CHANGELOG})
set(CPACK_TONEWRIGHT_COPYRIGHT ${TONEWRIGHT_COPYRIGHT})

include(CPack)
