# harbix_component(<target> <glob-dir> LIBS ...)
# A static library from every .cpp of one folder; an interface library while
# the folder has no source yet, so that dependants can already name it.
function(harbix_component target dir)
  cmake_parse_arguments(C "" "" "LIBS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  if(_srcs)
    add_library(${target} STATIC ${_srcs})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${C_LIBS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${C_LIBS})
  endif()
endfunction()

# harbix_compiled_targets(<out-var> <target>...)
# The targets named that exist and compile sources of their own (an
# interface library does not).
function(harbix_compiled_targets out)
  set(_found)
  foreach(target ${ARGN})
    if(TARGET ${target})
      get_target_property(_type ${target} TYPE)
      if(NOT _type STREQUAL "INTERFACE_LIBRARY")
        list(APPEND _found ${target})
      endif()
    endif()
  endforeach()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

# harbix_wx_precompiled_headers(target [GTEST] [header ...])
# The wxWidgets headers (with GTEST, GoogleTest's as well; then the headers
# given) precompiled once per target, with HARBIX_PRECOMPILED_HEADERS on.
# Off by default: with the debug information and the sanitizers a
# precompiled header is over 200 MB, takes about 20 s of processor time to
# make, and reading it was no faster than parsing the headers it holds (the
# same sources compiled both ways), so the thirteen of a test build only
# cost 3 GB of disk and minutes of build time.
set(HARBIX_WX_PRECOMPILED_HEADERS
  <wx/wx.h> <wx/aui/aui.h> <wx/listctrl.h> <wx/treectrl.h> <wx/notebook.h> <wx/imaglist.h>
  <wx/dcbuffer.h> <wx/evtloop.h> <wx/uiaction.h>
  <string> <vector> <map> <memory> <functional> <mutex> <thread> <atomic>)
function(harbix_wx_precompiled_headers target)
  if(NOT HARBIX_PRECOMPILED_HEADERS)
    return()
  endif()
  cmake_parse_arguments(P "GTEST" "" "" ${ARGN})
  set(_headers ${HARBIX_WX_PRECOMPILED_HEADERS})
  if(P_GTEST)
    list(APPEND _headers <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  list(APPEND _headers ${P_UNPARSED_ARGUMENTS})
  target_precompile_headers(${target} PRIVATE ${_headers})
endfunction()
