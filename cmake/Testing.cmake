# dorva_add_test(NAME name SOURCES a_test.cpp ... LIBS lib ... [TIMEOUT seconds])
# One GoogleTest program per module; its cases are registered with CTest one by one, each
# with a timeout of 60 seconds unless TIMEOUT gives another. Without BUILD_TESTING the
# modules' test programs are neither built nor looked for.
# dorva_test_timeout(seconds test ...): the TIMEOUT of tests added with add_test.
# Timeouts are a few times a test's time in the debug build on a busy machine, and at least a
# minute; the sanitizer build runs five times slower and multiplies them by 5.
#
# The fixtures come with the checkout (cmake/Fixtures.cmake). Two inputs made by others are
# optional, each a folder given with -D or in the environment at any configure (a relative
# path from the checkout): the tables of other xBase writers, listed in their INDEX.tsv, and
# a corpus of message texts in messages/msgNNNN.txt. A test whose input is not given is
# skipped, saying which: a script exits with DORVA_SKIP_CODE, a GoogleTest case skips.
set(DORVA_WILD_TABLES "" CACHE PATH "Other xBase writers' tables (empty: their test is skipped)")
set(DORVA_CORPUS "" CACHE PATH "A message corpus (empty: its round trip is skipped)")
foreach(folder DORVA_WILD_TABLES DORVA_CORPUS)
  if(DEFINED ENV{${folder}})
    set_property(CACHE ${folder} PROPERTY VALUE "$ENV{${folder}}")
  endif()
  if(${folder})
    get_filename_component(absolute "${${folder}}" ABSOLUTE)
    set_property(CACHE ${folder} PROPERTY VALUE "${absolute}")
    if(NOT IS_DIRECTORY ${absolute})
      message(FATAL_ERROR "${folder}=${absolute} is not a folder")
    endif()
  endif()
endforeach()
set(DORVA_SKIP_CODE 77)
if(DORVA_SANITIZE)
  set(DORVA_TIMEOUT_FACTOR 5)
else()
  set(DORVA_TIMEOUT_FACTOR 1)
endif()

if(NOT BUILD_TESTING)
  function(dorva_add_test)
  endfunction()
  return()
endif()

include(cmake/Fixtures.cmake)
find_package(GTest REQUIRED)
include(GoogleTest)

function(dorva_test_timeout seconds)
  math(EXPR scaled "${seconds} * ${DORVA_TIMEOUT_FACTOR}")
  set_tests_properties(${ARGN} PROPERTIES TIMEOUT ${scaled})
endfunction()

function(dorva_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${DORVA_TIMEOUT_FACTOR}")
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    DORVA_FIXTURES_DIR="${DORVA_FIXTURES_DIR}" DORVA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    DORVA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()
