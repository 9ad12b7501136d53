add_library(dorva_dialogs pick_list.cpp dialogs.cpp)
target_link_libraries(dorva_dialogs PUBLIC dorva_screen dorva_console dorva_base)

dorva_add_test(NAME dialogs_test SOURCES pick_list_test.cpp dialogs_test.cpp
  LIBS dorva_dialogs dorva_test_support)
