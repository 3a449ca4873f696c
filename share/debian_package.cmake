# The Debian package: `cpack --config build/CPackConfig.cmake -G DEB` makes
# bobblekin_<version>_<arch>.deb of everything `cmake --install` puts in
# place, under /usr. Its library dependencies are worked out from the
# program and its modules by dpkg-shlibdeps, so they follow the libraries
# the build was linked against.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bobblekin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "The bobblekin developers <bobblekin@bobblekin.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "build a cartoon face, make it act, play Follow me")
# The summary is the description's first line; CPack indents the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "bobblekin is a picture-and-sequence program for young children, as it ran on
an IBM PC or an IBM PCjr in 1984. The child builds a cartoon face, writes a
little program of up to thirty letters that the face acts out, and plays
Follow me, repeating a growing sequence. It brings its own small emulated PC,
so it looks, sounds and times itself as it did on the real machine.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Not "games", whose programs live in /usr/games: this one is /usr/bin/bobblekin.
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${BOBBLEKIN_HOMEPAGE})
include(CPack)
