# The manual pages forgekit(1) and forgekit-log(1), written in scdoc's
# markup (docs/man/*.scd) and turned into roff here, then compressed as
# Debian installs manual pages (gzip -n keeps the output the same on every
# build).
find_program(SCDOC scdoc)
find_program(GZIP gzip)
find_program(SED sed)
if(NOT SCDOC OR NOT GZIP OR NOT SED)
  message(FATAL_ERROR "scdoc, gzip or sed is missing (Debian packages scdoc, gzip and sed; scripts/install-deps installs scdoc)")
endif()

# The date in the pages' footer is the release's (from the Debian changelog,
# read by install.cmake), not the build's, so every build writes the same pages.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(fk_man_epoch $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND date -u -d "${FORGEKIT_RELEASE_DATE}" +%s
                  OUTPUT_VARIABLE fk_man_epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE fk_date_result)
  if(NOT fk_date_result EQUAL 0)
    message(FATAL_ERROR "date cannot read the release date '${FORGEKIT_RELEASE_DATE}'")
  endif()
endif()

file(GLOB fk_man_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/docs/man/*.scd)
set(fk_man_pages)
foreach(fk_man_source ${fk_man_sources})
  get_filename_component(fk_man_name ${fk_man_source} NAME_WLE)   # forgekit.1
  string(REGEX REPLACE "^.*\\.([0-9])$" "\\1" fk_man_section ${fk_man_name})
  set(fk_man_roff ${CMAKE_CURRENT_BINARY_DIR}/man/${fk_man_name})
  add_custom_command(OUTPUT ${fk_man_roff} ${fk_man_roff}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${fk_man_epoch} ${SCDOC} < ${fk_man_source} > ${fk_man_roff}.tmp
    # No hyphenation: an option split at the line end (--stop-on-fail-ure)
    # reads as another option. scdoc has no markup for it, so the request
    # goes in after the title line.
    COMMAND ${SED} [[/^[.]TH /a.nh]] ${fk_man_roff}.tmp > ${fk_man_roff}
    COMMAND ${GZIP} -9 -n -c ${fk_man_roff} > ${fk_man_roff}.gz
    DEPENDS ${fk_man_source}
    COMMENT "Writing the manual page ${fk_man_name}")
  list(APPEND fk_man_pages ${fk_man_roff}.gz)
  install(FILES ${fk_man_roff}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${fk_man_section})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${fk_man_pages})
