# The vector domain compiled for the host, for the tests listed in
# KVECTOR_HOST_TESTS: it replaces the library's stand-ins of the x86
# interrupt layer (support/x86_irq.cc), and the test brings a fake APIC.
add_library(kvector_host OBJECT ${TOP}/arch/x86/kernel/apic/vector.cc)
target_include_directories(kvector_host PUBLIC ${TOP}/include ${TOP}/tests/host)
target_compile_definitions(kvector_host PUBLIC TAREL_HOSTED=1)
target_compile_options(kvector_host PRIVATE ${KHOST_CXXFLAGS})

set(KVECTOR_HOST_TESTS arch/x86/kernel/apic/vector_test)
