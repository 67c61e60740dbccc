# harbix_clang_check(<target>...)
#
# Every source file of the targets named is parsed by clang, each file
# alone (-fsyntax-only), with the target's include folders and definitions.
# It finds two kinds of faults:
#  - code that Debian's clang refuses (the fuzz build uses it), which
#    accepts less than g++ in places (a structured binding captured by a
#    lambda, for one);
#  - a library file that compiles only beside its neighbours: the sanitized
#    build compiles the libraries eight files to a unit
#    (cmake/HarbixUnits.cmake), where a file may use a header that only an
#    earlier file includes, or a neighbour's helper; one object a file
#    (make build) refuses it. Likewise an inline function or a template
#    used but defined only in another file (a link error of make build).
# Warnings are off but for those of that last kind (undefined-inline,
# undefined-internal, undefined-func-template, undefined-var-template),
# which are errors: only what one object a file would refuse fails the
# build. The check runs where the build's own compiler is another one.
#
# The standard headers most sources use are parsed once into a precompiled
# header that every check reads (it more than halves the time); the window
# targets (those with the toolkit's definitions) read one with the
# toolkit's headers as well. Each source leaves a stamp with its header
# dependencies, so only changed sources are parsed again.
find_program(HARBIX_CLANGXX NAMES clang++ clang++-14)

set(HARBIX_CLANG_CHECK_HEADERS
  string vector cstring cerrno algorithm cstdint memory cstdlib mutex atomic utility string_view functional
  chrono cctype thread cstdio ctime map cstddef optional fstream filesystem condition_variable cstdarg array
  set sstream iostream unordered_map deque list limits)

# _harbix_clang_pch(<out-var> <name> <headers> [<compile option>...])
function(_harbix_clang_pch out name headers)
  set(_dir ${CMAKE_BINARY_DIR}/clang-check)
  set(_text "// Generated: the headers of the clang syntax check.\n")
  foreach(h ${headers})
    string(APPEND _text "#include ${h}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${_dir}/${name}.hxx CONTENT "${_text}")
  set(_pch ${_dir}/${name}.hxx.pch)
  add_custom_command(OUTPUT ${_pch}
    COMMAND ${HARBIX_CLANGXX} -std=c++20 -w ${ARGN} -x c++-header ${_dir}/${name}.hxx -o ${_pch}
    DEPENDS ${_dir}/${name}.hxx
    COMMENT "clang syntax check: headers (${name})"
    VERBATIM)
  set(${out} ${_pch} PARENT_SCOPE)
endfunction()

function(harbix_clang_check)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT HARBIX_CLANGXX)
    return()
  endif()
  set(_dir ${CMAKE_BINARY_DIR}/clang-check)
  set(_flags -std=c++20 -fsyntax-only -Wno-everything -Werror=undefined-inline -Werror=undefined-internal
    -Werror=undefined-func-template -Werror=undefined-var-template)
  set(_std)
  foreach(h ${HARBIX_CLANG_CHECK_HEADERS})
    list(APPEND _std "<${h}>")
  endforeach()
  _harbix_clang_pch(_pch std "${_std}")
  find_package(wxWidgets COMPONENTS core base)
  if(wxWidgets_FOUND)
    set(_wxflags)
    foreach(d ${wxWidgets_DEFINITIONS})
      list(APPEND _wxflags -D${d})
    endforeach()
    foreach(d ${wxWidgets_INCLUDE_DIRS})
      list(APPEND _wxflags -isystem ${d})
    endforeach()
    _harbix_clang_pch(_wxpch wx "${_std};${HARBIX_WX_PRECOMPILED_HEADERS}" ${_wxflags})
  endif()
  set(_stamps)
  harbix_compiled_targets(_targets ${ARGN})
  foreach(target ${_targets})
    get_target_property(_srcs ${target} SOURCES)
    get_target_property(_srcdir ${target} SOURCE_DIR)
    # A library compiled in units: its files, each alone.
    get_target_property(_unitFiles ${target} HARBIX_UNIT_FILES)
    if(_unitFiles)
      list(APPEND _srcs ${_unitFiles})
    endif()
    set(_includes "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
    set(_defines "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
    # Definitions that come as options (from pkg-config) count too.
    set(_optionDefines "$<FILTER:$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>,INCLUDE,^-D>")
    set(_targetPch ${_pch})
    if(wxWidgets_FOUND)
      set(_targetPch "$<IF:$<IN_LIST:__WXGTK__,${_defines}>,${_wxpch},${_pch}>")
    endif()
    foreach(src ${_srcs})
      if(NOT src MATCHES "\\.cpp$")
        continue()
      endif()
      get_filename_component(_abs ${src} ABSOLUTE BASE_DIR ${_srcdir})
      if(NOT _abs MATCHES "^${CMAKE_SOURCE_DIR}/" OR _abs MATCHES "^${CMAKE_BINARY_DIR}/")
        continue()  # generated sources and the units
      endif()
      file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${_abs})
      set(_stamp ${_dir}/${_rel}.ok)
      get_filename_component(_stampdir ${_stamp} DIRECTORY)
      file(MAKE_DIRECTORY ${_stampdir})
      add_custom_command(OUTPUT ${_stamp}
        COMMAND ${HARBIX_CLANGXX} ${_flags} -include-pch ${_targetPch}
          "$<$<BOOL:${_includes}>:-I$<JOIN:${_includes},;-I>>"
          "$<$<BOOL:${_defines}>:-D$<JOIN:${_defines},;-D>>"
          "${_optionDefines}"
          -MMD -MF ${_stamp}.d -MT ${_stamp} ${_abs}
        COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
        DEPENDS ${_abs} ${_pch} ${_wxpch}
        DEPFILE ${_stamp}.d
        COMMENT "clang syntax check ${_rel}"
        COMMAND_EXPAND_LISTS
        VERBATIM)
      list(APPEND _stamps ${_stamp})
    endforeach()
  endforeach()
  add_custom_target(clang_check ALL DEPENDS ${_stamps})
endfunction()
