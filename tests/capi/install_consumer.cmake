# Installs the C interface into a fresh prefix, then configures, builds and
# runs the consumer project against that prefix alone.
#   -DBUILD_DIR= the project's build tree   -DWORK= a scratch directory
#   -DSOURCE= the consumer project           -DFLAGS= extra compile and link flags
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component capi
                COMMAND_ERROR_IS_FATAL ANY)
foreach(f include/fft16_capi.h share/fft16/fft16_pkg.sv lib/cmake/fft16/fft16Config.cmake)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/build -DCMAKE_PREFIX_PATH=${prefix}
                        "-DCMAKE_C_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}"
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${WORK}/build/consumer COMMAND_ERROR_IS_FATAL ANY)
