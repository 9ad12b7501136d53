# Table engine benchmarks (bench preset).
add_executable(engine_bench ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp)
target_link_libraries(engine_bench PRIVATE dorva_xbase dorva_files_testing benchmark::benchmark)
