# The program that draws bitmaps 130 and 131. A developer build (with tests)
# builds it with everything else so it cannot rot; a build of the tool alone
# skips it. `cmake --build <dir> --target artwork_bitmaps` draws the files
# again into src/res, where they are committed.
add_executable(draw_bitmaps src/res/artwork/draw_bitmaps.cpp)
target_compile_options(draw_bitmaps PRIVATE ${FK_WARNINGS})
# The check box's look comes from the controls' Qt-free header; no Qt is linked.
target_include_directories(draw_bitmaps PRIVATE src)
set_target_properties(draw_bitmaps PROPERTIES AUTOMOC OFF)
if(NOT FORGEKIT_TESTS)
  set_target_properties(draw_bitmaps PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
add_custom_target(artwork_bitmaps
  COMMAND draw_bitmaps ${CMAKE_CURRENT_SOURCE_DIR}/src/res
  DEPENDS draw_bitmaps
  COMMENT "Drawing src/res/bitmap_130.bmp and bitmap_131.bmp"
  VERBATIM)
