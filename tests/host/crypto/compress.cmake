# The deflate and LZO compression algorithms over the host build of the
# compression libraries, for the tests listed in KCRYPTO_COMP_HOST_TESTS.
set(KCRYPTO_COMP_HOST_SOURCES
  crypto/deflate.cc
  crypto/lzo.cc
)
list(TRANSFORM KCRYPTO_COMP_HOST_SOURCES PREPEND ${TOP}/)
add_library(kcrypto_comp_host OBJECT ${KCRYPTO_COMP_HOST_SOURCES})
target_include_directories(kcrypto_comp_host PUBLIC ${TOP}/include ${TOP}/tests/host)
target_compile_definitions(kcrypto_comp_host PUBLIC TAREL_HOSTED=1)
target_compile_options(kcrypto_comp_host PRIVATE ${KHOST_CXXFLAGS})

set(KCRYPTO_COMP_HOST_TESTS
  crypto/compress_algs_test
)
