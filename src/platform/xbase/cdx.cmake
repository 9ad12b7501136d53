# The compound index (.cdx) reader and writer.
add_library(dorva_cdx
  compound_index.cpp cdx_file_sinks.cpp cdx_header.cpp cdx_image.cpp cdx_key_list.cpp cdx_keys.cpp
  key_rows.cpp key_sort.cpp key_sorter.cpp index_check.cpp row_stream.cpp scratch_file.cpp
  cdx_tree_feed.cpp cdx_tree_reader.cpp cdx_tree_writer.cpp)
target_include_directories(dorva_cdx PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(dorva_cdx PUBLIC dorva_base)

dorva_add_test(NAME cdx_test
  SOURCES cdx_keys_test.cpp cdx_fixture_test.cpp cdx_write_test.cpp cdx_damage_test.cpp
          cdx_oracle_test.cpp key_rows_test.cpp key_sorter_test.cpp
  LIBS dorva_cdx dorva_cdx_testing TIMEOUT 180)
