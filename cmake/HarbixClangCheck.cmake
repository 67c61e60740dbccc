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
# Reading a precompiled header instead of parsing the standard library's
# and the toolkit's headers again for each file more than halves the time.
# But a precompiled header supplies every header it holds, and a file that
# uses one of them without including it would pass. So several are made,
# each from headers many files include (HARBIX_CLANG_CHECK_PCH), and each
# file reads the largest one whose every header it reaches on its own, or
# none (scripts/clang-check-pch, which finds what each file reaches with
# clang-scan-deps, some seconds for all). A window target (the toolkit's
# definitions) reads one of the wx headers, made with those definitions;
# another target one of the std headers. Each source leaves a stamp with
# its header dependencies, so only changed sources are parsed again.
find_program(HARBIX_CLANGXX NAMES clang++ clang++-14)
find_program(HARBIX_CLANG_SCAN_DEPS NAMES clang-scan-deps clang-scan-deps-14 HINTS /usr/lib/llvm-14/bin)

# The precompiled headers: <flavour><n>, the headers of each. Chosen from
# what the files include: as many files as may read one, each with as many
# of its headers as may be.
set(HARBIX_CLANG_CHECK_PCH std1 std2 std3 std4 std5 wx1 wx2 wx3 wx4)
set(HARBIX_CLANG_CHECK_PCH_std1 string)
set(HARBIX_CLANG_CHECK_PCH_std2 memory vector)
set(HARBIX_CLANG_CHECK_PCH_std3 condition_variable deque functional map memory mutex)
set(HARBIX_CLANG_CHECK_PCH_std4 functional string)
set(HARBIX_CLANG_CHECK_PCH_std5 atomic cstdarg functional memory mutex shared_mutex)
set(HARBIX_CLANG_CHECK_PCH_wx1 functional limits streambuf)
set(HARBIX_CLANG_CHECK_PCH_wx2 ostream wx/window.h)
set(HARBIX_CLANG_CHECK_PCH_wx3 wx/containr.h wx/icon.h wx/textctrl.h)
set(HARBIX_CLANG_CHECK_PCH_wx4 chrono map memory mutex thread wx/frame.h wx/timer.h wx/treectrl.h)

# _harbix_clang_pch(<out-var> <name> <headers> [<compile option>...])
# Templates are instantiated in the precompiled header rather than in each
# file that reads it. Its dependency file (<header>.d) lists the headers
# that went into it.
function(_harbix_clang_pch out name headers)
  set(_dir ${CMAKE_BINARY_DIR}/clang-check)
  set(_text "// Generated: the headers of the clang syntax check.\n")
  foreach(h ${headers})
    string(APPEND _text "#include <${h}>\n")
  endforeach()
  file(CONFIGURE OUTPUT ${_dir}/${name}.hxx CONTENT "${_text}")
  set(_pch ${_dir}/${name}.hxx.pch)
  add_custom_command(OUTPUT ${_pch}
    BYPRODUCTS ${_pch}.d
    COMMAND ${HARBIX_CLANGXX} -std=c++20 -w -fpch-instantiate-templates ${ARGN} -x c++-header ${_dir}/${name}.hxx
      -o ${_pch} -MD -MF ${_pch}.d -MT ${_pch}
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
  find_package(wxWidgets COMPONENTS core base)
  set(_manifest "")
  set(_pchs)
  if(HARBIX_CLANG_SCAN_DEPS)
    set(_wxflags)
    foreach(d ${wxWidgets_DEFINITIONS})
      list(APPEND _wxflags -D${d})
    endforeach()
    foreach(d ${wxWidgets_INCLUDE_DIRS})
      list(APPEND _wxflags -isystem ${d})
    endforeach()
    foreach(name ${HARBIX_CLANG_CHECK_PCH})
      string(REGEX REPLACE "[0-9]+$" "" _flavour ${name})
      if(_flavour STREQUAL "wx")
        if(NOT wxWidgets_FOUND)
          continue()
        endif()
        _harbix_clang_pch(_one ${name} "${HARBIX_CLANG_CHECK_PCH_${name}}" ${_wxflags})
      else()
        _harbix_clang_pch(_one ${name} "${HARBIX_CLANG_CHECK_PCH_${name}}")
      endif()
      list(APPEND _pchs ${_one})
      string(APPEND _manifest "header ${_flavour} ${_one} ${_one}.d\n")
    endforeach()
  endif()
  set(_stamps)
  set(_sources)
  set(_choices)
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
    # Its include folders and definitions, one a line, for clang (a
    # response file) and for the choice of the precompiled header.
    set(_args "$<$<BOOL:${_includes}>:-I$<JOIN:${_includes},\n-I>>\n$<$<BOOL:${_defines}>:-D$<JOIN:${_defines},\n-D>>\n$<JOIN:${_optionDefines},\n>\n")
    set(_flavour "$<IF:$<IN_LIST:__WXGTK__,${_defines}>,wx,std>")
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
      file(GENERATE OUTPUT ${_stamp}.args CONTENT "${_args}")
      set(_choice)
      set(_readChoice)
      if(HARBIX_CLANG_SCAN_DEPS)
        set(_choice ${_stamp}.pch)
        set(_readChoice @${_choice})
        list(APPEND _choices ${_choice})
        string(APPEND _manifest "source ${_flavour} ${_abs} ${_stamp}.args ${_choice}\n")
      endif()
      add_custom_command(OUTPUT ${_stamp}
        COMMAND ${HARBIX_CLANGXX} ${_flags} ${_readChoice} @${_stamp}.args
          -MMD -MF ${_stamp}.d -MT ${_stamp} ${_abs}
        COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
        DEPENDS ${_abs} ${_stamp}.args ${_choice} ${_pchs}
        DEPFILE ${_stamp}.d
        COMMENT "clang syntax check ${_rel}"
        COMMAND_EXPAND_LISTS
        VERBATIM)
      list(APPEND _stamps ${_stamp})
      list(APPEND _sources ${_abs} ${_stamp}.args)
    endforeach()
  endforeach()
  if(HARBIX_CLANG_SCAN_DEPS)
    find_program(HARBIX_PYTHON NAMES python3 HINTS /usr/bin REQUIRED)
    file(GENERATE OUTPUT ${_dir}/pch-manifest CONTENT "${_manifest}")
    add_custom_command(OUTPUT ${_dir}/pch.ok ${_choices}
      COMMAND ${HARBIX_PYTHON} ${CMAKE_SOURCE_DIR}/scripts/clang-check-pch --scan-deps ${HARBIX_CLANG_SCAN_DEPS}
        --clang ${HARBIX_CLANGXX} --stamp ${_dir}/pch.ok --depfile ${_dir}/pch.ok.d --manifest ${_dir}/pch-manifest
      DEPENDS ${CMAKE_SOURCE_DIR}/scripts/clang-check-pch ${_dir}/pch-manifest ${_sources} ${_pchs}
      DEPFILE ${_dir}/pch.ok.d
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      COMMENT "clang syntax check: the precompiled header each file may read"
      VERBATIM)
  endif()
  add_custom_target(clang_check ALL DEPENDS ${_stamps})
endfunction()
