# The sibling maps, package numbers, offlining steps and favoured-core
# priorities compiled for the host, for the tests listed in
# KSIBLINGS_HOST_TESTS.  The test brings the vector layer, the NUMA map
# and the death handshake those steps call.
add_library(ksiblings_host OBJECT
  ${TOP}/arch/x86/kernel/smpboot_siblings.cc
  ${TOP}/arch/x86/kernel/itmt.cc)
target_include_directories(ksiblings_host PUBLIC ${TOP}/include ${TOP}/tests/host)
target_compile_definitions(ksiblings_host PUBLIC TAREL_HOSTED=1)
target_compile_options(ksiblings_host PRIVATE ${KHOST_CXXFLAGS})

set(KSIBLINGS_HOST_TESTS arch/x86/kernel/smpboot_siblings_test)
