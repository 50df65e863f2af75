# Installation of Mind the Fuse! and its Debian package.
#
# Everything installed belongs to the component "game": the game binary, the menu entry, the
# hicolor icons, the AppStream metadata and the manual page. Nothing else (unit tests, the replay
# tool, the art tool) has an install rule, and the package is made from the "game" component
# only, so a stray install rule elsewhere cannot slip into it.
#
#   cmake --install build [--prefix /usr]        # prefix defaults to /usr/local
#   (cd build && cpack -G DEB)                   # mindthefuse_<version>_<arch>.deb, prefix /usr

include(GNUInstallDirs)

# Debian policy puts games in /usr/games (and /usr/local/games), both of which are on Debian's
# default PATH for users; distributions without a games directory can pass
# -DMTF_INSTALL_GAMESDIR=bin. Relative to the install prefix.
set(MTF_INSTALL_GAMESDIR "games" CACHE STRING "Directory for the game binary, relative to the install prefix")

set(MTF_DATA ${CMAKE_SOURCE_DIR}/data)
set(MTF_APPID io.github.mindthefuse.MindTheFuse)
set(MTF_ICON_SIZES 16 22 24 32 48 64 128 256)

install(TARGETS mindthefuse RUNTIME DESTINATION ${MTF_INSTALL_GAMESDIR} COMPONENT game)

install(FILES ${MTF_DATA}/mindthefuse.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)

install(FILES ${MTF_DATA}/${MTF_APPID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)

foreach(n ${MTF_ICON_SIZES})
  install(FILES ${CMAKE_SOURCE_DIR}/assets/icons/${n}x${n}/mindthefuse.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${n}x${n}/apps COMPONENT game)
endforeach()

# The manual page is installed compressed, as Debian does it (gzip -9n: no name, no time stamp,
# so the package is reproducible).
find_program(MTF_GZIP gzip REQUIRED)
set(MTF_MANPAGE ${CMAKE_BINARY_DIR}/man/mindthefuse.6)
add_custom_command(
  OUTPUT ${MTF_MANPAGE}.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND ${CMAKE_COMMAND} -E copy ${MTF_DATA}/mindthefuse.6 ${MTF_MANPAGE}
  COMMAND ${MTF_GZIP} -9nf ${MTF_MANPAGE}
  DEPENDS ${MTF_DATA}/mindthefuse.6
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(manpage ALL DEPENDS ${MTF_MANPAGE}.gz)
install(FILES ${MTF_MANPAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)

# The Debian package.
set(MTF_DEB_MAINTAINER "Mind the Fuse! maintainers <maintainers@mindthefuse.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mindthefuse)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Mind the Fuse! developers")
set(CPACK_PACKAGE_CONTACT ${MTF_DEB_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade game of a diamond, a bomb and glowing pickups")
# The long description, wrapped as Debian control files want it (CPack indents each line).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Mind the Fuse! is a small single-player arcade game. Steer a spinning green"
  "diamond with the keyboard while the mouse draws a bomb and glowing pickups"
  "toward it. Keep the bomb's fuse alight by bringing the pointer near it,"
  "collect pickups worth up to 20 points each, never touch the bomb, and earn"
  "a place in the table of fifteen high scores.")
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};game;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MTF_DEB_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps (from dpkg-dev) works out Depends from the libraries the binary links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Only binary packages: the source tree is the source package.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
