# The program that draws bitmaps 130 and 131. It is built with everything else
# so it cannot rot; `cmake --build <dir> --target artwork_bitmaps` draws the
# files again into src/res, where they are committed.
add_executable(draw_bitmaps src/res/artwork/draw_bitmaps.cpp)
target_compile_options(draw_bitmaps PRIVATE ${FK_WARNINGS})
add_custom_target(artwork_bitmaps
  COMMAND draw_bitmaps ${CMAKE_CURRENT_SOURCE_DIR}/src/res
  DEPENDS draw_bitmaps
  COMMENT "Drawing src/res/bitmap_130.bmp and bitmap_131.bmp"
  VERBATIM)
