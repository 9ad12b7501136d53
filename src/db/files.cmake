add_library(dorva_db_files file_services.cpp file_sets.cpp)
target_link_libraries(dorva_db_files PUBLIC dorva_files dorva_base)

dorva_add_test(NAME db_files_test SOURCES file_services_test.cpp file_sets_test.cpp
  LIBS dorva_db_files dorva_files_testing)
