# The attribute engine of kernel mappings, for the tests listed in
# KCPA_HOST_TESTS; each test program supplies the image symbols and the
# flush and memory-type services it calls.
add_library(kcpa_host OBJECT ${TOP}/arch/x86/mm/pageattr.cc)
target_include_directories(kcpa_host PUBLIC ${TOP}/include ${TOP}/tests/host)
target_compile_definitions(kcpa_host PUBLIC TAREL_HOSTED=1)
target_compile_options(kcpa_host PRIVATE ${KHOST_CXXFLAGS})

set(KCPA_HOST_TESTS
  arch/x86/mm/pageattr_test
)
