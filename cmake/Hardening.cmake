# The protections a Debian package of a security tool carries: dpkg-buildflags' hardening=+all,
# plus the stack-clash and control-flow protection that newer dpkg adds. For every
# target of this project in the release build types; the package is made from the default one,
# RelWithDebInfo. tests/install/hardening_check.sh inspects the result.
string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
if(build_type STREQUAL "RELEASE" OR build_type STREQUAL "RELWITHDEBINFO"
   OR build_type STREQUAL "MINSIZEREL")
  set(LUMIVANE_HARDENED ON)
else()
  # Debug: _FORTIFY_SOURCE needs optimisation, and a debugger wants the plain code.
  set(LUMIVANE_HARDENED OFF)
  return()
endif()

add_compile_options(-fstack-protector-strong -fstack-clash-protection -Wformat
                    -Werror=format-security)
# Control-flow protection has a form per architecture, the one dpkg-buildflags adds there:
# Intel CET on x86, pointer authentication with branch target identification on arm64.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i[3-6]86)$")
  add_compile_options(-fcf-protection)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  add_compile_options(-mbranch-protection=standard)
else()
  message(STATUS "No control-flow protection known for ${CMAKE_SYSTEM_PROCESSOR}")
endif()
# tests/install/hardening_check.sh reads each unit's switches from its debug information, where
# GCC records them by default and clang only when asked.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-grecord-command-line)
endif()
# AddressSanitizer replaces the libc calls that fortification would route to the checked
# variants: together they miss errors or report false ones, so sanitized builds go without.
if(NOT ENABLE_SANITIZERS AND NOT LUMIVANE_BUILD_FUZZERS)
  add_compile_definitions(_FORTIFY_SOURCE=2)
endif()
# -fPIE rather than CMake's POSITION_INDEPENDENT_CODE, which compiles the static libraries with
# -fPIC: GCC then takes their functions for interposable and stops inlining them.
add_compile_options(-fPIE)
add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>)
# Full RELRO: every symbol is resolved at start and the whole GOT is then read-only.
add_link_options(LINKER:-z,relro LINKER:-z,now)
