# Host unit tests: kernel sources compiled for the host with AddressSanitizer
# and UBSan into libkhost, and GoogleTest programs linked against it.
#
# Kernel functions whose names the C library also uses (memcpy, strlen,
# vsnprintf, ...) are renamed in these builds by tests/host/kernel_rename.h,
# so that the test process keeps the C library's own; a check after the
# library is built refuses any kernel definition left clashing with libc.

find_package(GTest REQUIRED)
include(GoogleTest)

set(HOST_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
set(KHOST_CXXFLAGS -std=gnu++20 -fno-exceptions -fno-rtti -nostdinc -O1 -g
    -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers
    -Wno-sign-compare -Wno-pointer-arith -Wno-invalid-offsetof
    -Werror=return-type -Werror=implicit-fallthrough -Werror=format
    -include ${TOP}/tests/host/kernel_rename.h ${HOST_SANITIZE})

include(${TOP}/tests/host/sources.cmake)
list(TRANSFORM KHOST_SOURCES PREPEND ${TOP}/)

add_library(khost STATIC ${KHOST_SOURCES})
target_include_directories(khost PUBLIC ${TOP}/include ${CMAKE_BINARY_DIR}/include)
add_dependencies(khost inat_tables)
target_compile_definitions(khost PUBLIC TAREL_HOSTED=1)
target_compile_options(khost PRIVATE
  $<$<COMPILE_LANGUAGE:CXX>:${KHOST_CXXFLAGS}>
  $<$<COMPILE_LANGUAGE:ASM>:-D__ASSEMBLY__ -include ${TOP}/tests/host/kernel_rename.h>)
target_link_options(khost PUBLIC ${HOST_SANITIZE})
add_custom_command(TARGET khost POST_BUILD
  COMMAND ${Python3_EXECUTABLE} ${TOP}/scripts/check-host-syms.py $<TARGET_FILE:khost>
  COMMENT "Checking that libkhost leaves the C library's names alone")

# tarel_host_test(NAME SOURCES...): one GoogleTest program, its cases
# registered with CTest one by one.
function(tarel_host_test name)
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE -std=gnu++20 -g -O1 ${HOST_SANITIZE}
    -Wall -Wno-sign-compare -Wno-pointer-arith -Wno-invalid-offsetof)
  target_link_libraries(${name} PRIVATE khost GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${TOP}/tests/host)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
