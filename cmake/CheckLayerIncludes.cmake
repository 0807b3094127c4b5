# Run at every build of a layer (cmake -DFOLDER=... -P): a quoted include is searched first in
# the including file's own folder, so "../other/x.hpp" would reach past the include roots that
# keep the layers apart. Such an include fails the build.
file(GLOB files ${FOLDER}/*.hpp ${FOLDER}/*.cpp)
foreach(file ${files})
  file(STRINGS ${file} found REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*\\.\\./")
  if(found)
    message(FATAL_ERROR "${file}: a relative include leaves its layer: ${found}")
  endif()
endforeach()
