# The processor hot-plug state machine, its per-CPU threads, the death
# handshake and the stoppers compiled for the host (support/cpuhp_env.cc:
# no processor starts, no thread is created, callbacks run in the test
# thread), for the tests listed in KCPUHP_HOST_TESTS.  Linked ahead of
# libkhost, whose weak cpu_up and thread set-up stand-ins and whose
# stop_machine they replace.
set(KCPUHP_HOST_SOURCES
  kernel/cpu_hotplug.cc
  kernel/smpboot.cc
  kernel/cpuhp_callbacks.cc
  kernel/stop_machine.cc
  tests/host/support/cpuhp_env.cc
)
list(TRANSFORM KCPUHP_HOST_SOURCES PREPEND ${TOP}/)

add_library(kcpuhp_host OBJECT ${KCPUHP_HOST_SOURCES})
target_include_directories(kcpuhp_host PUBLIC ${TOP}/include ${TOP}/tests/host)
target_compile_definitions(kcpuhp_host PUBLIC TAREL_HOSTED=1)
target_compile_options(kcpuhp_host PRIVATE ${KHOST_CXXFLAGS})

set(KCPUHP_HOST_TESTS
  kernel/cpu_hotplug_test
  kernel/stop_machine_test
)
