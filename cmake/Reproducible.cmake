# Two builds of one commit from different folders give the same package, byte for byte
# (tests/install/reproducible_test.sh).

# The folders' paths become fixed names in the debug information and in __FILE__: the linker's
# build id hashes the unstripped binary, so a path left there would change the stripped one
# too. The build folder's map comes last and wins where the build lies inside the sources.
set(LUMIVANE_MAPPED_SOURCE_DIR .)
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=${LUMIVANE_MAPPED_SOURCE_DIR}
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)

# The archives' times: SOURCE_DATE_EPOCH when set, else the last commit's time, which cpack
# looks up when it runs (cmake/PackageTime.cmake).
set(CPACK_LUMIVANE_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackageTime.cmake)
# The modes of the package's own members, whatever the umask (cmake/PackageModes.cmake).
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageModes.cmake)
