# The real slab allocator over a fake page source, for the tests listed in
# KSLAB_HOST_TESTS.  Its objects are linked ahead of libkhost, so they
# replace the malloc-based allocator stand-in for those programs only.
include(${TOP}/tests/host/mm/slab.cmake)
# The NUMA set-up for the tests listed in KNUMA_HOST_TESTS.
include(${TOP}/tests/host/arch/x86/mm/numa.cmake)
# Splitting large kernel mappings on fake page tables.
include(${TOP}/tests/host/arch/x86/mm/pageattr.cmake)
# The fair class over fake run queues.
include(${TOP}/tests/host/kernel/sched/fair.cmake)
# Tree RCU's machine-free parts.
include(${TOP}/tests/host/kernel/rcu/rcu.cmake)
# The hot-plug state machine with no processor to start.
include(${TOP}/tests/host/kernel/cpuhp.cmake)
# The MTRR code on the fake processor.
include(${TOP}/tests/host/arch/x86/kernel/cpu/mtrr.cmake)
# The FPU code on the fake processor's FPU.
include(${TOP}/tests/host/arch/x86/kernel/fpu/fpu.cmake)
# The processors' sibling maps and offlining steps.
include(${TOP}/tests/host/arch/x86/kernel/siblings.cmake)
# The vector domain's moves and hot-plug steps.
include(${TOP}/tests/host/arch/x86/kernel/apic/vector.cmake)

# The scheduler's policy calls, for the test that brings a fake caller
# and the rest of the scheduler they call.
add_library(ksched_policy_host OBJECT ${TOP}/kernel/sched/policy.cc)
target_include_directories(ksched_policy_host PUBLIC ${TOP}/include ${TOP}/tests/host)
target_compile_definitions(ksched_policy_host PUBLIC TAREL_HOSTED=1)
target_compile_options(ksched_policy_host PRIVATE ${KHOST_CXXFLAGS})
set(KSCHED_POLICY_HOST_TESTS kernel/sched/policy_test)
# The real-time settings handlers, for the test that fakes the scheduler
# behind them and the text conversion.
add_library(ksched_rt_sysctl_host OBJECT ${TOP}/kernel/sched/rt_sysctl.cc)
target_include_directories(ksched_rt_sysctl_host PUBLIC ${TOP}/include ${TOP}/tests/host)
target_compile_definitions(ksched_rt_sysctl_host PUBLIC TAREL_HOSTED=1)
target_compile_options(ksched_rt_sysctl_host PRIVATE ${KHOST_CXXFLAGS})
set(KSCHED_RT_SYSCTL_HOST_TESTS kernel/sched/rt_sysctl_test)
# Starting and stopping processors, for the test that fakes the local
# APIC, the delays and the NMI registration under them.
add_library(ksmpboot_host OBJECT ${TOP}/arch/x86/kernel/smpboot.cc ${TOP}/arch/x86/kernel/smp.cc)
target_include_directories(ksmpboot_host PUBLIC ${TOP}/include ${TOP}/tests/host)
target_compile_definitions(ksmpboot_host PUBLIC TAREL_HOSTED=1)
target_compile_options(ksmpboot_host PRIVATE ${KHOST_CXXFLAGS})
set(KSMPBOOT_HOST_TESTS arch/x86/kernel/smpboot_test)
# The security calls and the integrity rules they end with, for the test
# that records what the notification entries and the overcommit rule are
# told.
add_library(ksecurity_host OBJECT ${TOP}/security/security.cc ${TOP}/security/integrity/iint.cc)
target_include_directories(ksecurity_host PUBLIC ${TOP}/include ${TOP}/tests/host)
target_compile_definitions(ksecurity_host PUBLIC TAREL_HOSTED=1)
target_compile_options(ksecurity_host PRIVATE ${KHOST_CXXFLAGS})
set(KSECURITY_HOST_TESTS security/security_test)
# System-call dispatch and the exit work, for the test that brings
# recording tables and steps.
add_library(kentry_host OBJECT ${TOP}/arch/x86/entry/common.cc)
target_include_directories(kentry_host PUBLIC ${TOP}/include ${TOP}/tests/host)
target_compile_definitions(kentry_host PUBLIC TAREL_HOSTED=1)
target_compile_options(kentry_host PRIVATE ${KHOST_CXXFLAGS})
set(KENTRY_HOST_TESTS arch/x86/entry/common_test)

# Tests that bring their own versions of kernel functions the library
# also has (fake boot-time mappers, fake APIC and I/O APIC layers, a fake
# caller's rights, the log capture where the unit links the kernel log):
# the test's definition, linked first, wins.
set(KOVERRIDE_HOST_TESTS
  kernel/sched/policy_test
  kernel/rcu/sync_test
  lib/scatterlist_test
  arch/x86/kernel/apic/apic_test
  arch/x86/kernel/apic/msi_test
  arch/x86/kernel/i8259_test
  drivers/acpi/tables_test
  drivers/acpi/osl_test
  drivers/firmware/dmi_scan_test
  arch/x86/kernel/acpi/boot_test
  kernel/time/hrtimer_test
  kernel/sched/clock_test
  arch/x86/kernel/tsc_test
  arch/x86/kernel/hpet_test
  init/calibrate_test
  drivers/clocksource/acpi_pm_test
  # Their own printk, against the library's that the units they reach
  # through the timer code drag in.
  init/early_param_test
  init/early_param_noearlycon_test
  kernel/params_test
  lib/string_helpers_test
  arch/x86/kernel/cpu/bugs_test)
# The compression libraries and decompressors for KDECOMP_HOST_TESTS.
include(${TOP}/tests/host/lib/decompress.cmake)
# The random pool and generator for KRANDOM_HOST_TESTS.
include(${TOP}/tests/host/drivers/char/random.cmake)
# The deflate and LZO algorithms for KCRYPTO_COMP_HOST_TESTS.
include(${TOP}/tests/host/crypto/compress.cmake)

# Every tests/host/<path>/<name>_test.cc is one GoogleTest program.
file(GLOB_RECURSE host_tests CONFIGURE_DEPENDS ${TOP}/tests/host/*_test.cc)
foreach(src ${host_tests})
  file(RELATIVE_PATH rel ${TOP}/tests/host ${src})
  string(REGEX REPLACE "\\.cc$" "" rel ${rel})
  string(REPLACE "/" "_" name ${rel})
  tarel_host_test(host_${name} ${src})
  if(rel IN_LIST KSLAB_HOST_TESTS)
    target_sources(host_${name} PRIVATE $<TARGET_OBJECTS:kslab_host>)
    # The fake page source replaces the page allocator that libkhost
    # members drag in: the first definition (the objects') wins.
    target_link_options(host_${name} PRIVATE -Wl,--allow-multiple-definition)
  endif()
  # A test that captures the kernel log brings its own printk: it wins
  # over the library's, which other members may drag in.
  file(READ ${src} test_text)
  string(FIND "${test_text}" "klog_capture.h" uses_klog)
  if(rel IN_LIST KOVERRIDE_HOST_TESTS OR NOT uses_klog EQUAL -1)
    target_link_options(host_${name} PRIVATE -Wl,--allow-multiple-definition)
  endif()
  if(rel IN_LIST KPCPU_HOST_TESTS)
    target_sources(host_${name} PRIVATE $<TARGET_OBJECTS:kpcpu_host>)
  endif()
  if(rel IN_LIST KNUMA_HOST_TESTS)
    target_sources(host_${name} PRIVATE $<TARGET_OBJECTS:knuma_host>)
  endif()
  if(rel IN_LIST KRCU_HOST_TESTS)
    target_sources(host_${name} PRIVATE $<TARGET_OBJECTS:krcu_host>)
    # The real idle and interrupt tracking replaces the library's
    # stand-ins: the first definition (the objects') wins.
    target_link_options(host_${name} PRIVATE -Wl,--allow-multiple-definition)
  endif()
  if(rel IN_LIST KSRCU_HOST_TESTS)
    target_sources(host_${name} PRIVATE $<TARGET_OBJECTS:ksrcu_host>)
  endif()
  if(rel IN_LIST KRCU_UPDATE_HOST_TESTS)
    target_sources(host_${name} PRIVATE $<TARGET_OBJECTS:krcu_update_host>)
    target_link_options(host_${name} PRIVATE -Wl,--allow-multiple-definition)
  endif()
  if(rel IN_LIST KFAIR_HOST_TESTS)
    target_sources(host_${name} PRIVATE $<TARGET_OBJECTS:kfair_host>)
    # The fake run queues' versions of core services (idle_cpu) win over
    # the library's thread-based ones that other members drag in.
    target_link_options(host_${name} PRIVATE -Wl,--allow-multiple-definition)
  endif()
  if(rel IN_LIST KRT_HOST_TESTS)
    target_sources(host_${name} PRIVATE $<TARGET_OBJECTS:krt_host>)
    # The fake run queues' versions of core services win over the
    # library's thread-based ones that other members drag in.
    target_link_options(host_${name} PRIVATE -Wl,--allow-multiple-definition)
  endif()
  if(rel IN_LIST KCPUTIME_HOST_TESTS)
    target_sources(host_${name} PRIVATE $<TARGET_OBJECTS:kcputime_host>)
  endif()
  if(rel IN_LIST KSCHED_POLICY_HOST_TESTS)
    target_sources(host_${name} PRIVATE $<TARGET_OBJECTS:ksched_policy_host>)
  endif()
  if(rel IN_LIST KENTRY_HOST_TESTS)
    target_sources(host_${name} PRIVATE $<TARGET_OBJECTS:kentry_host>)
  endif()
  if(rel IN_LIST KSMPBOOT_HOST_TESTS)
    target_sources(host_${name} PRIVATE $<TARGET_OBJECTS:ksmpboot_host>)
    # The units' own definitions, and the test's fakes, win over the
    # library's stand-ins.
    target_link_options(host_${name} PRIVATE -Wl,--allow-multiple-definition)
  endif()
  if(rel IN_LIST KSECURITY_HOST_TESTS)
    target_sources(host_${name} PRIVATE $<TARGET_OBJECTS:ksecurity_host>)
  endif()
  if(rel IN_LIST KSCHED_RT_SYSCTL_HOST_TESTS)
    target_sources(host_${name} PRIVATE $<TARGET_OBJECTS:ksched_rt_sysctl_host>)
  endif()
  if(rel IN_LIST KCPUHP_HOST_TESTS)
    target_sources(host_${name} PRIVATE $<TARGET_OBJECTS:kcpuhp_host>)
    # The test's own delay (a scripted clock) replaces the library's.
    target_link_options(host_${name} PRIVATE -Wl,--allow-multiple-definition)
  endif()
  if(rel IN_LIST KMTRR_HOST_TESTS)
    target_sources(host_${name} PRIVATE $<TARGET_OBJECTS:kmtrr_host>)
  endif()
  if(rel IN_LIST KFPU_HOST_TESTS)
    target_sources(host_${name} PRIVATE $<TARGET_OBJECTS:kfpu_host>)
  endif()
  if(rel IN_LIST KSIBLINGS_HOST_TESTS)
    target_sources(host_${name} PRIVATE $<TARGET_OBJECTS:ksiblings_host>)
    # The test's vector layer and death handshake win over the library's.
    target_link_options(host_${name} PRIVATE -Wl,--allow-multiple-definition)
  endif()
  if(rel IN_LIST KVECTOR_HOST_TESTS)
    target_sources(host_${name} PRIVATE $<TARGET_OBJECTS:kvector_host>)
    # The real vector domain wins over the library's stand-ins.
    target_link_options(host_${name} PRIVATE -Wl,--allow-multiple-definition)
  endif()
  if(rel IN_LIST KCPA_HOST_TESTS)
    target_sources(host_${name} PRIVATE $<TARGET_OBJECTS:kcpa_host>)
  endif()
  if(rel IN_LIST KDECOMP_HOST_TESTS)
    target_sources(host_${name} PRIVATE $<TARGET_OBJECTS:kdecomp_host> $<TARGET_OBJECTS:klibs_host>)
  endif()
  if(rel IN_LIST KRANDOM_HOST_TESTS)
    target_sources(host_${name} PRIVATE $<TARGET_OBJECTS:krandom_host>)
    target_link_options(host_${name} PRIVATE ${KRANDOM_HOST_LINK_OPTIONS})
  endif()
  if(rel IN_LIST KCRYPTO_COMP_HOST_TESTS)
    target_sources(host_${name} PRIVATE $<TARGET_OBJECTS:kcrypto_comp_host> $<TARGET_OBJECTS:klibs_host>)
  endif()
endforeach()

# Tests that check the library against zlib.
foreach(t host_lib_crc32_test host_arch_x86_lib_csum_test)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE z)
  endif()
endforeach()

# The decoder test also reads the built image's text.
if(TARGET host_arch_x86_lib_insn_test)
  target_compile_definitions(host_arch_x86_lib_insn_test PRIVATE
    TAREL_TEST_IMAGE="${CMAKE_BINARY_DIR}/sysimage.elf")
endif()
