# The desktop integration of the installed tool: a menu entry and the
# application icon (icon 128) in the XDG icon theme's usual places.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/data/forgekit.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(fk_icon_size 16 24 32 48)
  set(fk_icon_file ${CMAKE_CURRENT_SOURCE_DIR}/src/res/icon_128_${fk_icon_size}.png)
  if(EXISTS ${fk_icon_file})
    install(FILES ${fk_icon_file}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${fk_icon_size}x${fk_icon_size}/apps
            RENAME forgekit.png)
  endif()
endforeach()
