# The browser build's two programs (tools/web/build configures with emcmake):
# - mindthefuse.js and .wasm, the game for the page (tools/web/index.html): the data folder in the
#   site's IndexedDB (IDBFS, mounted by tools/web/pre.js before the game starts), the sound's
#   audio context resumed at the player's first click. The script defines MindTheFuse(options),
#   which makes one run of the game and returns a promise of it: the page runs the game again in
#   the same page ("Play again", a recording to watch), each run with memory of its own;
# - mindthefuse-replay.js and .wasm, the replay tool for node, with the host's files (NODERAWFS).
set(MTF_WEB ${CMAKE_SOURCE_DIR}/tools/web)
# Functions of Emscripten's own library that SDL's sound calls; a list in a file, as a `$` in an
# option reaches emcc doubled through CMake.
target_link_options(mindthefuse PRIVATE
  -lidbfs.js
  --pre-js ${MTF_WEB}/pre.js
  -sENVIRONMENT=web
  -sEXIT_RUNTIME=1
  -sMODULARIZE=1
  -sEXPORT_NAME=MindTheFuse
  -sEXPORTED_RUNTIME_METHODS=FS
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${MTF_WEB}/libraryfuncs.json)
set_property(TARGET mindthefuse APPEND PROPERTY LINK_DEPENDS ${MTF_WEB}/pre.js ${MTF_WEB}/libraryfuncs.json)
target_link_options(mindthefuse-replay PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1)

# The modulated blend (platform/sdl/blend.cpp) in WebAssembly's vector instructions, which every
# browser of the last years runs (Chrome 91, Firefox 89, Safari 16.4): four texels at a time, the
# worst play scene's largest cost. Integer arithmetic only, so the pixels are the same.
set_property(SOURCE ${CMAKE_SOURCE_DIR}/platform/sdl/blend.cpp APPEND PROPERTY COMPILE_OPTIONS -msimd128)

# The field's pixels after typical and worst play (bench/pixels.cpp --dump) in node, on SDL's
# dummy video driver and software renderer: tests/web/run holds them against the Linux build's.
add_library(mtfbenchweb STATIC EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/scene.cpp ${CMAKE_SOURCE_DIR}/bench/benchbackend.cpp)
target_link_libraries(mtfbenchweb PUBLIC mtfcore)
add_executable(mtf-bench-pixels EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/pixels.cpp)
target_link_libraries(mtf-bench-pixels PRIVATE mtfbenchweb)
target_link_options(mtf-bench-pixels PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1
  --pre-js ${MTF_WEB}/nodeenv.js)
target_link_options(mindthefuse-replay PRIVATE --pre-js ${MTF_WEB}/nodeenv.js)
set_property(TARGET mindthefuse-replay mtf-bench-pixels APPEND PROPERTY LINK_DEPENDS ${MTF_WEB}/nodeenv.js)

# The play scenes in the page's canvas at the game's pace (bench/webscene.cpp), for bench/web.mjs.
add_executable(mtf-bench-scene EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/webscene.cpp)
target_link_libraries(mtf-bench-scene PRIVATE mtfbenchweb)
target_link_options(mtf-bench-scene PRIVATE -sENVIRONMENT=web -sEXIT_RUNTIME=1
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${MTF_WEB}/libraryfuncs.json)
