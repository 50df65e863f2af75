# The Windows programs' resources (included by the top CMakeLists for WIN32): an icon made from the
# desktop icons (16 to 256 pixels), the manifest (per-monitor DPI awareness, UTF-8: the command
# line and file names reach main as UTF-8) and the version. The game runs as a GUI program (no
# console window of its own); the replay tool is a console program.
set(MTF_ICO ${CMAKE_BINARY_DIR}/windows/mindthefuse.ico)
set(MTF_MANIFEST ${CMAKE_BINARY_DIR}/windows/mindthefuse.manifest)
set(MTF_VERSION_QUAD ${PROJECT_VERSION}.0)
string(REPLACE "." "," MTF_VERSION_COMMAS ${MTF_VERSION_QUAD})
set(icons)
foreach(n 16 22 24 32 48 64 128 256)
  list(APPEND icons ${CMAKE_SOURCE_DIR}/assets/icons/${n}x${n}/mindthefuse.png)
endforeach()
add_custom_command(OUTPUT ${MTF_ICO}
  COMMAND bash ${CMAKE_SOURCE_DIR}/tools/windows/makeico.sh ${MTF_ICO} ${icons}
  DEPENDS ${icons} ${CMAKE_SOURCE_DIR}/tools/windows/makeico.sh
  COMMENT "Making the Windows icon")
configure_file(${CMAKE_SOURCE_DIR}/tools/windows/mindthefuse.manifest ${MTF_MANIFEST} @ONLY)
# mtf_resources(TARGET DESCRIPTION): the icon, the manifest and the version of one program.
function(mtf_resources target description)
  set(MTF_RC_NAME ${target})
  set(MTF_RC_DESCRIPTION ${description})
  configure_file(${CMAKE_SOURCE_DIR}/tools/windows/mindthefuse.rc.in ${CMAKE_BINARY_DIR}/windows/${target}.rc @ONLY)
  set_source_files_properties(${CMAKE_BINARY_DIR}/windows/${target}.rc PROPERTIES OBJECT_DEPENDS "${MTF_ICO};${MTF_MANIFEST}")
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/windows/${target}.rc)
endfunction()
# Each program's link map (build-windows/TARGET.map): what the static link pulled in, which
# tools/windows/notices holds against the licence notices shipped.
foreach(t mindthefuse mindthefuse-replay)
  target_link_options(${t} PRIVATE -Wl,-Map=${CMAKE_BINARY_DIR}/${t}.map)
endforeach()
mtf_resources(mindthefuse "Mind the Fuse!")
mtf_resources(mindthefuse-replay "Mind the Fuse! replay tool: checks a recorded game")
set_target_properties(mindthefuse PROPERTIES WIN32_EXECUTABLE ON)
