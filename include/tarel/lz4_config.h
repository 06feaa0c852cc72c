/* How the image builds LZ4's block codec (C and C++ compatible; forced into
 * lz4.c and included before lz4.h by the kernel's users): freestanding, with
 * the compiler's own block copies, the state on the stack rather than the
 * heap, and no allocating entry points at all. */
#ifndef TAREL_LZ4_CONFIG_H
#define TAREL_LZ4_CONFIG_H

#define LZ4_FREESTANDING 1
#define LZ4_memcpy(dst, src, size) __builtin_memcpy(dst, src, size)
#define LZ4_memmove(dst, src, size) __builtin_memmove(dst, src, size)
#define LZ4_memset(p, v, size) __builtin_memset(p, v, size)
#define LZ4_HEAPMODE 0
#define LZ4_STATIC_LINKING_ONLY_DISABLE_MEMORY_ALLOCATION 1

#endif
