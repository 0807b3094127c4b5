# Read by cpack before it packages: without SOURCE_DATE_EPOCH the archives get the time of the
# last commit of the sources, so that the package does not depend on when it was made. A tree
# without its history is packaged with the times of packaging.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
execute_process(COMMAND git -C "${CPACK_LUMIVANE_SOURCE_DIR}" log -1 --format=%ct
                OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE failed ERROR_QUIET)
if(NOT failed AND commit_time MATCHES "^[0-9]+$")
  set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
endif()
