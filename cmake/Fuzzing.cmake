# libFuzzer builds: every target (the libraries too) gets coverage, ASan and UBSan; only the
# fuzz programs link libFuzzer's main. scripts/fuzz.sh configures such a build on its own.
if(NOT LUMIVANE_BUILD_FUZZERS)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  message(FATAL_ERROR "the fuzz targets need clang 16 or later (scripts/fuzz.sh picks clang++-16)")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
# libstdc++ 12 offers <expected> only at this feature level. Clang 16 implements what the header
# needs (destructors constrained by requires clauses) but still reports the older level.
add_compile_options(-Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L)
