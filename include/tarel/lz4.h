/* LZ4's block codec as the image builds it: Debian's lz4 with our
 * configuration (tarel/lz4_config.h). */
#ifndef _TAREL_LZ4_H
#define _TAREL_LZ4_H

#include <tarel/lz4_config.h>
#include <lz4.h>

#endif
