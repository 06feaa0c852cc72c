# Kernel sources compiled into libkhost for the host unit tests (paths from
# the top of the tree).  Only units that need no machine belong here; host
# stand-ins for services a unit calls live under tests/host/support.
set(KHOST_SOURCES
  tests/host/support/stubs.cc
)
