# Documents gzipped as a Debian package holds them: the best compression, and
# no file name or time in the gzip header, so that every build gives the same
# bytes (gzip -9n). Without gzip they are installed as written.
find_program(TONARI_GZIP gzip)

# tonari_gzip_documents(TARGET RESULT FILE...): TARGET, built by default,
# writes FILE.gz into the current build folder for every FILE (a full path);
# RESULT names the files to install, gzipped or, without gzip, as written.
function(tonari_gzip_documents target result)
  if(NOT TONARI_GZIP)
    message(STATUS "No gzip: ${ARGN} are installed uncompressed")
    set(${result} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(zipped_files)
  foreach(file ${ARGN})
    get_filename_component(name ${file} NAME)
    set(zipped ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    add_custom_command(OUTPUT ${zipped}
                       COMMAND ${TONARI_GZIP} -9 -n -c ${file} > ${zipped}
                       DEPENDS ${file}
                       COMMENT "Compressing ${name}")
    list(APPEND zipped_files ${zipped})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${zipped_files})
  set(${result} ${zipped_files} PARENT_SCOPE)
endfunction()
