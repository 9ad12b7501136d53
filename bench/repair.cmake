# The text repair passes against one memchr pass over the same block.
add_executable(repair_bench ${CMAKE_CURRENT_LIST_DIR}/repair_bench.cpp)
target_link_libraries(repair_bench PRIVATE dorva_text benchmark::benchmark)
