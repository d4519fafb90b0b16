# The command of a test whose tools were missing when the build was
# configured (see tools.cmake). It names the test, the tools and the Debian
# packages that bring them; ctest reports it as skipped by its "skipped: "
# line. With CI=true it fails: CI installs every tool.
#   cmake -DTEST=name -DTOOLS=a,b -DPACKAGES=p,q -P skipped_test.cmake
string(REPLACE "," " " packages "${PACKAGES}")
string(REPLACE "," ", " tools "${TOOLS}")
string(TOLOWER "$ENV{CI}" ci)
if(ci STREQUAL "true" OR ci STREQUAL "1")
  message(FATAL_ERROR "${TEST}: needs ${tools}, missing in CI, which runs every test "
                      "(Debian packages: ${packages}; .ci/install-deps installs them)")
endif()
message(NOTICE "skipped: ${TEST}: needs ${tools}; install with: sudo apt-get install ${packages}")
