# The random pool and generator, for the tests listed in
# KRANDOM_HOST_TESTS.  Linked ahead of libkhost, whose fixed-sequence
# stand-in of the kernel's random numbers it replaces; the ChaCha20 block
# function and the clocks it reads are wrapped, so that tests count blocks
# and set the uptime without a timekeeper.
add_library(krandom_host OBJECT ${TOP}/drivers/char/random.cc)
target_include_directories(krandom_host PUBLIC ${TOP}/include ${TOP}/tests/host)
target_compile_definitions(krandom_host PUBLIC TAREL_HOSTED=1)
target_compile_options(krandom_host PRIVATE ${KHOST_CXXFLAGS})
set(KRANDOM_HOST_TESTS drivers/char/random_test)
set(KRANDOM_HOST_LINK_OPTIONS -Wl,--allow-multiple-definition
  -Wl,--wrap=chacha20_block -Wl,--wrap=ktime_get_seconds -Wl,--wrap=ktime_get_with_offset)
