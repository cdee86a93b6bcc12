# The driver's source folders as layers: one static library per folder (tz<folder>), linking
# only the layers beneath it. Static archives linked into one shared library resolve a call
# into a higher layer silently, so every layer is also linked alone, as a shared library of
# its whole archive with only the layers beneath it and --no-undefined (layer_<folder>, in
# <build>/layers): a lower folder that calls a higher one, even through a declaration written
# by hand, fails the build with the undefined name.
#
#   tz_layer(FOLDER [BELOW lower-folders...] [LIBS other-libraries...] [EXCLUDE sources...])
#
# A folder without sources makes no library, and a lower folder without one is skipped.
function(tz_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "BELOW;LIBS;EXCLUDE")
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(arg_EXCLUDE AND _sources)
    list(REMOVE_ITEM _sources ${arg_EXCLUDE})
  endif()
  if(NOT _sources)
    return()
  endif()
  set(_below)
  foreach(lower IN LISTS arg_BELOW)
    if(TARGET tz${lower})
      list(APPEND _below tz${lower})
    endif()
  endforeach()

  add_library(tz${folder} STATIC ${_sources})
  target_include_directories(tz${folder} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(tz${folder} PUBLIC ${_below} ${arg_LIBS})
  target_compile_options(tz${folder} PRIVATE ${TZ_WARNINGS})

  # A target needs a source of its own; the archive brings everything else.
  set(_empty ${CMAKE_BINARY_DIR}/layers/layer.cpp)
  if(NOT EXISTS ${_empty})
    file(WRITE ${_empty} "// Links one layer alone; see cmake/TzLayers.cmake.\n")
  endif()
  add_library(layer_${folder} SHARED ${_empty})
  target_link_libraries(layer_${folder} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,tz${folder}>")
  target_link_options(layer_${folder} PRIVATE -Wl,--no-undefined)
  set_target_properties(layer_${folder} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layers)
endfunction()
