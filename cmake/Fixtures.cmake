# The tests' fixtures, assembled in the build tree at configure time as one folder
# (DORVA_FIXTURES_DIR): tests/fixtures as it is, the two large index fixtures unpacked from
# their archive, and the bundled sample installation as install-sample/install. A change to
# any of them configures again at the next build.
set(DORVA_FIXTURES_DIR ${CMAKE_BINARY_DIR}/fixtures)
block()
set(source ${CMAKE_SOURCE_DIR}/tests/fixtures)
set(archive ${source}/cdx-large.tar.xz)

file(GLOB_RECURSE fixture_files ${source}/* ${CMAKE_SOURCE_DIR}/sample/*)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${fixture_files})

file(COPY ${source}/ DESTINATION ${DORVA_FIXTURES_DIR} PATTERN cdx-large.tar.xz EXCLUDE)
file(COPY ${CMAKE_SOURCE_DIR}/sample/ DESTINATION ${DORVA_FIXTURES_DIR}/install-sample/install)
set(unpacked ${DORVA_FIXTURES_DIR}/cdx-large.unpacked)
if(${archive} IS_NEWER_THAN ${unpacked})
  file(ARCHIVE_EXTRACT INPUT ${archive} DESTINATION ${DORVA_FIXTURES_DIR})
  file(TOUCH ${unpacked})
endif()
endblock()
