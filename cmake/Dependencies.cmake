# The system packages the build uses (scripts/install-deps.sh installs them).
find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
# Debian's JUCE builds its FLAC and Ogg Vorbis readers against the system libraries.
pkg_check_modules(STRATOLUME_CODECS REQUIRED IMPORTED_TARGET flac vorbisfile vorbisenc vorbis ogg)
# The tests' loopback server (also in the benchmarks) speaks TLS through
# GnuTLS, the library our curl uses, and the tests make certificates with it.
pkg_check_modules(STRATOLUME_GNUTLS REQUIRED IMPORTED_TARGET gnutls)
# libcurl's headers only: the library is opened at run time (places/CurlLibrary).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    pkg_check_modules(STRATOLUME_CURL REQUIRED libcurl)
endif()
