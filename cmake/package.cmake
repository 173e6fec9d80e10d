# A Debian package of the installed tool, made by CPack:
#   cmake --build <dir> --target package        (or: cd <dir> && cpack -G DEB)
# gives <dir>/forgekit_<version>_<arch>.deb with the binaries stripped, the
# runtime dependencies worked out from them by dpkg-shlibdeps, and the
# changelog and copyright file Debian keeps under /usr/share/doc.
# The changelog was checked against the project's version by install.cmake.
set(fk_changelog ${FORGEKIT_CHANGELOG})
set(fk_doc_build ${CMAKE_CURRENT_BINARY_DIR}/debian-doc)
add_custom_command(OUTPUT ${fk_doc_build}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${fk_doc_build}
  COMMAND ${GZIP} -9 -n -c ${fk_changelog} > ${fk_doc_build}/changelog.gz
  DEPENDS ${fk_changelog}
  COMMENT "Compressing the Debian changelog")
add_custom_target(debian_changelog ALL DEPENDS ${fk_doc_build}/changelog.gz)
install(FILES ${fk_doc_build}/changelog.gz ${CMAKE_CURRENT_SOURCE_DIR}/data/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/forgekit)

# CPack strips with a bare `strip`, which leaves the compiler's .comment and
# the .note section in; Debian's own packaging drops them too, so the packaged
# binaries carry no more than a Debian-built one.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(fk_bin forgekit forgekit-log)
      set(fk_path \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${fk_bin}\")
      if(EXISTS \"\${fk_path}\")
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note \"\${fk_path}\"
                        RESULT_VARIABLE fk_result)
        if(NOT fk_result EQUAL 0)
          message(FATAL_ERROR \"strip failed on \${fk_path}\")
        endif()
      endif()
    endforeach()
  endif()")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME forgekit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Forgekit team")
set(CPACK_PACKAGE_CONTACT "The Forgekit team <team@forgekit.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop launcher for the build described in Forgekit.ini")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's Wayland platform is a plugin, which no library dependency pulls in:
# without it the window cannot open on a desktop that offers Wayland alone.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
# The long description; CPack indents it and marks the empty line as Debian's
# control files want.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Forgekit reads the build script Forgekit.ini from the directory it starts
in and lists the script's targets with check boxes. Build runs the pre-build
command, every ticked target and the post-build command as child processes,
with their output in a pane and each target's result as an icon; after a
failure it asks whether to go on, and Stop ends the running step.

Build steps can write into the output pane with forgekit-log. The ticks are
written back into the script when the window closes. Without a window,
forgekit --run runs the same build on a terminal or in CI.")
include(CPack)
