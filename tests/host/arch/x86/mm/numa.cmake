# The NUMA set-up and its emulation, for the tests listed in
# KNUMA_HOST_TESTS only: in other programs a CPU identified without a node
# would stop the test, so they keep the identification stand-ins.
set(KNUMA_HOST_SOURCES
  arch/x86/mm/numa.cc
  arch/x86/mm/numa_emulation.cc
  arch/x86/mm/numa_64.cc
)
list(TRANSFORM KNUMA_HOST_SOURCES PREPEND ${TOP}/)

add_library(knuma_host OBJECT ${KNUMA_HOST_SOURCES})
target_include_directories(knuma_host PUBLIC ${TOP}/include ${TOP}/tests/host)
target_compile_definitions(knuma_host PUBLIC TAREL_HOSTED=1)
target_compile_options(knuma_host PRIVATE ${KHOST_CXXFLAGS})

set(KNUMA_HOST_TESTS
  arch/x86/mm/numa_test
)
