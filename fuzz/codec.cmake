dorva_add_fuzzer(NAME fuzz_explode SOURCES explode_fuzz.cpp LIBS dorva_codec dorva_text)
dorva_add_fuzzer(NAME fuzz_implode SOURCES implode_fuzz.cpp LIBS dorva_codec)
