/* The SHA-1 block transform, for callers that build SHA-1 themselves. */
#ifndef _TAREL_CRYPTOHASH_H
#define _TAREL_CRYPTOHASH_H

#include <tarel/types.h>

#define SHA_DIGEST_WORDS 5
#define SHA_MESSAGE_BYTES (512 / 8)
#define SHA_WORKSPACE_WORDS 16

extern "C" {
/* The initial hash value of SHA-1. */
void sha_init(u32 *buf);
/* Adds the compression of one 64-byte block to the digest.  The workspace
 * holds message-derived words afterwards: callers hashing secrets clear it. */
void sha_transform(u32 *digest, const char *data, u32 *array);
}

#endif
