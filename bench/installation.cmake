# The generator of old-layout installations, for the conversion benchmark and the tests that
# need a large base.
add_executable(make_installation ${CMAKE_CURRENT_LIST_DIR}/make_installation.cpp)
target_link_libraries(make_installation
  PRIVATE dorva_xbase dorva_text dorva_files dorva_clock dorva_message_generator)
