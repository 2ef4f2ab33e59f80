# The Windows package: `cpack -G ZIP` in a Windows build folder makes
# tonari-VERSION-win64.zip, one folder of the two programs, the README, the
# licence, both manual pages as plain text and the sample scan, so that the
# README's quick start runs from the unpacked folder.
find_program(TONARI_GROFF groff REQUIRED)
set(text_pages "")
foreach(page tonarix tonalog)
  set(text_page ${PROJECT_BINARY_DIR}/${page}.txt)
  # Plain text: no overstriking for bold, no escape sequences.
  add_custom_command(OUTPUT ${text_page}
                     COMMAND ${TONARI_GROFF} -man -Tascii -P-cbou ${PROJECT_SOURCE_DIR}/man/${page}.1 > ${text_page}
                     DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1
                     VERBATIM)
  list(APPEND text_pages ${text_page})
endforeach()
add_custom_target(manual_pages_text ALL DEPENDS ${text_pages})

install(TARGETS tonarix tonalog RUNTIME DESTINATION .)
install(FILES ${text_pages} ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/examples/sample-scan.pcx DESTINATION examples)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
