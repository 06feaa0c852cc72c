# The fair class and its load tracking, the domain builder and the load
# average compiled for the host, over fake run queues with a scripted
# clock (support/fair_rq.cc), for the tests
# listed in KFAIR_HOST_TESTS.  Its objects are linked ahead of libkhost,
# so the library's empty fair-class stand-in (support/sched_fair.cc) is
# never pulled in.
set(KFAIR_HOST_SOURCES
  kernel/sched/fair.cc
  kernel/sched/fair_balance.cc
  kernel/sched/pelt.cc
  kernel/sched/cpuacct.cc
  kernel/sched/loadavg.cc
  kernel/sched/topology.cc
  tests/host/support/fair_rq.cc
)
list(TRANSFORM KFAIR_HOST_SOURCES PREPEND ${TOP}/)

add_library(kfair_host OBJECT ${KFAIR_HOST_SOURCES})
target_include_directories(kfair_host PUBLIC ${TOP}/include ${TOP}/tests/host)
target_compile_definitions(kfair_host PUBLIC TAREL_HOSTED=1)
target_compile_options(kfair_host PRIVATE ${KHOST_CXXFLAGS})

set(KFAIR_HOST_TESTS
  kernel/sched/fair_weights_test
  kernel/sched/fair_pick_test
  kernel/sched/fair_pelt_test
  kernel/sched/fair_group_test
  kernel/sched/fair_select_test
  kernel/sched/loadavg_test
  kernel/sched/topology_test
  kernel/sched/fair_balance_test
  kernel/sched/cputime_test
)

# CPU-time accounting reads the hypervisor's steal clock through the
# paravirtual time operations, so its test brings the entry points those
# tables name.
add_library(kcputime_host OBJECT ${TOP}/kernel/sched/cputime.cc)
target_include_directories(kcputime_host PUBLIC ${TOP}/include ${TOP}/tests/host)
target_compile_definitions(kcputime_host PUBLIC TAREL_HOSTED=1)
target_compile_options(kcputime_host PRIVATE ${KHOST_CXXFLAGS})
set(KCPUTIME_HOST_TESTS kernel/sched/cputime_test)


# The real-time class over fake run queues (support/rt_rq.cc), for the
# bandwidth test: the period timer's passes on a clock the test sets.
add_library(krt_host OBJECT ${TOP}/kernel/sched/rt.cc ${TOP}/tests/host/support/rt_rq.cc)
target_include_directories(krt_host PUBLIC ${TOP}/include ${TOP}/tests/host)
target_compile_definitions(krt_host PUBLIC TAREL_HOSTED=1)
target_compile_options(krt_host PRIVATE ${KHOST_CXXFLAGS})
set(KRT_HOST_TESTS kernel/sched/rt_bandwidth_test)
