# Table engine benchmarks (bench preset).
add_executable(engine_bench ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp)
target_link_libraries(engine_bench PRIVATE dorva_xbase dorva_files_testing benchmark::benchmark)
# A table of any size with one C(52) tag, for the index benchmark at large sizes.
add_executable(make_key_table ${CMAKE_CURRENT_LIST_DIR}/make_key_table.cpp)
target_link_libraries(make_key_table PRIVATE dorva_xbase dorva_files dorva_clock dorva_test_support)
