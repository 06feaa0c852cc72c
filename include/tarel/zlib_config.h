/* How the image builds zlib (C and C++ compatible; forced into every zlib
 * source and included before zlib.h by the kernel's users):
 *  - no C library (Z_SOLO): the stream's allocation callbacks are the only
 *    source of memory, and the callers point them at a work area;
 *  - no gzip wrapper inside the library: the initial-archive reader parses
 *    the gzip header itself and inflates the raw stream, so the library's
 *    CRC-32 is not linked;
 *  - block copies and fills are the kernel's own memcpy, memcmp and memset.
 */
#ifndef TAREL_ZLIB_CONFIG_H
#define TAREL_ZLIB_CONFIG_H

#define Z_SOLO 1
#define NO_GZIP 1
#define HAVE_MEMCPY 1

#ifndef __cplusplus
#include <string.h>
#endif

#endif
