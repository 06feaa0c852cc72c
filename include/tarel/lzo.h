/* LZO1X-1 compression and safe decompression as the image builds them:
 * Debian's lzo2 with our configuration (tarel/lzo_config.h).
 *
 * LZO's headers test the integer limits in #if lines, which the kernel's
 * cast-typed limits (tarel/kernel.h) cannot serve: include this first. */
#ifndef _TAREL_LZO_H
#define _TAREL_LZO_H

#ifdef _TAREL_KERNEL_H
#error "include <tarel/lzo.h> before <tarel/kernel.h>"
#endif

#include <tarel/lzo_config.h>
#include <lzo/lzo1x.h>

#endif
