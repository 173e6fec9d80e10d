# The desktop integration of the installed tool, all named by the application
# id: the menu entry, the AppStream metainfo and the icon (the gear with the
# hammer, icon 132) in the XDG icon theme: the hand-tuned PNGs up to 48
# pixels, the SVG, and larger PNGs rendered from the SVG at build time.
set(FORGEKIT_APP_ID org.forgekit.Forgekit)
# AppStream wants a web address for the screenshot; whoever publishes the
# project sets this to where docs/screenshot.png is served. The default is on
# a reserved domain (RFC 2606) and names no real host.
set(FORGEKIT_SCREENSHOT_URL "https://forgekit.example/screenshot.png" CACHE STRING
    "Web address of docs/screenshot.png, for the AppStream metainfo")

install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/data/${FORGEKIT_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

configure_file(${CMAKE_CURRENT_SOURCE_DIR}/data/${FORGEKIT_APP_ID}.metainfo.xml.in
               ${CMAKE_CURRENT_BINARY_DIR}/${FORGEKIT_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${FORGEKIT_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(fk_icon_dir ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
foreach(fk_icon_size 16 24 32 48)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/src/res/icon_132_${fk_icon_size}.png
          DESTINATION ${fk_icon_dir}/${fk_icon_size}x${fk_icon_size}/apps
          RENAME ${FORGEKIT_APP_ID}.png)
endforeach()

set(fk_icon_svg ${CMAKE_CURRENT_SOURCE_DIR}/src/res/icon_132.svg)
install(FILES ${fk_icon_svg} DESTINATION ${fk_icon_dir}/scalable/apps RENAME ${FORGEKIT_APP_ID}.svg)

find_program(RSVG_CONVERT rsvg-convert)
if(NOT RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert is missing (Debian package librsvg2-bin; scripts/install-deps installs it)")
endif()
set(fk_icon_pngs)
foreach(fk_icon_size 64 128 256)
  set(fk_png ${CMAKE_CURRENT_BINARY_DIR}/icons/${fk_icon_size}/${FORGEKIT_APP_ID}.png)
  add_custom_command(OUTPUT ${fk_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons/${fk_icon_size}
    COMMAND ${RSVG_CONVERT} --width=${fk_icon_size} --height=${fk_icon_size} --output=${fk_png} ${fk_icon_svg}
    DEPENDS ${fk_icon_svg}
    COMMENT "Rendering the ${fk_icon_size} pixel icon"
    VERBATIM)
  list(APPEND fk_icon_pngs ${fk_png})
  install(FILES ${fk_png} DESTINATION ${fk_icon_dir}/${fk_icon_size}x${fk_icon_size}/apps)
endforeach()
add_custom_target(desktop_icons ALL DEPENDS ${fk_icon_pngs})
