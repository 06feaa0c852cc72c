# The parts of tree RCU that need no machine: the segmented callback
# list, the tree's shape and blocked-reader placement, the idle and
# interrupt tracking and the stall timeout, for the tests listed in
# KRCU_HOST_TESTS.
set(KRCU_HOST_SOURCES
  kernel/rcu/rcu_segcblist.cc
  kernel/rcu/tree_node.cc
  kernel/rcu/tree_dynticks.cc
  kernel/rcu/tree_stall.cc
)
list(TRANSFORM KRCU_HOST_SOURCES PREPEND ${TOP}/)

add_library(krcu_host OBJECT ${KRCU_HOST_SOURCES})
target_include_directories(krcu_host PUBLIC ${TOP}/include ${TOP}/tests/host)
target_compile_definitions(krcu_host PUBLIC TAREL_HOSTED=1)
target_compile_options(krcu_host PRIVATE ${KHOST_CXXFLAGS})

set(KRCU_HOST_TESTS
  kernel/rcu/segcblist_test
  kernel/rcu/tree_test
)
