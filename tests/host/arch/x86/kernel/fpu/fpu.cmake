# The FPU code and the per-task processor modes on the fake processor's FPU (support/fake_fpu.cc), for the
# tests listed in KFPU_HOST_TESTS.  Kept out of libkhost, whose other
# processor tests run the early identification with the FPU start-up's
# host stand-in.
set(KFPU_HOST_SOURCES
  arch/x86/kernel/fpu/core.cc
  arch/x86/kernel/fpu/init.cc
  arch/x86/kernel/fpu/xstate.cc
  arch/x86/kernel/fpu/signal.cc
  arch/x86/kernel/fpu/regset.cc
  arch/x86/kernel/ptrace.cc
  arch/x86/kernel/task_modes.cc
  arch/x86/kernel/arch_prctl.cc
  arch/x86/mm/pkeys.cc
  tests/host/support/fake_fpu.cc
)
list(TRANSFORM KFPU_HOST_SOURCES PREPEND ${TOP}/)

add_library(kfpu_host OBJECT ${KFPU_HOST_SOURCES})
target_include_directories(kfpu_host PUBLIC ${TOP}/include ${TOP}/tests/host)
target_compile_definitions(kfpu_host PUBLIC TAREL_HOSTED=1)
target_compile_options(kfpu_host PRIVATE ${KHOST_CXXFLAGS})

set(KFPU_HOST_TESTS
  arch/x86/kernel/fpu/xstate_test
  arch/x86/kernel/fpu/fpu_test
  arch/x86/kernel/task_modes_test
)
