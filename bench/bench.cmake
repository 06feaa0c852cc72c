# Benchmarks (make bench; scripts/bench.py runs and reports them).
#
# Host side: build/host_bench, Google Benchmark programs of bench/host/*.cc
# against libkbench, the host-test library (tests/host/sources.cmake, with
# its renaming of C-library names and its stand-ins) compiled as the kernel
# compiles it: -O2, no sanitizers, and the kernel's code generation (no
# SSE or AVX, no red zone), since those are the kernel's real constraints.
# Both are built by make bench only: make test builds what it runs, and
# its smoke check runs the same rows from build/host_bench_smoke, linked
# against the sanitizer build of the host tests.
# In-kernel side: the *_bench.cc files of the test image (kernel.cmake).
find_package(benchmark REQUIRED)

set(KBENCH_HOST_FLAGS ${KERNEL_CXXFLAGS})
# The kernel's code model and source-path mapping do not apply to a host
# program; everything else is kept.
list(REMOVE_ITEM KBENCH_HOST_FLAGS -mcmodel=kernel -fmacro-prefix-map=${TOP}/=)
# Warnings are the kernel and host-test builds' to report.
list(APPEND KBENCH_HOST_FLAGS -w -include ${TOP}/tests/host/kernel_rename.h)

add_library(kbench_host STATIC EXCLUDE_FROM_ALL ${KHOST_SOURCES})
target_include_directories(kbench_host PUBLIC ${TOP}/include ${CMAKE_BINARY_DIR}/include)
add_dependencies(kbench_host inat_tables)
target_compile_definitions(kbench_host PUBLIC TAREL_HOSTED=1)
target_compile_options(kbench_host PRIVATE
  $<$<COMPILE_LANGUAGE:CXX>:${KBENCH_HOST_FLAGS}>
  $<$<COMPILE_LANGUAGE:ASM>:-D__ASSEMBLY__ -include ${TOP}/tests/host/kernel_rename.h>)

file(GLOB host_bench_sources CONFIGURE_DEPENDS ${TOP}/bench/host/*.cc)
add_executable(host_bench EXCLUDE_FROM_ALL ${host_bench_sources})
target_compile_options(host_bench PRIVATE -std=gnu++20 -O2 -g -Wall -Wno-sign-compare
  -fno-pie -Wno-pointer-arith -Wno-invalid-offsetof)
target_include_directories(host_bench PRIVATE ${TOP}/tests/host ${TOP})
target_link_libraries(host_bench PRIVATE kbench_host benchmark::benchmark pthread z)
target_link_options(host_bench PRIVATE -no-pie)

# Every row once for make test: the same program over the sanitizer build
# of the kernel routines (libkhost, already built for the host tests).
add_executable(host_bench_smoke ${host_bench_sources})
target_compile_options(host_bench_smoke PRIVATE -std=gnu++20 -O2 -g -Wall -Wno-sign-compare
  -Wno-pointer-arith -Wno-invalid-offsetof)
target_include_directories(host_bench_smoke PRIVATE ${TOP}/tests/host ${TOP})
target_link_libraries(host_bench_smoke PRIVATE khost benchmark::benchmark pthread z)

set(BENCH ${Python3_EXECUTABLE} ${TOP}/scripts/bench.py --build ${CMAKE_BINARY_DIR})
# Smoke run: every benchmark, host and in-kernel, runs once with a tiny
# count and prints its line.  No figure is judged.
add_test(NAME bench_smoke COMMAND ${BENCH} smoke --host-bench ${CMAKE_BINARY_DIR}/host_bench_smoke)
# The rows' inputs live until the program ends: no leak check.
set_tests_properties(bench_smoke PROPERTIES
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
# The counting is exact: the calibration loop measures 2,001 instructions,
# and two boots print the same figures.
add_test(NAME bench_counts_repeat COMMAND ${BENCH} repeat)
# bench-compare marks a figure more than 5% above its baseline.
add_test(NAME bench_compare_marks COMMAND ${BENCH} selftest)
set_tests_properties(bench_smoke bench_counts_repeat bench_compare_marks PROPERTIES TIMEOUT 600 LABELS boot)
