/* zlib as the image builds it: Debian's zlib with our configuration
 * (tarel/zlib_config.h), its memory taken from a work area. */
#ifndef _TAREL_ZLIB_H
#define _TAREL_ZLIB_H

#include <tarel/zlib_config.h>
#include <zlib.h>
#include <tarel/zlib_workspace.h>

#endif
