# The program that draws icons 128 and 132. The PNGs and the SVG it writes are
# committed, so it is built only on request:
#   cmake --build build --target draw_icons      (the program)
#   cmake --build build --target artwork_icons   (redraws src/res/icon_*.png and
#                                                 icon_132.svg, preview in the
#                                                 build directory)
add_executable(draw_icons EXCLUDE_FROM_ALL src/res/artwork/draw_icons.cpp)
target_compile_options(draw_icons PRIVATE ${FK_WARNINGS})
target_link_libraries(draw_icons PRIVATE Qt6::Gui)

add_custom_target(artwork_icons
  COMMAND draw_icons ${CMAKE_CURRENT_SOURCE_DIR}/src/res ${CMAKE_BINARY_DIR}/icons_preview.png
  DEPENDS draw_icons
  COMMENT "Drawing icons 128 and 132 into src/res"
  VERBATIM)
