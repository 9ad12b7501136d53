# The codec against the decoder and encoder of Debian's libstorm, over the message corpus.
find_library(DORVA_STORM_LIBRARY storm REQUIRED)
find_path(DORVA_STORM_INCLUDE StormLib.h REQUIRED)
add_executable(codec_bench codec_bench.cpp)
target_include_directories(codec_bench SYSTEM PRIVATE ${DORVA_STORM_INCLUDE})
target_link_libraries(codec_bench PRIVATE dorva_codec dorva_test_support benchmark::benchmark ${DORVA_STORM_LIBRARY})
target_compile_definitions(codec_bench PRIVATE DORVA_SHARED_DIR="${DORVA_SHARED_DIR}")
