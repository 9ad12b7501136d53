# dorva_add_test(NAME name SOURCES a_test.cpp ... LIBS lib ...)
# One GoogleTest program per module; its cases are registered with CTest one by one. Without
# BUILD_TESTING the modules' test programs are neither built nor looked for.
# The read-only fixtures, vectors and corpus shared by the team sit beside the checkout.
if(NOT DEFINED DORVA_SHARED_DIR)
  get_filename_component(DORVA_SHARED_DIR "${CMAKE_SOURCE_DIR}/../shared" ABSOLUTE)
endif()

if(NOT BUILD_TESTING)
  function(dorva_add_test)
  endfunction()
  return()
endif()

find_package(GTest REQUIRED)
include(GoogleTest)

function(dorva_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    DORVA_SHARED_DIR="${DORVA_SHARED_DIR}" DORVA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    DORVA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()
