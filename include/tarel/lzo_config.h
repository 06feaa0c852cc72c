/* How the image builds LZO (C and C++ compatible; included before the LZO
 * headers by the kernel's users): LZO1X-1 compression and safe
 * decompression only, with no C library behind them.  The C-library
 * functions LZO calls (memcpy, memmove, memset, memcmp) are the kernel's
 * own, and the compressor's work memory is the caller's. */
#ifndef TAREL_LZO_CONFIG_H
#define TAREL_LZO_CONFIG_H

#endif
