# What `cmake --install` puts where, and the Debian package that `cpack -G DEB` makes of it.

# Folders get the usual modes whatever the umask of whoever installs or packages.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Manual page and changelog are installed compressed, as Debian does; -n keeps the build
# reproducible.
find_program(GZIP_PROGRAM gzip REQUIRED)
function(lumivane_gzip target source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND sh -c "\"$0\" -9nc \"$1\" >\"$2\"" ${GZIP_PROGRAM} ${source} ${output}
                     DEPENDS ${source} VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

set(manual_page ${PROJECT_BINARY_DIR}/docs/lumivane-cli.1)
configure_file(${PROJECT_SOURCE_DIR}/docs/lumivane-cli.1.in ${manual_page} @ONLY)
lumivane_gzip(manual_page ${manual_page} ${manual_page}.gz)
install(FILES ${manual_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The licence in Debian's machine-readable copyright format and the changelog (named as a
# native package's), in the folder Debian gives each package's documents.
set(changelog ${PROJECT_BINARY_DIR}/changelog.gz)
lumivane_gzip(changelog ${PROJECT_SOURCE_DIR}/debian/changelog ${changelog})
install(FILES debian/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES completions/lumivane-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME lumivane-cli)
# zsh reads share/zsh/site-functions below its own prefix (/usr/local included); Debian's zsh
# reserves /usr/share/zsh/vendor-completions for packages. The prefix is known only when
# installing, since `cmake --install --prefix` and cpack choose it then.
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(zsh_folder vendor-completions)
  else()
    set(zsh_folder site-functions)
  endif()
  file(INSTALL \"${PROJECT_SOURCE_DIR}/completions/_lumivane-cli\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/zsh/\${zsh_folder}\")
")

# Building the program builds what installing it needs beside it, so that `cmake --install`
# works after any build that made the binary (the demo builds just the two programs).
add_dependencies(lumivane-cli manual_page changelog)

# Read by the first install rule (see CMakeLists.txt): every built file that the install copies
# must be there before anything is copied, so that a build that lacks one leaves no half
# install behind. The stand-in service counts only when its component is installed.
set(install_check "set(missing)\n")
foreach(built $<TARGET_FILE:lumivane-cli> ${manual_page}.gz ${changelog})
  string(APPEND install_check "if(NOT EXISTS \"${built}\")\n  list(APPEND missing \"${built}\")\nendif()\n")
endforeach()
if(TARGET lumivane-dev-service)
  string(APPEND install_check
         "if((NOT CMAKE_INSTALL_COMPONENT OR CMAKE_INSTALL_COMPONENT STREQUAL \"dev-service\") AND\n"
         "   NOT EXISTS \"$<TARGET_FILE:lumivane-dev-service>\")\n"
         "  list(APPEND missing \"$<TARGET_FILE:lumivane-dev-service>\")\nendif()\n")
endif()
string(APPEND install_check
       "if(missing)\n"
       "  list(JOIN missing \" \" missing)\n"
       "  message(FATAL_ERROR \"not built yet: \${missing}; build first: cmake --build ${PROJECT_BINARY_DIR}\")\n"
       "endif()\n")
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/install_check.cmake CONTENT "${install_check}")

# The package holds the product only: the stand-in service (component dev-service) is for trials.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${LUMIVANE_VERSION})
set(CPACK_PACKAGE_CONTACT "lumivane-cli maintainers <maintainers@users.noreply.c-seed-3d584b74.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "end-to-end encrypted one-time secrets from the command line")
set(CPACK_PACKAGE_DESCRIPTION
    "lumivane-cli hands a password, an API token or a small file to someone so\n\
that it can be read a limited number of times and is then gone. It encrypts\n\
on this machine under a fresh random key, uploads only ciphertext, and prints\n\
a share link whose fragment, never sent to the service, carries the key.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${LUMIVANE_DEB_ARCHITECTURE})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Depends as dpkg-shlibdeps finds them, in each release's package names (libcurl4t64 on Debian
# 13). The package is built per release, and each release's libcurl has the protocol allow-list
# (7.85 or later) that the client sets. https needs the trusted roots.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ca-certificates)
set(CPACK_STRIP_FILES ON)
include(CPack)
