# The slab allocator, its helpers and memory pools compiled for the host,
# with the fake page and per-CPU allocators underneath them.
set(KSLAB_HOST_SOURCES
  mm/slub.cc
  mm/slab_common.cc
  mm/util.cc
  mm/mempool.cc
  mm/usercopy.cc
  tests/host/support/fake_pages.cc
)
list(TRANSFORM KSLAB_HOST_SOURCES PREPEND ${TOP}/)

add_library(kslab_host OBJECT ${KSLAB_HOST_SOURCES})
target_include_directories(kslab_host PUBLIC ${TOP}/include ${TOP}/tests/host)
target_compile_definitions(kslab_host PUBLIC TAREL_HOSTED=1)
target_compile_options(kslab_host PRIVATE ${KHOST_CXXFLAGS})

# Test programs (paths under tests/host, without .cc) that run on it.
set(KSLAB_HOST_TESTS
  mm/slub_test
  mm/mempool_test
  mm/usercopy_test
  mm/util_test
)

# The per-CPU allocator's area allocation with the first-chunk code it
# shares hints with, over a host stand-in for run-time chunk memory, for
# the tests listed in KPCPU_HOST_TESTS.
add_library(kpcpu_host OBJECT ${TOP}/mm/percpu.cc ${TOP}/mm/percpu-alloc.cc
  ${TOP}/tests/host/support/percpu_vm.cc)
target_include_directories(kpcpu_host PUBLIC ${TOP}/include ${TOP}/tests/host)
target_compile_definitions(kpcpu_host PUBLIC TAREL_HOSTED=1)
target_compile_options(kpcpu_host PRIVATE ${KHOST_CXXFLAGS})
set(KPCPU_HOST_TESTS
  mm/percpu_test
  mm/percpu_layout_test
  mm/percpu_chunk_test
)
