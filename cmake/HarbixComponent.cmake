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

# harbix_wx_precompiled_headers(target [GTEST])
# The wxWidgets headers, parsed once per target instead of once per source
# file (with GTEST, GoogleTest's as well): the window code's compile time is
# mostly these headers.
set(HARBIX_WX_PRECOMPILED_HEADERS
  <wx/wx.h> <wx/aui/aui.h> <wx/listctrl.h> <wx/treectrl.h> <wx/notebook.h> <wx/imaglist.h>
  <wx/dcbuffer.h> <wx/evtloop.h> <wx/uiaction.h>
  <string> <vector> <map> <memory> <functional> <mutex> <thread> <atomic>)
function(harbix_wx_precompiled_headers target)
  cmake_parse_arguments(P "GTEST" "" "" ${ARGN})
  set(_headers ${HARBIX_WX_PRECOMPILED_HEADERS})
  if(P_GTEST)
    list(APPEND _headers <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  target_precompile_headers(${target} PRIVATE ${_headers})
endfunction()
