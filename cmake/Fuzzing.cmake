# libFuzzer builds: every target (the libraries too) gets coverage, ASan and UBSan; only the
# fuzz programs link libFuzzer's main. scripts/fuzz.sh configures such a build on its own.
if(NOT LUMIVANE_BUILD_FUZZERS)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  message(FATAL_ERROR "the fuzz targets need clang 16 or later (scripts/fuzz.sh picks the release's clang)")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
