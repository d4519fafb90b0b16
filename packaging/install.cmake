# What `cmake --install` puts under the prefix, in the usual places:
#   bin/                 the programs, and their aliases as symbolic links
#   share/man/man1/      a man page for each program and alias
#   lib/, include/       the C library and its header   (capi/CMakeLists.txt)
#   lib/cmake/fft16/     its CMake package               (capi/CMakeLists.txt)
#   lib/pkgconfig/       its pkg-config file             (capi/CMakeLists.txt)
#   share/fft16/         the SystemVerilog DPI-C package (capi/CMakeLists.txt)
#   share/doc/fft16/     README, LICENSE, CHANGELOG, the reference pages of docs/
#
# A program is installed with
#   fft16_install_program(target PAGE page.txt [HELP] [ALIASES name...])
# which also generates its man page from the page source and, with HELP, from
# the program's own --help text (packaging/man_page.cpp), at build time. Each
# installed program is listed in installed_programs.txt of the build
# directory, one line "name kind [target]", so that the install test runs
# each: kind `options` takes --version and --help, kind `dialogue` is fft16's
# console dialogue; an alias line names the program it stands for.
#
# The target `programs` builds everything that is installed.
include_guard(GLOBAL)
include(GNUInstallDirs)

add_custom_target(programs ALL)
set(FFT16_PROGRAM_LIST ${PROJECT_BINARY_DIR}/installed_programs.txt)
file(WRITE ${FFT16_PROGRAM_LIST} "")

# The page generator runs on the build machine.
add_executable(man_page ${CMAKE_CURRENT_LIST_DIR}/man_page.cpp)

function(fft16_install_program target)
  cmake_parse_arguments(P "HELP" "PAGE" "ALIASES" ${ARGN})
  if(NOT P_PAGE)
    message(FATAL_ERROR "fft16_install_program(${target}): a PAGE source is needed")
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
  # bin/ of the build holds every program by its installed name, so that
  # PATH="$PWD/build/bin:$PATH" runs the build as an install's bin/ does.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/bin
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:${target}> ${PROJECT_BINARY_DIR}/bin/${target}
    VERBATIM)

  set(man_dir ${PROJECT_BINARY_DIR}/man/man1)
  set(page ${man_dir}/${target}.1)
  set(command $<TARGET_FILE:man_page> --name ${target} --version ${PROJECT_VERSION}
              --source ${P_PAGE} --out ${page})
  set(depends man_page ${P_PAGE})
  if(P_HELP)
    list(APPEND command --help-from $<TARGET_FILE:${target}>)
    list(APPEND depends ${target})
  endif()
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
    COMMAND ${command}
    DEPENDS ${depends}
    COMMENT "man page of ${target}"
    VERBATIM)
  add_custom_target(${target}_man DEPENDS ${page})
  add_dependencies(programs ${target} ${target}_man)
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)

  if(P_HELP)
    file(APPEND ${FFT16_PROGRAM_LIST} "${target} options\n")
  else()
    file(APPEND ${FFT16_PROGRAM_LIST} "${target} dialogue\n")
  endif()
  # An alias is a link to the program, and its page a link to the program's.
  foreach(alias IN LISTS P_ALIASES)
    set(link_dir ${PROJECT_BINARY_DIR}/aliases)
    file(MAKE_DIRECTORY ${link_dir}/bin ${link_dir}/man1)
    file(CREATE_LINK ${target} ${link_dir}/bin/${alias} SYMBOLIC)
    file(WRITE ${link_dir}/man1/${alias}.1 ".so man1/${target}.1\n")
    install(FILES ${link_dir}/bin/${alias} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink ${target} ${PROJECT_BINARY_DIR}/bin/${alias}
      VERBATIM)
    install(FILES ${link_dir}/man1/${alias}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
    file(APPEND ${FFT16_PROGRAM_LIST} "${alias} alias ${target}\n")
  endforeach()
endfunction()

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)
# The reference pages beside the README, so that its links hold in the install too.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT programs
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
