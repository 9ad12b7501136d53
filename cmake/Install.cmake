# Installation and packaging rules: the two programs into bin, their manual pages into
# share/man/man1, the user's guide, the table of error codes and the DOS names' mapping into
# the package's doc directory, and the Debian package "dorva-convert" that `cpack -G DEB` builds from the same
# rules.
include(GNUInstallDirs)

# Installing and packaging take what is built and build nothing themselves, so a package can
# be made from a tree where only the programs and their documents were built, and the
# package test never starts a build inside the tree it is testing.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(DORVA_PACKAGE_NAME dorva-convert)

# Manual pages and documents ship compressed, as Debian has them; -n leaves the name and the
# time out of the gzip header, so the same text always gives the same bytes.
find_program(DORVA_GZIP gzip REQUIRED)
function(dorva_compressed_file source result)
  get_filename_component(name ${source} NAME)
  set(compressed ${CMAKE_BINARY_DIR}/docs/${name}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/docs
    COMMAND ${DORVA_GZIP} -9 -n -c ${source} > ${compressed}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  set(${result} ${compressed} PARENT_SCOPE)
endfunction()

set(dorva_man_pages)
foreach(page dorva-convert.1 dorva-tool.1)
  dorva_compressed_file(${CMAKE_SOURCE_DIR}/docs/man/${page} compressed)
  list(APPEND dorva_man_pages ${compressed})
endforeach()
set(dorva_documents)
foreach(document user-guide.md engine-errors.md dos-names.md)
  dorva_compressed_file(${CMAKE_SOURCE_DIR}/docs/${document} compressed)
  list(APPEND dorva_documents ${compressed})
endforeach()
add_custom_target(dorva_documents ALL DEPENDS ${dorva_man_pages} ${dorva_documents})

install(TARGETS dorva-convert dorva-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${dorva_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${dorva_documents}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${DORVA_PACKAGE_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${DORVA_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "DORVA authors")
set(CPACK_PACKAGE_CONTACT "DORVA authors <dorva-convert@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "one-shot converter of DORVA-95 message databases to DORVA-96")
set(CPACK_PACKAGE_DESCRIPTION
    "dorva-convert upgrades the areas table and every message base of a DORVA message\n\
reader installation from the DORVA-95 layout to DORVA-96 (FoxPro 2.x .dbf, .cdx and\n\
.fpt tables with imploded message texts), repairing each message text on the way.\n\
It is run once, in the reader's directory, and never loses a table: an interrupted\n\
run is finished by running it again.\n\
\n\
dorva-tool shows, checks and reindexes such tables and compresses or decompresses\n\
memo streams.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps (dpkg-dev) reads the libraries the programs really link; without it the
# C and C++ run-time libraries of the compiler this was built with are named by hand.
find_program(DORVA_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DORVA_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12)")
endif()

include(CPack)
