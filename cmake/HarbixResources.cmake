# harbix_resource_table(<target> LIST <list file> [MODULE])
#
# Compiles the files named in a resource list into a generated table. Each
# line of the list is "<number or name> <TYPE> <file>" (the file relative to
# the list's folder); '#' starts a comment. Without MODULE the target is an
# object library whose table registers itself as the program's own when the
# program starts (link it directly into the executable); with MODULE it is a
# shared library that exports its table as "HarbixModuleResources".
set(HARBIX_RESOURCE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/GenerateResources.cmake)

function(harbix_resource_table target)
  cmake_parse_arguments(R "MODULE" "LIST" "" ${ARGN})
  get_filename_component(_list ${R_LIST} ABSOLUTE)
  get_filename_component(_dir ${_list} DIRECTORY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_list})
  file(STRINGS ${_list} _lines)
  set(_deps ${_list} ${HARBIX_RESOURCE_SCRIPT})
  foreach(_line IN LISTS _lines)
    string(REGEX REPLACE "#.*" "" _line "${_line}")
    string(STRIP "${_line}" _line)
    if(_line STREQUAL "")
      continue()
    endif()
    separate_arguments(_fields UNIX_COMMAND "${_line}")
    list(GET _fields 2 _file)
    list(APPEND _deps ${_dir}/${_file})
  endforeach()
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${target}_table.cpp)
  if(R_MODULE)
    set(_mode MODULE)
  else()
    set(_mode PROGRAM)
  endif()
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -DLIST=${_list} -DOUT=${_out} -DMODE=${_mode} -P ${HARBIX_RESOURCE_SCRIPT}
    DEPENDS ${_deps}
    COMMENT "Generating the resource table ${target}")
  if(R_MODULE)
    add_library(${target} SHARED ${_out})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  else()
    add_library(${target} OBJECT ${_out})
    target_link_libraries(${target} PUBLIC commonlib_base)
  endif()
endfunction()
