# Read by cpack for every package it makes.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_TONARI_LINKED_STATICALLY)
  message(WARNING "The programs of this build are linked statically, which lintian reports as an "
                  "error in a Debian package: configure the build with -DTONARI_STATIC=OFF to package it.")
endif()
