# The release number, set once by project(VERSION) in the top CMakeLists.txt,
# as a generated header behind the interface library fft_version: a target that
# reports the version links it and includes "fft_version.h".
configure_file(${CMAKE_CURRENT_LIST_DIR}/fft_version.h.in ${PROJECT_BINARY_DIR}/generated/fft_version.h @ONLY)
add_library(fft_version INTERFACE)
target_include_directories(fft_version INTERFACE $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/generated>)
