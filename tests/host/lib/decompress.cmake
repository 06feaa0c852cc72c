# The compression libraries and the start-up decompressors compiled for the
# host: the same fetched library sources and configuration headers as the
# image (scripts/cmake/libs.cmake), with the sanitizers, for the tests
# listed in KDECOMP_HOST_TESTS.
add_library(klibs_host OBJECT ${COMPRESS_LIBS_SOURCES})
target_include_directories(klibs_host PRIVATE ${COMPRESS_LIBS_INCLUDES})
# LZO reads unaligned words on purpose where the processor allows it.
target_compile_options(klibs_host PRIVATE ${COMPRESS_LIBS_CFLAGS} -O1 -g ${HOST_SANITIZE}
  -fno-sanitize=alignment)

set(KDECOMP_HOST_SOURCES
  lib/decompress.cc
  lib/decompress_inflate.cc
  lib/decompress_bunzip2.cc
  lib/decompress_unlzma.cc
  lib/decompress_unxz.cc
  lib/decompress_unlzo.cc
  lib/decompress_unlz4.cc
  lib/xz/xz_dec_stream.cc
)
list(TRANSFORM KDECOMP_HOST_SOURCES PREPEND ${TOP}/)
add_library(kdecomp_host OBJECT ${KDECOMP_HOST_SOURCES})
target_include_directories(kdecomp_host PUBLIC ${TOP}/include ${TOP}/tests/host)
target_compile_definitions(kdecomp_host PUBLIC TAREL_HOSTED=1)
target_compile_options(kdecomp_host PRIVATE ${KHOST_CXXFLAGS})

set(KDECOMP_HOST_TESTS
  lib/decompress_test
  lib/decompress_fuzz_test
)
