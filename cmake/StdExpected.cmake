# libstdc++ 12 offers <expected> only when __cpp_concepts is at least 202002L. Clang before 19
# implements what the header needs (destructors constrained by requires clauses) but reports the
# older level, so the header is empty there: raise the level for every target (clang++-16 on
# Debian 12; GCC and clang 19 need nothing).
include(CheckCXXSourceCompiles)
set(expected_test "#include <expected>\nint main() { return std::expected<int, int>(0).value(); }")
check_cxx_source_compiles("${expected_test}" LUMIVANE_HAS_EXPECTED)
if(NOT LUMIVANE_HAS_EXPECTED AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(expected_flags -Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L)
  list(JOIN expected_flags " " CMAKE_REQUIRED_FLAGS)
  check_cxx_source_compiles("${expected_test}" LUMIVANE_HAS_EXPECTED_RAISED)
  if(NOT LUMIVANE_HAS_EXPECTED_RAISED)
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} cannot compile <expected>, not even with ${expected_flags}")
  endif()
  add_compile_options(${expected_flags})
  unset(CMAKE_REQUIRED_FLAGS)
endif()
