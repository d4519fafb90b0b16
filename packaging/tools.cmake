# What a test needs beyond the build. A test that needs a tool is registered
# with
#   fft16_add_test(NAME name NEEDS tool... COMMAND ... [other add_test arguments])
# It runs when every tool it names was found at configure time. Otherwise it
# stays in the suite under its own name as a test that ctest reports as
# skipped, and its output names the missing tools, their Debian packages and
# the command that installs them. With CI=true in the environment of the run
# it fails instead: CI installs every tool, so a skip there is a fault.
#
# Tools known here: python3, gtest and gmock (the GoogleTest libraries),
# verilator, iverilog, pkg-config, groff. Another is declared with
#   fft16_define_tool(name PROGRAM executable... PACKAGE debian-package)
# and a library found some other way with
#   fft16_tool_found(name TRUE|FALSE PACKAGE debian-package)
include_guard(GLOBAL)

set(FFT16_SKIPPED_TEST_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/skipped_test.cmake)

# `found` is any CMake truth value: TRUE, or a path (false when it ends in -NOTFOUND).
function(fft16_tool_found name found)
  cmake_parse_arguments(T "" "PACKAGE" "" ${ARGN})
  if(found)
    set_property(GLOBAL PROPERTY FFT16_TOOL_FOUND_${name} TRUE)
  else()
    set_property(GLOBAL PROPERTY FFT16_TOOL_FOUND_${name} FALSE)
  endif()
  set_property(GLOBAL PROPERTY FFT16_TOOL_PACKAGE_${name} ${T_PACKAGE})
endfunction()

# A Python module of the interpreter the Python module is built for
# (FFT16_MODEL_PYTHON: Debian's, whose packages hold numpy, pytest, ...):
# found when that interpreter imports it.
function(fft16_python_module_found tool module package)
  set(found FALSE)
  if(FFT16_MODEL_PYTHON)
    execute_process(COMMAND ${FFT16_MODEL_PYTHON} -c "import ${module}" RESULT_VARIABLE status OUTPUT_QUIET
                    ERROR_QUIET)
    if(status EQUAL 0)
      set(found TRUE)
    endif()
  endif()
  fft16_tool_found(${tool} ${found} PACKAGE ${package})
endfunction()

# A library tool: found when the package search made its imported target.
function(fft16_tool_found_if_target name target package)
  if(TARGET ${target})
    fft16_tool_found(${name} TRUE PACKAGE ${package})
  else()
    fft16_tool_found(${name} FALSE PACKAGE ${package})
  endif()
endfunction()

function(fft16_define_tool name)
  cmake_parse_arguments(T "" "PACKAGE" "PROGRAM" ${ARGN})
  # On PATH alone: that is where the tests run it from.
  find_program(FFT16_TOOL_${name} NAMES ${T_PROGRAM} PATHS ENV PATH NO_DEFAULT_PATH)
  fft16_tool_found(${name} "${FFT16_TOOL_${name}}" PACKAGE ${T_PACKAGE})
endfunction()

# Looks for the tools known here on their first use: a probe project that
# needs none of them configures without a compiler or a package search.
function(fft16_detect_tool name)
  get_property(known GLOBAL PROPERTY FFT16_TOOL_FOUND_${name} SET)
  if(known)
    return()
  endif()
  if(name STREQUAL "python3")
    # GLOBAL: the imported target is seen by every test folder.
    find_package(Python3 QUIET GLOBAL COMPONENTS Interpreter)
    fft16_tool_found_if_target(python3 Python3::Interpreter python3)
  elseif(name STREQUAL "gtest")
    find_package(GTest QUIET GLOBAL)
    fft16_tool_found_if_target(gtest GTest::gtest libgtest-dev)
  elseif(name STREQUAL "gmock")
    # Its targets come with the same package search, from a package of its own.
    fft16_detect_tool(gtest)
    fft16_tool_found_if_target(gmock GTest::gmock libgmock-dev)
  elseif(name STREQUAL "verilator")
    fft16_define_tool(verilator PROGRAM verilator PACKAGE verilator)
  elseif(name STREQUAL "iverilog")
    fft16_define_tool(iverilog PROGRAM iverilog PACKAGE iverilog)
  elseif(name STREQUAL "pkg-config")
    fft16_define_tool(pkg-config PROGRAM pkg-config pkgconf PACKAGE pkgconf)
  elseif(name STREQUAL "groff")
    fft16_define_tool(groff PROGRAM groff PACKAGE groff-base)
  else()
    message(FATAL_ERROR "unknown test tool '${name}': declare it with fft16_define_tool")
  endif()
endfunction()

# The tools of the list that were not found, into `out_tools`, and their
# Debian packages into `out_packages`.
function(fft16_missing_tools out_tools out_packages)
  set(tools "")
  set(packages "")
  foreach(tool IN LISTS ARGN)
    fft16_detect_tool(${tool})
    get_property(found GLOBAL PROPERTY FFT16_TOOL_FOUND_${tool})
    if(NOT found)
      get_property(package GLOBAL PROPERTY FFT16_TOOL_PACKAGE_${tool})
      list(APPEND tools ${tool})
      list(APPEND packages ${package})
    endif()
  endforeach()
  set(${out_tools} "${tools}" PARENT_SCOPE)
  set(${out_packages} "${packages}" PARENT_SCOPE)
endfunction()

# A test that cannot run here: it reports itself skipped, naming what it needs.
function(fft16_skipped_test name tools packages)
  # Commas: a list on an add_test command line would become several arguments.
  string(REPLACE ";" "," tools "${tools}")
  string(REPLACE ";" "," packages "${packages}")
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DTEST=${name} -DTOOLS=${tools} -DPACKAGES=${packages}
            -P ${FFT16_SKIPPED_TEST_SCRIPT})
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped: ")
endfunction()

function(fft16_add_test)
  # PARSE_ARGV keeps empty arguments of the command as they were written.
  cmake_parse_arguments(PARSE_ARGV 0 T "COMMAND_EXPAND_LISTS" "NAME;WORKING_DIRECTORY"
                        "NEEDS;COMMAND;CONFIGURATIONS")
  fft16_missing_tools(tools packages ${T_NEEDS})
  if(tools)
    fft16_skipped_test(${T_NAME} "${tools}" "${packages}")
    return()
  endif()
  set(extra "")
  if(T_WORKING_DIRECTORY)
    list(APPEND extra WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
  endif()
  if(T_CONFIGURATIONS)
    list(APPEND extra CONFIGURATIONS ${T_CONFIGURATIONS})
  endif()
  if(T_COMMAND_EXPAND_LISTS)
    list(APPEND extra COMMAND_EXPAND_LISTS)
  endif()
  # Each argument quoted on its own: an empty one (no sanitizer flags) stays.
  set(code "add_test(NAME [==[${T_NAME}]==] COMMAND")
  foreach(arg IN LISTS T_COMMAND)
    string(APPEND code " [==[${arg}]==]")
  endforeach()
  cmake_language(EVAL CODE "${code} ${extra})")
endfunction()
