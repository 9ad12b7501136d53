# Warnings are errors everywhere in the project.
add_compile_options(-Wall -Wextra -Wpedantic -Werror -Wshadow -Wnon-virtual-dtor)
# g++ 12 reports -Wrestrict inside std::string appends at -O2 where no overlap exists
# (a known false positive of that compiler's libstdc++ inlining).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
