# The parts of tree RCU that need no machine: the segmented callback
# list, the tree's shape and blocked-reader placement, the idle and
# interrupt tracking and the stall reports, for the tests listed in
# KRCU_HOST_TESTS.
set(KRCU_HOST_SOURCES
  kernel/rcu/rcu_segcblist.cc
  kernel/rcu/tree_node.cc
  kernel/rcu/tree_dynticks.cc
  kernel/rcu/tree_stall.cc
  tests/host/kernel/rcu/tree_host_env.cc
)
list(TRANSFORM KRCU_HOST_SOURCES PREPEND ${TOP}/)

add_library(krcu_host OBJECT ${KRCU_HOST_SOURCES})
target_include_directories(krcu_host PUBLIC ${TOP}/include ${TOP}/tests/host)
target_compile_definitions(krcu_host PUBLIC TAREL_HOSTED=1)
target_compile_options(krcu_host PRIVATE ${KHOST_CXXFLAGS})

set(KRCU_HOST_TESTS
  kernel/rcu/segcblist_test
  kernel/rcu/tree_test
  kernel/rcu/update_test
  kernel/rcu/srcutree_test
  kernel/rcu/stall_test
)

# The update-side helpers, for the tests listed in KRCU_UPDATE_HOST_TESTS;
# each brings fake queueing functions, which win over the library's.
add_library(krcu_update_host OBJECT ${TOP}/kernel/rcu/update.cc)
target_include_directories(krcu_update_host PUBLIC ${TOP}/include ${TOP}/tests/host)
target_compile_definitions(krcu_update_host PUBLIC TAREL_HOSTED=1)
target_compile_options(krcu_update_host PRIVATE ${KHOST_CXXFLAGS})
set(KRCU_UPDATE_HOST_TESTS kernel/rcu/update_test)

# Sleepable RCU, for the tests listed in KSRCU_HOST_TESTS; it replaces the
# library's stand-in for those programs only.
add_library(ksrcu_host OBJECT ${TOP}/kernel/rcu/srcutree.cc)
target_include_directories(ksrcu_host PUBLIC ${TOP}/include ${TOP}/tests/host)
target_compile_definitions(ksrcu_host PUBLIC TAREL_HOSTED=1)
target_compile_options(ksrcu_host PRIVATE ${KHOST_CXXFLAGS})
set(KSRCU_HOST_TESTS kernel/rcu/srcutree_test)
