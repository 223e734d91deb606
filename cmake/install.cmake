# Installation and the Debian package.
#
#   cmake --install <build> --prefix <prefix>   installs:
#     games/vexil, games/vexiledit, games/coursecheck
#                                                (ZORVAK_INSTALL_GAMESDIR: games,
#                                                 where Debian keeps games)
#     share/zorvak/Vexil.hlp                     (found by both programs as
#                                                 <program folder>/../share/zorvak/Vexil.hlp)
#     share/zorvak/installed                     marks the programs as installed:
#                                                 they keep their settings in the
#                                                 per-user folder, never beside
#                                                 themselves (settings_location.h)
#     share/applications/zorvak.desktop, tessura.desktop
#     share/icons/hicolor/<n>x<n>/apps/{zorvak,tessura}.png (16 to 256)
#     share/icons/hicolor/scalable/apps/{zorvak,tessura}.svg
#     share/metainfo/invalid.zorvak.{Zorvak,Tessura}.metainfo.xml
#     share/man/man6/{vexil,vexiledit,coursecheck}.6.gz
#     share/doc/zorvak/copyright, changelog.gz
#
#   and, for the board server (the component "board"):
#     bin/zorvakboard
#     share/man/man1/zorvakboard.1.gz
#     lib/systemd/system/zorvakboard@.service    (one board a port)
#     share/doc/zorvak-board/examples/nginx-zorvakboard.conf
#     share/doc/zorvak-board/copyright, changelog.gz
#
#   cpack -G DEB   (in the build directory) makes two packages:
#   zorvak_<version>_<arch>.deb (the game, Tessura and coursecheck) and
#   zorvak-board_<version>_<arch>.deb (the board), installing under /usr and
#   depending on the libraries the programs link (found by dpkg-shlibdeps) and
#   on the runtime pieces Qt loads by itself. tools/package_check.sh checks them
#   with lintian, appstreamcli, desktop-file-validate and man.
include(GNUInstallDirs)
# What is installed without a component of its own belongs to the game's package.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME game)

set(ZORVAK_INSTALL_GAMESDIR games CACHE STRING
    "Where the programs are installed, below the prefix (games, or bin)")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The programs link only system libraries: no run path in installed copies.
set_target_properties(vexil vexiledit coursecheck zorvakboard PROPERTIES INSTALL_RPATH "")
install(TARGETS vexil vexiledit coursecheck RUNTIME DESTINATION ${ZORVAK_INSTALL_GAMESDIR})

file(WRITE ${CMAKE_BINARY_DIR}/package/installed
    "This file marks the Zorvak programs below this prefix as installed:\n"
    "they keep their settings in the per-user folder (~/.config/Zorvak/Vexil/).\n")
install(FILES ${PROJECT_SOURCE_DIR}/assets/help/Vexil.hlp ${CMAKE_BINARY_DIR}/package/installed
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zorvak)

install(FILES ${PROJECT_SOURCE_DIR}/assets/desktop/zorvak.desktop
              ${PROJECT_SOURCE_DIR}/assets/desktop/tessura.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/assets/metainfo/invalid.zorvak.Zorvak.metainfo.xml
              ${PROJECT_SOURCE_DIR}/assets/metainfo/invalid.zorvak.Tessura.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Icons made by tools/pictures (make_pictures).
set(zorvak_icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
foreach(program zorvak tessura)
    foreach(size 16 32 48 64 128 256)
        install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/${program}-${size}.png
                DESTINATION ${zorvak_icons}/${size}x${size}/apps RENAME ${program}.png)
    endforeach()
    install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/${program}.svg DESTINATION ${zorvak_icons}/scalable/apps)
endforeach()

# Manual pages and the changelog, compressed as Debian wants them: the best
# compression, no name or time stamp inside, so a rebuild gives the same bytes.
find_program(ZORVAK_GZIP gzip REQUIRED)
set(zorvak_compressed)
foreach(page vexil.6 vexiledit.6 coursecheck.6 zorvakboard.1)
    set(source ${PROJECT_SOURCE_DIR}/assets/man/${page})
    set(packed ${CMAKE_BINARY_DIR}/package/${page}.gz)
    add_custom_command(OUTPUT ${packed} COMMAND sh -c "\"$0\" -n -9 -c \"$1\" > \"$2\"" ${ZORVAK_GZIP} ${source} ${packed}
                       DEPENDS ${source} VERBATIM)
    list(APPEND zorvak_compressed ${packed})
    if(page STREQUAL zorvakboard.1)
        install(FILES ${packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT board)
    else()
        install(FILES ${packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
    endif()
endforeach()
set(packed ${CMAKE_BINARY_DIR}/package/changelog.gz)
add_custom_command(OUTPUT ${packed}
                   COMMAND sh -c "\"$0\" -n -9 -c \"$1\" > \"$2\"" ${ZORVAK_GZIP}
                           ${PROJECT_SOURCE_DIR}/assets/package/changelog ${packed}
                   DEPENDS ${PROJECT_SOURCE_DIR}/assets/package/changelog VERBATIM)
list(APPEND zorvak_compressed ${packed})
add_custom_target(zorvak_compressed_docs ALL DEPENDS ${zorvak_compressed})
install(FILES ${PROJECT_SOURCE_DIR}/assets/package/copyright ${packed} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zorvak)

# The board server: the program, its unit and nginx site, its own documents.
install(TARGETS zorvakboard RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT board)
install(FILES ${PROJECT_SOURCE_DIR}/assets/board/zorvakboard@.service DESTINATION lib/systemd/system COMPONENT board)
install(FILES ${PROJECT_SOURCE_DIR}/assets/board/nginx-zorvakboard.conf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zorvak-board/examples COMPONENT board)
install(FILES ${PROJECT_SOURCE_DIR}/assets/package/copyright ${packed}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zorvak-board COMPONENT board)

# ---- the Debian package -------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvak)
# One package a component: the game's (named as before) and the board's.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game board)
set(CPACK_DEBIAN_GAME_PACKAGE_NAME zorvak)
set(CPACK_DEBIAN_BOARD_PACKAGE_NAME zorvak-board)
set(CPACK_PACKAGE_VENDOR "Zorvak")
set(CPACK_PACKAGE_CONTACT "Zorvak maintainers <maintainers@zorvak.invalid>")
set(CPACK_PACKAGE_VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
set(CPACK_PACKAGE_VERSION_MINOR ${PROJECT_VERSION_MINOR})
set(CPACK_PACKAGE_VERSION_PATCH 0)
# Each package's description: its summary, then the rest (no summary shared
# by both packages, which CPack would put before each).
set(CPACK_DEBIAN_GAME_DESCRIPTION "wire-loop skill game with a course maker\n\
Press the mouse button in a course's start area, wait through the three-lamp\n\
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
# libqt6charts6 for the statistics window, libc6, ...) come from dpkg-shlibdeps; Qt loads these by itself at run time:
# the X11/Wayland platform plugins, its Japanese button texts, and the font
# the windows fall back to.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-ipafont-gothic")
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
# The board links libpq, SQLite and Qt's core and image code (no display).
set(CPACK_DEBIAN_BOARD_PACKAGE_SECTION net)
set(CPACK_DEBIAN_BOARD_PACKAGE_SUGGESTS "postgresql, nginx")
set(CPACK_DEBIAN_BOARD_DESCRIPTION "board server of verified best times for the Zorvak game\n\
zorvakboard keeps a table of the best times on every course of the wire-loop\n\
game Zorvak (vexil) and a place to share courses. Every best-run file sent\n\
is played again by the game's own verifier before it is ranked. It serves a\n\
JSON API and Japanese web pages, on SQLite by default or on PostgreSQL, where\n\
any number of processes behind nginx share one database. A hardened systemd\n\
unit and an nginx site come with it.")

include(CPack)
