# glibc's time_t and off_t have 32 bits on 32-bit systems unless asked for 64: dates before 1902
# and after 2038 come out wrong, and a file over 2 GiB fails with EOVERFLOW before its size is
# known. All our code asks for 64.
set(LUMIVANE_LIBRARY_TIME_OPTIONS "")
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_compile_definitions(_FILE_OFFSET_BITS=64 _TIME_BITS=64)
  # Debian's i386 cpp-httplib is built with the 32-bit time_t, which its classes hold as
  # members; the code that includes it takes these options to see the library's layout.
  set(LUMIVANE_LIBRARY_TIME_OPTIONS -U_TIME_BITS)
endif()
