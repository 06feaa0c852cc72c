# The compression libraries the image links: zlib (inflate and deflate),
# LZ4 (the block codec), LZO (LZO1X-1 compression and safe decompression)
# and liblzma's .xz stream decoder.  Their sources are Debian's source
# packages, fetched once into a cache outside the tree by
# scripts/fetch-libs.sh, and compiled here with the image's own flags and a
# small configuration header each (include/tarel/*_config.h,
# lib/deps/xz/config.h).  lib/deps/libc stands in for the few C-library
# headers they include; nothing of a C library is linked.
#
# The compiled libraries are one resident component (klibs), linked into
# both images; the host tests compile the same files (klibs_host).  Kernel
# units that call a library take its headers through
# tarel_uses_compress_libs().

execute_process(COMMAND ${TOP}/scripts/fetch-libs.sh
  OUTPUT_VARIABLE LIBS_DIR RESULT_VARIABLE libs_rc OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT libs_rc EQUAL 0)
  message(FATAL_ERROR "scripts/fetch-libs.sh could not provide the compression libraries' sources")
endif()
message(STATUS "Compression library sources: ${LIBS_DIR}")
# A cache emptied later is fetched again by the next build.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${LIBS_DIR}/zlib.version ${LIBS_DIR}/lz4.version ${LIBS_DIR}/lzo2.version ${LIBS_DIR}/xz.version)

# The compiler's freestanding headers (stddef.h, stdint.h, stdbool.h).
execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=include
  OUTPUT_VARIABLE CC_FREESTANDING_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE)

set(ZLIB_DIR ${LIBS_DIR}/zlib)
set(LZ4_DIR ${LIBS_DIR}/lz4/lib)
set(LZO_DIR ${LIBS_DIR}/lzo2)
set(XZ_DIR ${LIBS_DIR}/xz/src/liblzma)

set(ZLIB_SOURCES adler32.c deflate.c inffast.c inflate.c inftrees.c trees.c zutil.c)
list(TRANSFORM ZLIB_SOURCES PREPEND ${ZLIB_DIR}/)
# Our work-area allocator sees zlib's internal state, so it is built as
# part of zlib.
list(APPEND ZLIB_SOURCES ${TOP}/lib/deps/zlib_workspace.c)
set(LZ4_SOURCES ${LZ4_DIR}/lz4.c)
set(LZO_SOURCES ${LZO_DIR}/src/lzo1x_1.c ${LZO_DIR}/src/lzo1x_d2.c)
set(XZ_SOURCES
  common/common.c common/block_decoder.c common/block_header_decoder.c
  common/block_util.c common/filter_common.c common/filter_decoder.c
  common/filter_flags_decoder.c common/index_hash.c common/stream_decoder.c
  common/stream_flags_common.c common/stream_flags_decoder.c
  common/vli_decoder.c common/vli_size.c
  check/check.c check/crc32_fast.c check/crc32_table.c check/crc64_fast.c check/crc64_table.c
  lz/lz_decoder.c lzma/lzma_decoder.c lzma/lzma2_decoder.c
  simple/simple_coder.c simple/simple_decoder.c simple/x86.c)
list(TRANSFORM XZ_SOURCES PREPEND ${XZ_DIR}/)

set_source_files_properties(${ZLIB_SOURCES} PROPERTIES
  COMPILE_OPTIONS "-include;${TOP}/include/tarel/zlib_config.h"
  INCLUDE_DIRECTORIES "${ZLIB_DIR}")
set_source_files_properties(${LZ4_SOURCES} PROPERTIES
  COMPILE_OPTIONS "-include;${TOP}/include/tarel/lz4_config.h")
set_source_files_properties(${LZO_SOURCES} PROPERTIES
  COMPILE_OPTIONS "-include;${TOP}/include/tarel/lzo_config.h"
  INCLUDE_DIRECTORIES "${LZO_DIR}/include")
set_source_files_properties(${XZ_SOURCES} PROPERTIES
  COMPILE_DEFINITIONS HAVE_CONFIG_H
  INCLUDE_DIRECTORIES "${TOP}/lib/deps/xz;${XZ_DIR}/api;${XZ_DIR}/common;${XZ_DIR}/check;${XZ_DIR}/lz;${XZ_DIR}/lzma;${XZ_DIR}/rangecoder;${XZ_DIR}/simple;${XZ_DIR}/delta;${LIBS_DIR}/xz/src/common")

set(COMPRESS_LIBS_SOURCES ${ZLIB_SOURCES} ${LZ4_SOURCES} ${LZO_SOURCES} ${XZ_SOURCES})
# Headers first from the C-library stand-ins, then the compiler's own
# (given as a flag: CMake drops the compiler's implicit directories from
# include lists).
set(COMPRESS_LIBS_INCLUDES ${TOP}/lib/deps/libc ${TOP}/include)
# Upstream code keeps its own warnings.
set(COMPRESS_LIBS_CFLAGS -std=gnu11 -ffreestanding -nostdinc -idirafter ${CC_FREESTANDING_INCLUDE} -w)

# The image's code-generation flags, as the C++ units have them.
set(KERNEL_CFLAGS ${COMPRESS_LIBS_CFLAGS}
  -fno-asynchronous-unwind-tables -fno-unwind-tables
  -mcmodel=kernel -mno-red-zone -mgeneral-regs-only -mno-mmx -mno-sse -mno-sse2 -mno-avx
  -fno-pic -fno-pie -fno-stack-protector -fcf-protection=none
  -fno-common -fno-strict-aliasing -fno-delete-null-pointer-checks
  -fno-omit-frame-pointer -O2 -g -fmacro-prefix-map=${TOP}/=)

add_library(klibs OBJECT ${COMPRESS_LIBS_SOURCES})
target_include_directories(klibs PRIVATE ${COMPRESS_LIBS_INCLUDES})
target_compile_options(klibs PRIVATE ${KERNEL_CFLAGS})

# tarel_uses_compress_libs(SOURCES...): kernel units (and their host builds)
# that include the libraries' public headers through include/tarel.
function(tarel_uses_compress_libs)
  set_property(SOURCE ${ARGN} APPEND PROPERTY INCLUDE_DIRECTORIES
    ${ZLIB_DIR} ${LZ4_DIR} ${LZO_DIR}/include ${XZ_DIR}/api ${TOP}/lib/deps/libc)
  # Freestanding, so that the compiler's stdint.h stands alone in host
  # builds too.
  set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS
    -ffreestanding -idirafter ${CC_FREESTANDING_INCLUDE})
endfunction()

tarel_uses_compress_libs(
  ${TOP}/crypto/deflate.cc
  ${TOP}/crypto/lzo.cc
  ${TOP}/lib/decompress_inflate.cc
  ${TOP}/lib/decompress_unlz4.cc
  ${TOP}/lib/decompress_unlzo.cc
  ${TOP}/lib/xz/xz_dec_stream.cc)

# The in-kernel decompressor suite decodes a small archive in every format,
# compressed by the host's tools at build time.
set(DECOMPRESS_SAMPLES_H ${CMAKE_BINARY_DIR}/include/generated/decompress_samples.h)
add_custom_command(OUTPUT ${DECOMPRESS_SAMPLES_H}
  COMMAND ${Python3_EXECUTABLE} ${TOP}/scripts/mkdecompress-samples.py
          --work ${CMAKE_BINARY_DIR}/decompress-samples
          --mkinitramfs ${TOP}/scripts/mkinitramfs.py -o ${DECOMPRESS_SAMPLES_H}
  DEPENDS ${TOP}/scripts/mkdecompress-samples.py ${TOP}/scripts/mkinitramfs.py
  COMMENT "Compressed samples for the in-kernel decompressor suite")
set_source_files_properties(${TOP}/lib/decompress_ktest.cc PROPERTIES
  OBJECT_DEPENDS ${DECOMPRESS_SAMPLES_H})
