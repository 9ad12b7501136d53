add_executable(codec_pass codec_pass.cpp)
target_link_libraries(codec_pass PRIVATE dorva_text)
