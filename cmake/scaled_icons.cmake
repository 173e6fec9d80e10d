# The banner icon (132) for screens with two and three device pixels per
# pixel: 64 and 96 pixels, rendered from its SVG at build time and reached
# through the resource system beside the hand-tuned sizes, so the banner's
# 32-pixel icon is drawn from a picture of its own size, never enlarged.
find_program(RSVG_CONVERT rsvg-convert)
if(NOT RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert is missing (Debian package librsvg2-bin; scripts/install-deps installs it)")
endif()
set(fk_scaled_icon_dir ${CMAKE_CURRENT_BINARY_DIR}/scaled-icons)
set(fk_scaled_icons)
foreach(fk_icon_size 64 96)
  set(fk_png ${fk_scaled_icon_dir}/icon_132_${fk_icon_size}.png)
  add_custom_command(OUTPUT ${fk_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${fk_scaled_icon_dir}
    COMMAND ${RSVG_CONVERT} --width=${fk_icon_size} --height=${fk_icon_size} --output=${fk_png}
            ${CMAKE_CURRENT_SOURCE_DIR}/src/res/icon_132.svg
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/res/icon_132.svg
    COMMENT "Rendering the banner icon at ${fk_icon_size} pixels"
    VERBATIM)
  list(APPEND fk_scaled_icons ${fk_png})
endforeach()
set_source_files_properties(${fk_scaled_icons} PROPERTIES GENERATED TRUE)
qt_add_resources(forgekit_res forgekit_scaled_icons PREFIX "/" BASE ${fk_scaled_icon_dir} FILES ${fk_scaled_icons})
