# The MTRR code on the fake processor's registers (support/fake_cpu.cc),
# for the tests listed in KMTRR_HOST_TESTS; the tests bring the page
# attribute and TLB calls it makes.
set(KMTRR_HOST_SOURCES
  arch/x86/kernel/cpu/mtrr/mtrr.cc
  arch/x86/kernel/cpu/mtrr/generic.cc
  arch/x86/kernel/cpu/mtrr/cleanup.cc
)
list(TRANSFORM KMTRR_HOST_SOURCES PREPEND ${TOP}/)

add_library(kmtrr_host OBJECT ${KMTRR_HOST_SOURCES})
target_include_directories(kmtrr_host PUBLIC ${TOP}/include ${TOP}/tests/host)
target_compile_definitions(kmtrr_host PUBLIC TAREL_HOSTED=1)
target_compile_options(kmtrr_host PRIVATE ${KHOST_CXXFLAGS})

set(KMTRR_HOST_TESTS arch/x86/kernel/cpu/mtrr_test)
