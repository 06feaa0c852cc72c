/* SipHash-2-4: a keyed pseudo-random function for values an outside
 * observer must not predict (hashed pointers in logs, and later network
 * identifiers).  The owner of a key draws it from a random source.
 *
 * For now only the one-word form that pointer hashing needs is here; the
 * buffer and other fixed-arity forms join it with the rest of the family. */
#ifndef _TAREL_SIPHASH_H
#define _TAREL_SIPHASH_H

#include <tarel/types.h>

typedef struct {
	u64 key[2];
} siphash_key_t;

extern "C" {
/* The hash of the 8 little-endian bytes of first. */
u64 siphash_1u64(const u64 first, const siphash_key_t *key);
}

#endif
