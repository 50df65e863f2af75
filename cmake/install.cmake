# Installation of Mind the Fuse!
#
# Everything installed belongs to the component "game": the game binary, the recorded-game checker
# (mindthefuse-replay), the menu entry, the hicolor icons, the AppStream metadata and the manual
# pages. Nothing else (unit tests, the art and sound tools) has an install rule.
#
#   cmake --install build [--prefix /usr]        # prefix defaults to /usr/local
#
# The Debian package (debian/, dpkg-buildpackage) installs through these same rules
# (dh_auto_install), so the file list lives here alone.

include(GNUInstallDirs)

# Debian policy puts games in /usr/games (and /usr/local/games), both of which are on Debian's
# default PATH for users; distributions without a games directory can pass
# -DMTF_INSTALL_GAMESDIR=bin. Relative to the install prefix.
set(MTF_INSTALL_GAMESDIR "games" CACHE STRING "Directory for the game binary, relative to the install prefix")

set(MTF_DATA ${CMAKE_SOURCE_DIR}/data)
set(MTF_APPID io.github.mindthefuse.MindTheFuse)
set(MTF_ICON_SIZES 16 22 24 32 48 64 128 256)

install(TARGETS mindthefuse mindthefuse-replay RUNTIME DESTINATION ${MTF_INSTALL_GAMESDIR} COMPONENT game)

install(FILES ${MTF_DATA}/mindthefuse.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)

install(FILES ${MTF_DATA}/${MTF_APPID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)

foreach(n ${MTF_ICON_SIZES})
  install(FILES ${CMAKE_SOURCE_DIR}/assets/icons/${n}x${n}/mindthefuse.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${n}x${n}/apps COMPONENT game)
endforeach()

# The manual pages are installed compressed, as Debian does it (gzip -9n: no name, no time
# stamp, so the package is reproducible).
find_program(MTF_GZIP gzip REQUIRED)
set(MTF_MANPAGES)
foreach(page mindthefuse mindthefuse-replay)
  set(out ${CMAKE_BINARY_DIR}/man/${page}.6)
  add_custom_command(
    OUTPUT ${out}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E copy ${MTF_DATA}/${page}.6 ${out}
    COMMAND ${MTF_GZIP} -9nf ${out}
    DEPENDS ${MTF_DATA}/${page}.6
    COMMENT "Compressing the manual page ${page}.6"
    VERBATIM)
  list(APPEND MTF_MANPAGES ${out}.gz)
endforeach()
add_custom_target(manpage ALL DEPENDS ${MTF_MANPAGES})
install(FILES ${MTF_MANPAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
