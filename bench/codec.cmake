# The codec against the decoder and encoder of Debian's libstorm, over generated messages or
# the corpus DORVA_CORPUS names.
find_library(DORVA_STORM_LIBRARY storm REQUIRED)
find_path(DORVA_STORM_INCLUDE StormLib.h REQUIRED)
add_executable(codec_bench codec_bench.cpp)
target_include_directories(codec_bench SYSTEM PRIVATE ${DORVA_STORM_INCLUDE})
target_link_libraries(codec_bench PRIVATE dorva_codec dorva_message_generator benchmark::benchmark
  ${DORVA_STORM_LIBRARY})
target_compile_definitions(codec_bench PRIVATE DORVA_CORPUS="${DORVA_CORPUS}"
  DORVA_VECTORS_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures/vectors")
