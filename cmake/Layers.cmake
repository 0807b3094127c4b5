# One static library per layer of src/. A layer's headers are reached as "LAYER/name.hpp"
# through an include root that holds that layer's folder alone, so a library sees only its own
# headers and those of the layers it links: an include that reaches up fails to build.
function(lumivane_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "USES")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(lumivane_${name} STATIC ${sources})
  set(root ${PROJECT_BINARY_DIR}/include/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
  target_include_directories(lumivane_${name} PUBLIC ${root})
  target_link_libraries(lumivane_${name} PUBLIC ${LAYER_USES} PRIVATE project_warnings)
  add_custom_target(lumivane_${name}_includes
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${CMAKE_CURRENT_SOURCE_DIR}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake
    COMMENT "Checking that ${name} includes no other layer by a relative path")
  add_dependencies(lumivane_${name} lumivane_${name}_includes)
endfunction()
