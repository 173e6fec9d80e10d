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
# The build script's own type (text/x-forgekit-script, a kind of text/plain),
# which the desktop entry names in MimeType=.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/data/${FORGEKIT_APP_ID}.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)

# The release named in the metainfo is the newest entry of the Debian
# changelog, which must be the project's version; its date comes from there.
set(FORGEKIT_CHANGELOG ${CMAKE_CURRENT_SOURCE_DIR}/data/debian/changelog)
file(STRINGS ${FORGEKIT_CHANGELOG} fk_changelog_lines)
list(GET fk_changelog_lines 0 fk_changelog_top)
if(NOT fk_changelog_top MATCHES "^forgekit \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "data/debian/changelog starts with '${fk_changelog_top}'; "
                      "its first entry must be for version ${PROJECT_VERSION}")
endif()
foreach(fk_line ${fk_changelog_lines})
  if(fk_line MATCHES "^ -- .*>  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    set(fk_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(FIND fk_months ${CMAKE_MATCH_2} fk_month)
    math(EXPR fk_month "${fk_month} + 1")
    set(fk_day ${CMAKE_MATCH_1})
    set(fk_year ${CMAKE_MATCH_3})
    break()
  endif()
endforeach()
if(NOT fk_year OR fk_month EQUAL 0)
  message(FATAL_ERROR "data/debian/changelog: no date in the trailer of its first entry")
endif()
string(LENGTH "${fk_day}" fk_len)
if(fk_len EQUAL 1)
  set(fk_day 0${fk_day})
endif()
if(fk_month LESS 10)
  set(fk_month 0${fk_month})
endif()
set(FORGEKIT_RELEASE_DATE ${fk_year}-${fk_month}-${fk_day})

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
