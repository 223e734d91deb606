# Installation and the Debian package.
#
#   cmake --install <build> --prefix <prefix>   installs:
#     bin/vexil, bin/vexiledit
#     share/zorvak/Vexil.hlp                     (found by both programs as
#                                                 <bindir>/../share/zorvak/Vexil.hlp)
#     share/applications/zorvak.desktop, tessura.desktop
#     share/icons/hicolor/{256x256,32x32}/apps/zorvak.png, 32x32/apps/tessura.png
#
#   cpack -G DEB   (in the build directory) makes zorvak_<version>_<arch>.deb,
#   installing under /usr and depending on the Qt libraries the programs link
#   (found by dpkg-shlibdeps) and on the runtime pieces Qt loads by itself.
include(GNUInstallDirs)

# The programs link only system libraries: no run path in installed copies.
set_target_properties(vexil vexiledit PROPERTIES INSTALL_RPATH "")
install(TARGETS vexil vexiledit RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${PROJECT_SOURCE_DIR}/assets/help/Vexil.hlp
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zorvak)

install(FILES ${PROJECT_SOURCE_DIR}/assets/desktop/zorvak.desktop
              ${PROJECT_SOURCE_DIR}/assets/desktop/tessura.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

set(zorvak_icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${PROJECT_SOURCE_DIR}/assets/pictures/icon256.png
        DESTINATION ${zorvak_icons}/256x256/apps RENAME zorvak.png)
install(FILES ${PROJECT_SOURCE_DIR}/assets/pictures/icon.png
        DESTINATION ${zorvak_icons}/32x32/apps RENAME zorvak.png)
install(FILES ${PROJECT_SOURCE_DIR}/assets/pictures/tessura.png
        DESTINATION ${zorvak_icons}/32x32/apps RENAME tessura.png)

# ---- the Debian package -------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvak)
set(CPACK_PACKAGE_VENDOR "Zorvak")
set(CPACK_PACKAGE_CONTACT "Zorvak maintainers <maintainers@zorvak.invalid>")
set(CPACK_PACKAGE_VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
set(CPACK_PACKAGE_VERSION_MINOR ${PROJECT_VERSION_MINOR})
set(CPACK_PACKAGE_VERSION_PATCH 0)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "wire-loop skill game with a course maker")
set(CPACK_PACKAGE_DESCRIPTION
    "Press the mouse button in a course's start area, wait through the three-lamp\n\
countdown, then steer the pointer along the path into the goal before the time\n\
runs out. Eleven built-in stages in two series, six with moving hazards; any\n\
BMP picture with a course header plays as a custom course. Tessura (vexiledit)\n\
turns a 480 x 360 BMP picture into a course. Japanese user interface.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://zorvak.invalid/")
# The shared libraries the programs link (libqt6widgets6, libqt6multimedia6,
# libc6, ...) come from dpkg-shlibdeps; Qt loads these by itself at run time:
# the X11/Wayland platform plugins, its Japanese button texts, and the font
# the forms fall back to.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-ipafont-gothic")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")

include(CPack)
