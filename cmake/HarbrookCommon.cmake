# One interface target carries the settings every Harbrook target shares:
# warnings (errors with HARBROOK_WERROR), no extensions, library assertions in debug builds,
# sanitizers.
add_library(harbrook_common INTERFACE)
target_compile_features(harbrook_common INTERFACE cxx_std_20)
target_compile_options(harbrook_common INTERFACE -Wall -Wextra -Wpedantic -Wshadow=local)
target_compile_definitions(harbrook_common INTERFACE $<$<CONFIG:Debug>:_GLIBCXX_ASSERTIONS>)
if(HARBROOK_WERROR)
  target_compile_options(harbrook_common INTERFACE -Werror)
endif()

if(HARBROOK_SANITIZE)
  string(REPLACE ";" "," _harbrook_san "${HARBROOK_SANITIZE}")
  target_compile_options(harbrook_common INTERFACE -fsanitize=${_harbrook_san} -fno-omit-frame-pointer
                                                   -fno-sanitize-recover=all)
  target_link_options(harbrook_common INTERFACE -fsanitize=${_harbrook_san})
endif()

# Sources of a layer are the .cpp files of its folder: a new file needs no edit here.
function(harbrook_layer_sources out_var dir)
  file(GLOB _sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(${out_var} ${_sources} PARENT_SCOPE)
endfunction()

# A layer is a static library of its folder's .cpp files, with the project root as its
# include root. deps are the layers and libraries it may use; nothing else is visible to it.
function(harbrook_add_layer name dir)
  harbrook_layer_sources(_sources ${dir})
  if(_sources)
    add_library(${name} STATIC ${_sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC harbrook_common ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE harbrook_common ${ARGN})
  endif()
endfunction()
