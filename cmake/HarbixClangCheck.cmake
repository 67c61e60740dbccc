# harbix_clang_check(<target>...)
#
# The code must also compile with Debian's clang (the fuzz build uses it),
# which accepts less than g++ in places (a structured binding captured by a
# lambda, for one). Where the build's own compiler is another one, every
# source of the targets named is parsed by clang as well (-fsyntax-only,
# warnings off: only what clang refuses fails the build), with the target's
# include folders and definitions (a library compiled in units is parsed a
# unit at a time). The standard headers most sources use are
# parsed once into a precompiled header that every check reads (it more than
# halves the time). Each source leaves a stamp with its header dependencies,
# so only changed sources are parsed again. The targets named must not need
# the window toolkit's headers.
find_program(HARBIX_CLANGXX NAMES clang++ clang++-14)

set(HARBIX_CLANG_CHECK_HEADERS
  string vector cstring cerrno algorithm cstdint memory cstdlib mutex atomic utility string_view functional
  chrono cctype thread cstdio ctime map cstddef optional fstream filesystem condition_variable cstdarg array
  set sstream iostream unordered_map deque list limits)

function(harbix_clang_check)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT HARBIX_CLANGXX)
    return()
  endif()
  set(_dir ${CMAKE_BINARY_DIR}/clang-check)
  set(_flags -std=c++20 -fsyntax-only -w)
  set(_text "// Generated: the standard headers of the clang syntax check.\n")
  foreach(h ${HARBIX_CLANG_CHECK_HEADERS})
    string(APPEND _text "#include <${h}>\n")
  endforeach()
  file(CONFIGURE OUTPUT ${_dir}/std.hxx CONTENT "${_text}")
  set(_pch ${_dir}/std.hxx.pch)
  add_custom_command(OUTPUT ${_pch}
    COMMAND ${HARBIX_CLANGXX} -std=c++20 -w -x c++-header ${_dir}/std.hxx -o ${_pch}
    DEPENDS ${_dir}/std.hxx
    COMMENT "clang syntax check: standard headers"
    VERBATIM)
  set(_stamps)
  harbix_compiled_targets(_targets ${ARGN})
  foreach(target ${_targets})
    get_target_property(_srcs ${target} SOURCES)
    get_target_property(_srcdir ${target} SOURCE_DIR)
    set(_includes "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
    set(_defines "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
    # Definitions that come as options (from pkg-config) count too.
    set(_optionDefines "$<FILTER:$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>,INCLUDE,^-D>")
    foreach(src ${_srcs})
      if(NOT src MATCHES "\\.cpp$")
        continue()
      endif()
      get_filename_component(_abs ${src} ABSOLUTE BASE_DIR ${_srcdir})
      if(_abs MATCHES "^${HARBIX_LIBRARY_UNITS_DIR}/")
        # A library's unit (cmake/HarbixUnits.cmake): its files parsed at once.
        file(RELATIVE_PATH _rel ${CMAKE_BINARY_DIR} ${_abs})
      elseif(NOT _abs MATCHES "^${CMAKE_SOURCE_DIR}/" OR _abs MATCHES "^${CMAKE_BINARY_DIR}/")
        continue()  # generated sources
      else()
        file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${_abs})
      endif()
      set(_stamp ${_dir}/${_rel}.ok)
      get_filename_component(_stampdir ${_stamp} DIRECTORY)
      file(MAKE_DIRECTORY ${_stampdir})
      add_custom_command(OUTPUT ${_stamp}
        COMMAND ${HARBIX_CLANGXX} ${_flags} -include-pch ${_pch}
          "$<$<BOOL:${_includes}>:-I$<JOIN:${_includes},;-I>>"
          "$<$<BOOL:${_defines}>:-D$<JOIN:${_defines},;-D>>"
          "${_optionDefines}"
          -MMD -MF ${_stamp}.d -MT ${_stamp} ${_abs}
        COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
        DEPENDS ${_abs} ${_pch}
        DEPFILE ${_stamp}.d
        COMMENT "clang syntax check ${_rel}"
        COMMAND_EXPAND_LISTS
        VERBATIM)
      list(APPEND _stamps ${_stamp})
    endforeach()
  endforeach()
  add_custom_target(clang_check ALL DEPENDS ${_stamps})
endfunction()
