# Compound index benchmarks (bench preset).
add_executable(cdx_bench ${CMAKE_CURRENT_LIST_DIR}/cdx_bench.cpp)
target_link_libraries(cdx_bench PRIVATE dorva_cdx dorva_files_testing benchmark::benchmark)
