# The Debian package of the installation above: `cpack -G DEB` in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KORVEL_EXECUTABLE})
set(CPACK_PACKAGE_VERSION ${KORVEL_VERSION})
set(CPACK_PACKAGE_VENDOR ${KORVEL_AUTHORS})
set(CPACK_PACKAGE_CONTACT "KORVEL <desktop@korvel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${KORVEL_PACKAGE_SUMMARY}")
# The synopsis line is the summary; this text follows it as the long description.
set(CPACK_PACKAGE_DESCRIPTION
    "The ${KORVEL_PRODUCT_NAME} desktop client: the KORVEL platform's web client in a window\n\
of its own, with a tray icon, desktop notifications and in-place updates.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debug information stays in the build folder; the package carries the stripped program.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends is worked out by dpkg-shlibdeps from the libraries the program links, so it follows
# whatever the build really uses instead of a hand-kept list.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The icon cache and the desktop database are refreshed by the triggers that the hicolor theme
# and desktop-file-utils packages register, so the package needs no maintainer scripts.

set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
include(CPack)
