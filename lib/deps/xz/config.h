/* Configuration of liblzma as the image builds it: the decoder side only,
 * for .xz streams whose blocks use LZMA2 with or without the x86 branch
 * converter, checked by CRC32 or CRC64 (or not at all).  Any other filter
 * or check is refused by the library as unsupported.  No threads, no
 * C-library allocation (see libc/stdlib.h): the caller's allocator is the
 * only source of memory. */
#ifndef TAREL_LIBLZMA_CONFIG_H
#define TAREL_LIBLZMA_CONFIG_H

#define HAVE_DECODER_LZMA2 1
#define HAVE_DECODER_X86 1
#define HAVE_CHECK_CRC32 1
#define HAVE_CHECK_CRC64 1

#define HAVE_STDBOOL_H 1
#define HAVE__BOOL 1
#define HAVE_STDINT_H 1
#define HAVE_INTTYPES_H 1
#define HAVE___BUILTIN_BSWAPXX 1
#define TUKLIB_FAST_UNALIGNED_ACCESS 1
#define SIZEOF_SIZE_T 8
#define HAVE_VISIBILITY 0
#define NDEBUG 1

#endif
