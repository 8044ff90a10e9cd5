# The Debian package (cpack -G DEB): everything `cmake --install` puts under /usr, with the
# shared-library dependencies worked out by dpkg-shlibdeps from the program and its decoder
# modules (which the program opens when it meets a file of their format).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvenna)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Orvenna developers <orvenna@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen picture viewer with a round magnifier")
set(CPACK_PACKAGE_DESCRIPTION
    "Orvenna shows a picture in a window sized to the desktop, scrolls with the arrow keys or \
Space and the mouse, and enlarges the pixels under the pointer in a round magnifier. It reads \
PNG, JPEG, GIF, BMP, WebP, AVIF, HEIF, JPEG XL, TIFF, QOI, PCX, SVG and more.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The runtime's dialogs are shown by a desktop helper when one is there, else on the console.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zenity | kdialog")
include(CPack)
